#!/bin/sh
# The Windows zip, made and checked for real: its files, its text files in
# CR LF, and the programs run under Wine in its example board directory.
#   zip_test.sh BUILD_DIR PACKAGE_FILE_NAME
set -u
build=$1
name=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"${CPACK:-cpack}" -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
zip="$scratch/$name.zip"
[ -f "$zip" ] || fail "no $zip"
mkdir "$scratch/x"
(cd "$scratch/x" && unzip -q "$zip") || fail "cannot unzip $zip"
top="$scratch/x/$name"

found=$(cd "$top" && find . -type f | sort | tr '\n' ' ')
expected="./EXAMPLE/MAIN.DAT ./EXAMPLE/QUIZ.DAT ./EXAMPLE/STORY.DAT ./EXAMPLE/ZDR.EXE ./EXAMPLE/zdrbox.cfg ./EXAMPLE/zdrpick.lst ./LICENSE.TXT ./README.TXT ./ZDRBOX.EXE ./ZDRPICK.EXE ./ZDRUP2.EXE ./ZDRUP3.EXE "
[ "$found" = "$expected" ] || fail "the zip holds $found"

for text in README.TXT LICENSE.TXT EXAMPLE/zdrpick.lst EXAMPLE/zdrbox.cfg EXAMPLE/MAIN.DAT; do
  # Every LF follows a CR: count the lines that do not end with CR LF.
  bare=$(tr -d '\r' <"$top/$text" | wc -l)
  lines=$(grep -c "$(printf '\r')\$" "$top/$text")
  [ "$bare" = "$lines" ] || fail "$text has lines that do not end with CR LF"
done

cd "$top/EXAMPLE" || fail "no EXAMPLE"
wine ../ZDRPICK.EXE >"$scratch/out" 2>"$scratch/err" </dev/null || fail "ZDRPICK.EXE ended with status $?"
tr -d '\r' <"$scratch/out" >"$scratch/lines"
grep -q '^Executing ZDR.EXE for [A-Z]*\.DAT\.\.\.$' "$scratch/lines" ||
  fail "ZDRPICK.EXE did not start the door: $(cat "$scratch/lines")"
grep -q '^  \[ZDR.EXE [A-Z]*\.DAT\]$' "$scratch/lines" ||
  fail "the stand-in door did not show its command line: $(cat "$scratch/lines")"
grep -q 'Error in ZDRPICK.LST line 5  Invalid weight "200"' zdr.err || fail "no fault in zdr.err"
# The example zdrbox.cfg names a door beside a board of C:\BBS: not here.
wine ../ZDRBOX.EXE MAIN.DAT >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
[ "$status" = 1 ] || fail "ZDRBOX.EXE ended with status $status"
[ "$(tr -d '\r' <"$scratch/out")" = "Error in ZDRBOX.CFG line 6  DOOR not found" ] ||
  fail "ZDRBOX.EXE: $(cat "$scratch/out")"
echo "the zip $name.zip holds what it should, and its programs run"
