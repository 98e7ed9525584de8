#!/bin/sh
# The Windows zip, made and checked for real: its files, each program with
# its manual page, its text files in CR LF (the README and the pages plain
# ASCII too), and the programs run under Wine in its example board
# directory.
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

# The programs of the zip, each NAME.EXE with its manual page NAME.TXT.
programs="ZDRBOX ZDRPICK ZDRUP2 ZDRUP3"
found=$(cd "$top" && find . -type f | sort | tr '\n' ' ')
expected="./EXAMPLE/MAIN.DAT ./EXAMPLE/QUIZ.DAT ./EXAMPLE/STORY.DAT ./EXAMPLE/ZDR.EXE ./EXAMPLE/zdrbox.cfg ./EXAMPLE/zdrpick.lst ./LICENSE.TXT ./README.TXT"
for program in $programs; do
  expected="$expected ./$program.EXE ./$program.TXT"
done
expected=$(echo "$expected" | tr ' ' '\n' | sort | tr '\n' ' ')
[ "$found" = "$expected" ] || fail "the zip holds $found, not $expected"

# Every program found in the zip has its manual page beside it, and the
# README says what both are.
for exe in "$top"/*.EXE; do
  program=$(basename "$exe" .EXE)
  page="$top/$program.TXT"
  [ -f "$page" ] || fail "$program.EXE has no manual page $program.TXT"
  head -n 1 "$page" | grep -q "^$program(1) " || fail "$program.TXT is not the manual page of $program"
  grep -q "^NAME" "$page" || fail "$program.TXT has no NAME section"
  for file in "$program.EXE" "$program.TXT"; do
    grep -q "^  $file " "$top/README.TXT" || fail "README.TXT does not say what $file is"
  done
done

cr=$(printf '\r')
for text in $(cd "$top" && ls ./*.TXT EXAMPLE/zdrpick.lst EXAMPLE/zdrbox.cfg EXAMPLE/*.DAT); do
  # Each CR is followed by an LF and each LF follows a CR, the last line
  # included.
  lf=$(tr -cd '\n' <"$top/$text" | wc -c)
  crs=$(tr -cd '\r' <"$top/$text" | wc -c)
  crlf=$(grep -c "$cr\$" "$top/$text")
  last=$(tail -c 1 "$top/$text" | od -An -c | tr -d ' ')
  [ "$lf" -gt 0 ] && [ "$lf" = "$crs" ] && [ "$lf" = "$crlf" ] && [ "$last" = '\n' ] ||
    fail "$text has line ends other than CR LF"
done
for text in $(cd "$top" && ls ./*.TXT); do
  # The README, the licence and the pages are for any Windows editor:
  # printable ASCII only.
  if LC_ALL=C grep -n "[^ -~$cr]" "$top/$text" >"$scratch/bad"; then
    fail "$text holds more than plain ASCII: $(head -n 3 "$scratch/bad")"
  fi
done

cd "$top/EXAMPLE" || fail "no EXAMPLE"
wine ../ZDRPICK.EXE >"$scratch/out" 2>"$scratch/err" </dev/null || fail "ZDRPICK.EXE ended with status $?"
tr -d '\r' <"$scratch/out" >"$scratch/lines"
grep -q '^Executing ZDR.EXE for [A-Z]*\.DAT\.\.\.$' "$scratch/lines" ||
  fail "ZDRPICK.EXE did not start the door: $(cat "$scratch/lines")"
grep -q '^  \[ZDR.EXE [A-Z]*\.DAT\]$' "$scratch/lines" ||
  fail "the stand-in door did not show its command line: $(cat "$scratch/lines")"
grep -q 'Error in ZDRPICK.LST line 5  Invalid weight "200"' zdr.err || fail "no fault in zdr.err"
# The example zdrbox.cfg leaves the emulator to be named, as Windows needs.
wine ../ZDRBOX.EXE MAIN.DAT >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
[ "$status" = 1 ] || fail "ZDRBOX.EXE ended with status $status"
[ "$(tr -d '\r' <"$scratch/out")" = "No EMULATOR in ZDRBOX.CFG" ] ||
  fail "ZDRBOX.EXE: $(cat "$scratch/out")"
echo "the zip $name.zip holds what it should, and its programs run"
