# Shared by the package tests: a scratch directory removed on exit, failing
# with a message, and a run of the programs from an installed tree.

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check_installed_programs BIN_DIR DOC_DIR: the installed programs run in a
# copy of the installed example board directory.
check_installed_programs() {
  bin=$1
  doc=$2
  cp -R "$doc/examples/bbs" "$scratch/board"
  cd "$scratch/board"

  "$bin/zdrpick" >out || fail "zdrpick in the example directory ended with status $?"
  grep -q '^Executing ZDR.EXE for [A-Z]*\.DAT\.\.\.$' out || fail "zdrpick did not start the door: $(cat out)"
  grep -q '^ZDR.EXE (stand-in) started with 1 argument(s):$' out || fail "the example door did not run: $(cat out)"
  grep -q 'Error in ZDRPICK.LST line 5  Invalid weight "200"' zdr.err || fail "no fault in zdr.err"

  # MAIN.DAT of the example is version 3 already: reported, no question.
  "$bin/zdrup3" main >out || fail "zdrup3 ended with status $?"
  grep -q '^MAIN.DAT is a version 3.x data file.$' out || fail "zdrup3: $(cat out)"
  "$bin/zdrup2" -h >out || fail "zdrup2 ended with status $?"
  [ "$(cat out)" = "Usage : ZDRUP2 filename" ] || fail "zdrup2: $(cat out)"
  # The example zdrbox.cfg names a door beside a board of /srv/bbs: not here.
  status=0
  "$bin/zdrbox" MAIN.DAT >out || status=$?
  [ "$status" = 1 ] || fail "zdrbox ended with status $status"
  [ "$(cat out)" = "Error in ZDRBOX.CFG line 6  DOOR not found: $PWD/../../doors/zandrel/ZDR.EXE" ] ||
    fail "zdrbox: $(cat out)"
  # Its own check says the same, and --help and --version make nothing.
  status=0
  "$bin/zdrbox" --check >out || status=$?
  [ "$status" = 1 ] || fail "zdrbox --check ended with status $status"
  grep -q "^Error in ZDRBOX.CFG line 6  DOOR not found: " out || fail "zdrbox --check: $(cat out)"
  "$bin/zdrbox" --version >out || fail "zdrbox --version ended with status $?"
  grep -q '^zdrbox [0-9]' out || fail "zdrbox --version: $(cat out)"
  cd - >/dev/null
}
