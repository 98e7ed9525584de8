#!/bin/sh
# The Debian package: CPack makes it, lintian finds no error and no warning,
# its fields and documents are as Debian wants them, and the programs run
# from it unpacked with dpkg-deb into a scratch root.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR VERSION (CPACK names cpack)
set -eu
build=$1
source=$2
version=$3
. "$source/tests/package/common.sh"

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single .deb: $*"
deb=$1
echo "made $(basename "$deb")"

# Errors and warnings fail; the lower levels are shown for reading.
lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log"; fail "lintian found errors or warnings"; }
cat "$scratch/lintian.log"
! grep -q '^[EW]: ' "$scratch/lintian.log" || fail "lintian found errors or warnings"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zdr-utilities ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Depends | grep -q '^libc6 (>= [0-9.]*)' || fail "Depends (from dpkg-shlibdeps): $(field Depends)"
[ "$(field Suggests)" = dosbox ] || fail "Suggests: $(field Suggests)"

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root/usr
doc=$root/share/doc/zdr-utilities
for program in zdrpick zdrup3 zdrup2 zdrbox; do
  ! readelf -S "$root/bin/$program" | grep -q '\.symtab' || fail "$program is not stripped"
  [ -f "$root/share/man/man1/$program.1.gz" ] || fail "no compressed manual page for $program"
done
# The changelog's newest entry is this version, and the copyright file
# names the licence.
[ "$(gzip -dc "$doc/changelog.gz" | sed -n '1s/^zdr-utilities (\([^)]*\)).*/\1/p')" = "$version" ] ||
  fail "the changelog's newest entry is not version $version"
grep -q 'MIT licence' "$doc/copyright" || fail "the copyright file does not name the MIT licence"

check_installed_programs "$root/bin" "$doc"
echo "unpacked and ran from the package"
