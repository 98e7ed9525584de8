#!/usr/bin/env bash
# DOSBox for Windows, for the tests of ZDRBOX.EXE under Wine:
#   tests/windows/dosbox.sh RESULT
# Gets Debian's original tarballs of DOSBox 0.74-3 and SDL 1.2.15 from the
# machine's own package mirrors (as apt-get source would, or from their pool
# paths), checks them against the SHA-256 sums below, and cross-builds one
# static 32-bit dosbox.exe with the project's mingw-w64 (SDL without
# SDL_net: no modem or nullmodem, which the tests do not use). The result is
# kept in ${XDG_CACHE_HOME:-$HOME/.cache}/zdr-utilities/, named after the
# two sums and this script's own, so a machine builds it once (about two
# minutes) and every build directory shares it.
#
# RESULT gets one line: "dosbox <path of dosbox.exe>", or "skip <reason>"
# when a tarball cannot be had here; the tests read it. The status is 0 in
# both cases and 1 when the build itself fails.
set -euo pipefail

result=$1
dosbox_tarball=dosbox_0.74-3.orig.tar.gz
dosbox_pool=main/d/dosbox
dosbox_sha256=c0d13dd7ed2ed363b68de615475781e891cd582e8162b5c3669137502222260a
sdl_tarball=libsdl1.2_1.2.15+dfsg2.orig.tar.gz
sdl_pool=main/libs/libsdl1.2
sdl_sha256=ec4d5ea4714b92f840aafcf8c759cf7914827f632e19f42b18ba6f6489f0f5e9
host=i686-w64-mingw32
jobs=${JOBS:-6}

recipe=$(sha256sum "$0" | cut -c1-16)
key=$(printf '%s %s %s' "$dosbox_sha256" "$sdl_sha256" "$recipe" | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zdr-utilities
built=$cache/dosbox-0.74-3-win32-$key/dosbox.exe

skip() {
  echo "skip $*" >"$result"
  echo "DOSBox for Windows is not built: $*" >&2
  exit 0
}

if [ -f "$built" ]; then
  echo "dosbox $built" >"$result"
  exit 0
fi
command -v $host-g++-posix >/dev/null || skip "there is no $host-g++-posix (make check-windows installs it)"
[ -x /usr/lib/apt/apt-helper ] || skip "there is no apt-helper to fetch the tarballs with (Debian: apt)"

mkdir -p "$cache"
# One build a machine: others wait here and then find it made.
exec 9>"$cache/dosbox.lock"
flock -w 1200 9 || { echo "Another build of DOSBox for Windows held $cache/dosbox.lock for 20 minutes" >&2; exit 1; }
if [ -f "$built" ]; then
  echo "dosbox $built" >"$result"
  exit 0
fi

work=$(mktemp -d "$cache/dosbox-build-XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/log
: >"$log"

# The mirrors of the machine's own package sources (one-line and deb822
# files alike).
mirrors() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case $f in
      *.sources) sed -n 's/^URIs:[[:space:]]*//p' "$f" | tr ' ' '\n' ;;
      *) sed -n 's/^deb\(-src\)\?[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\3/p' "$f" ;;
    esac
  done | grep -E '^https?://' | awk '!seen[$0]++'
}

# Where apt-get source would fetch the tarballs: the source lists of those
# mirrors, read into a directory of this build's own (the machine's apt
# state is left alone), then each package's files with their sums.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  case $f in
    *.sources) sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")" ;;
    *) sed -n 's/^deb\([[:space:]]\)/deb-src\1/p' "$f" >"$apt_dir/parts/$(basename "$f")" ;;
  esac
done
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o Acquire::http::Timeout=30 -o Acquire::https::Timeout=30 -o Acquire::Retries=1)
source_uris=
if timeout 300 apt-get "${apt_options[@]}" update >>"$log" 2>&1; then
  source_uris=$(apt-get "${apt_options[@]}" source --print-uris dosbox libsdl1.2 2>>"$log" || true)
fi

# Fetches one tarball through apt's own downloader, which checks the sum.
fetch() {
  local name=$1 pool=$2 sha256=$3 uri mirror
  local candidates=()
  uri=$(printf '%s\n' "$source_uris" | awk -v n="$name" "\$2 == n && \$4 == \"SHA256:$sha256\" {print \$1}" | tr -d "'")
  [ -n "$uri" ] && candidates+=("$uri")
  for mirror in $(mirrors); do
    candidates+=("${mirror%/}/pool/$pool/${name//+/%2b}")
  done
  for uri in "${candidates[@]}"; do
    echo "fetching $uri" >>"$log"
    if timeout 300 /usr/lib/apt/apt-helper -o Acquire::http::Timeout=30 download-file \
      "$uri" "$work/$name" "SHA256:$sha256" >>"$log" 2>&1; then
      return 0
    fi
    rm -f "$work/$name"
  done
  local why
  why=$(sed -n 's/^E: Failed to fetch //p' "$log" | head -n 1)
  skip "$name (SHA-256 ${sha256:0:12}...) could not be had from the package mirrors: ${why:-the sources list no mirror}"
}
fetch "$dosbox_tarball" "$dosbox_pool" "$dosbox_sha256"
fetch "$sdl_tarball" "$sdl_pool" "$sdl_sha256"
# Checked once more here, whatever the downloader did.
(cd "$work" && printf '%s  %s\n%s  %s\n' "$dosbox_sha256" "$dosbox_tarball" "$sdl_sha256" \
  "$sdl_tarball" | sha256sum --quiet -c -) || {
  echo "The tarballs' SHA-256 sums are not the ones expected" >&2
  exit 1
}

failed() {
  echo "Building DOSBox for Windows failed at $1; the last lines of its log:" >&2
  tail -n 30 "$log" >&2
  exit 1
}
echo "Building DOSBox 0.74-3 for Windows with $host (once a machine, about two minutes)" >&2
tar -xzf "$work/$sdl_tarball" -C "$work"
tar -xzf "$work/$dosbox_tarball" -C "$work"

# SDL, static only, so that dosbox.exe needs no DLL; without its assembly
# (nasm) and without sending stdout to a file of its own, since DOSBox does
# that itself.
(cd "$work/SDL-1.2.15" &&
  ./configure --host=$host CC=$host-gcc-posix --prefix="$work/sdl" --disable-shared \
    --enable-static --disable-nasm --disable-stdio-redirect &&
  make -j "$jobs" && make install) >>"$log" 2>&1 || failed "SDL"

# DOSBox as released, against that SDL, with the C and C++ runtimes linked in.
(cd "$work/dosbox-0.74-3" &&
  ./configure --host=$host CC=$host-gcc-posix CXX=$host-g++-posix \
    --with-sdl-prefix="$work/sdl" CXXFLAGS=-O2 \
    LDFLAGS="-static -static-libgcc -static-libstdc++" &&
  make -j "$jobs") >>"$log" 2>&1 || failed "DOSBox"

mkdir -p "$(dirname "$built")"
$host-strip -o "$work/dosbox.exe" "$work/dosbox-0.74-3/src/dosbox.exe"
mv "$work/dosbox.exe" "$built"
echo "dosbox $built" >"$result"
