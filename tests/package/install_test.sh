#!/bin/sh
# `cmake --install` into a scratch root, with DESTDIR and a prefix of its
# own: exactly the expected files land there, the manual pages compressed,
# and the installed programs run.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR (CMAKE names cmake)
set -eu
build=$1
source=$2
. "$source/tests/package/common.sh"

prefix=/opt/zdr
DESTDIR=$scratch/root "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; }
root=$scratch/root$prefix
doc=share/doc/zdr-utilities

{
  printf '%s\n' bin/zdrpick bin/zdrup3 bin/zdrup2 bin/zdrbox \
    share/man/man1/zdrpick.1.gz share/man/man1/zdrup3.1.gz share/man/man1/zdrup2.1.gz \
    share/man/man1/zdrbox.1.gz \
    $doc/README.md $doc/LICENSE $doc/copyright $doc/changelog.gz
  (cd "$source/examples" && find bbs -type f) | sed "s|^|$doc/examples/|"
} | LC_ALL=C sort >"$scratch/expected"
# Nothing may land outside the prefix under DESTDIR.
(cd "$scratch/root" && find . -type f) | sed "s|^\./${prefix#/}/||" | LC_ALL=C sort >"$scratch/installed"
diff -u "$scratch/expected" "$scratch/installed" >&2 || fail "the installed files are not the expected ones"

for page in zdrpick zdrup3 zdrup2 zdrbox; do
  gzip -dc "$root/share/man/man1/$page.1.gz" | cmp -s - "$source/man/$page.1" ||
    fail "the installed $page.1.gz is not man/$page.1"
done
cmp -s "$root/$doc/LICENSE" "$source/LICENSE" || fail "the installed LICENSE differs"

check_installed_programs "$root/bin" "$root/$doc"
echo "installed and ran from $prefix under DESTDIR"
