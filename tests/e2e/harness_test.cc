// The harness itself, driven with small /bin/sh scripts: what the program
// tests rely on when they find nothing wrong.
#include "tests/e2e/harness.h"

#include <gtest/gtest-spi.h>
#include <signal.h>

#include <chrono>

namespace e2e {
namespace {

// Takes the options by value so that it can overwrite `args` with -c and the script. The script
// gets no positional parameters, so tests that need `$1` or `$@` call Run or Process directly.
Result Shell(const std::string& script, Options options = {}) {
  options.args = {"-c", script};
  return e2e::Run("/bin/sh", options);
}

TEST(Harness, CapturesOutputStatusAndFilesByteForByte) {
  Result r = Shell(
      "printf 'out\\r\\n\\000\\032'; printf 'err' >&2; cat sub/dir/in > copy; chmod 600 copy;"
      " mkdir made; ./tool.sh; exit 7",
      {.files = {{"sub/dir/in", std::string("a\r\n\0\x1a\xff", 6)},
                 {"tool.sh", Executable("#!/bin/sh\nprintf tool > made/t\n")},
                 {"empty", Directory(0700)}}});
  // The explicit length keeps the bytes from the NUL on, where a plain literal would stop: three
  // letters, CR, LF, NUL and 0x1a make 7.
  EXPECT_EQ(r.out, std::string("out\r\n\0\x1a", 7));
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(r.signal, 0);
  // Comparing the whole map also catches a stray file in the directory. `empty` and `made` are
  // missing here because directories are reported apart.
  EXPECT_EQ(r.files,
            (std::map<std::string, std::string>{{"copy", std::string("a\r\n\0\x1a\xff", 6)},
                                                {"made/t", "tool"},
                                                {"sub/dir/in", std::string("a\r\n\0\x1a\xff", 6)},
                                                {"tool.sh", "#!/bin/sh\nprintf tool > made/t\n"}}));
  EXPECT_EQ(r.directories, (std::set<std::string>{"empty", "made", "sub", "sub/dir"}));
  // A name missing from `modes` would read as 0 through operator[], so it fails these checks too.
  EXPECT_EQ(r.modes["copy"], 0600u);
  EXPECT_EQ(r.modes["tool.sh"], 0755u);
  EXPECT_EQ(r.modes["sub/dir/in"], 0644u);
  EXPECT_EQ(r.modes["empty"], 0700u);
}

TEST(Harness, PassesArgumentsEnvironmentAndStandardInputUnchanged) {
  // With `sh -c`, the first word after the script becomes `$0`. So `zero` is not printed, and `$@`
  // starts at the empty argument, giving `[]`. The final `cat` ends only once standard input
  // reaches its end.
  Result r = e2e::Run(
      "/bin/sh", {.args = {"-c", "printf '[%s]' \"$@\"; printf '%s|%s|' \"$TZ\" \"$MARK\"; cat",
                           "zero", "", "a b", "$(x)"},
                  .env = {{"MARK", "m"}},
                  .stdin_bytes = "typed"});
  EXPECT_EQ(r.out, "[][a b][$(x)]UTC|m|typed");
}

TEST(Harness, FrozenClockIsUtcAndLeavesTheProgramItsOwnStatus) {
  // `date` is a child of the shell, so this also shows the frozen clock reaching programs it
  // starts. The shell then kills itself, and SIGTERM must be reported as its own end.
  Result r = Shell("date '+%F %T.%N %Z'; kill -TERM $$", {.frozen_clock = kFrozenTime});
  EXPECT_EQ(r.out, "1991-03-07 10:11:12.350000000 UTC\n");
  EXPECT_EQ(r.signal, SIGTERM);
}

TEST(Harness, WithoutTerminalThereIsNoControllingTerminal) {
  // The subshell confines the failed `exec` redirection, which would otherwise end the whole
  // script.
  Result r = Shell(
      "if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo none; fi; test -t 0 || echo "
      "no-stdin-tty");
  EXPECT_EQ(r.out, "none\nno-stdin-tty\n");
}

// A program that asks, reads one key from /dev/tty in raw mode, writes to
// the terminal, and either restores the terminal or leaves echo off.
constexpr char kAsker[] =
    "test -t 0 || printf 'stdin is no tty; '; stty -icanon -echo </dev/tty; printf 'Go (Y/N)? ';"
    " k=$(dd bs=1 count=1 </dev/tty 2>/dev/null); printf '%s' \"$k\" > key;"
    " printf 'seen' >/dev/tty; stty icanon </dev/tty; if test \"$1\" = restore; then stty echo "
    "</dev/tty; fi";

TEST(Harness, TerminalTakesKeysCapturesItsOutputAndItsFinalSettings) {
  for (const char* how : {"restore", "leave"}) {
    SCOPED_TRACE(how);
    Sandbox box;
    Process p(box, "/bin/sh", {.args = {"-c", kAsker, "asker", how}, .terminal = Terminal::kPty});
    // The prompt comes after `stty -icanon -echo`, so once it is seen the key needs no Enter and
    // is not echoed. A key sent earlier could add a `y` to the terminal text expected below.
    ASSERT_TRUE(p.WaitForOutput("(Y/N)? "));
    p.SendKeys("y");
    Result r = p.Finish();
    EXPECT_EQ(r.out, "stdin is no tty; Go (Y/N)? ");
    EXPECT_EQ(r.files["key"], "y");
    EXPECT_EQ(r.terminal, "seen");
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_TRUE(r.has_terminal_settings);
    EXPECT_TRUE(SameTerminalSettings(r.terminal_before, TerminalSettingsAtStart()));
    // Both runs turn ICANON back on, but `leave` keeps ECHO off, so that one flag must be enough
    // to count as not restored.
    EXPECT_EQ(r.TerminalRestored(), std::string(how) == "restore");
  }
}

TEST(Harness, CtrlCOnTheTerminalInterruptsTheProgram) {
  Sandbox box;
  // `exec` puts `sleep` in the shell's own process, so the signal reported is the one that ended
  // `sleep`.
  Process p(box, "/bin/sh",
            {.args = {"-c", "echo ready; exec sleep 30"}, .terminal = Terminal::kPty});
  ASSERT_TRUE(p.WaitForOutput("ready\n"));
  p.SendKeys("\x03");
  Result r = p.Finish();
  EXPECT_EQ(r.signal, SIGINT);
}

TEST(Harness, ClosingTheTerminalHangsItUp) {
  // A program that ignores the hang-up signal sees the end of its input.
  const char* kReader =
      "if test \"$1\" = ignore; then trap '' HUP; fi; echo ready;"
      " n=$(dd bs=1 count=1 </dev/tty 2>/dev/null | wc -c); echo \"got $n\"";
  for (const char* how : {"ignore", "default"}) {
    SCOPED_TRACE(how);
    Sandbox box;
    Process p(box, "/bin/sh", {.args = {"-c", kReader, "reader", how}, .terminal = Terminal::kPty});
    // `ready` is printed after the `trap`, so the hang-up cannot arrive before it is ignored.
    ASSERT_TRUE(p.WaitForOutput("ready\n"));
    p.CloseTerminal();
    Result r = p.Finish();
    if (std::string(how) == "ignore") {
      // `dd` inherits the ignored SIGHUP. Whether its read fails or meets end of input, `wc`
      // counts 0 bytes.
      EXPECT_EQ(r.out, "ready\ngot 0\n");
      EXPECT_EQ(r.exit_code, 0);
    } else {
      EXPECT_EQ(r.signal, SIGHUP);
    }
    EXPECT_FALSE(r.has_terminal_settings);
  }
}

TEST(Harness, HungProgramIsKilledAndFailsTheTest) {
  auto start = std::chrono::steady_clock::now();
  Result r;
  // The macro passes only if the run reports exactly one non-fatal failure containing this text,
  // so the expected timeout does not fail this test.
  EXPECT_NONFATAL_FAILURE(
      r = Shell("echo started; sleep 30 & sleep 30", {.timeout = std::chrono::milliseconds(300)}),
      "did not end within 300 ms");
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_EQ(r.out, "started\n");
  // Both sleeps last 30 seconds, and the background one also holds the output pipe, so staying
  // under 5 seconds shows that the run waited for neither.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace e2e
