// The Y/N question: which keys answer it, what shows on the screen, and the
// ways out of it other than an answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/harness.h"

namespace converters_e2e {
namespace {

using e2e::Result;
using e2e::Terminal;

class ConverterQuestion : public testing::TestWithParam<const Program*> {
 protected:
  const Program& p() const { return *GetParam(); }
  e2e::Tree Sample() const { return {{"MAIN.DAT", p().sample}}; }
  // What the run writes when the question is left unanswered.
  std::string UpToQuestion() const { return Opening(p()) + Question(p(), "MAIN"); }
};

INSTANTIATE_TEST_SUITE_P(Programs, ConverterQuestion, testing::ValuesIn(BothPrograms()),
                         ProgramName);

TEST_P(ConverterQuestion, OnlyYOrNAnswerAndNeitherTheKeysNorTheirEchoShow) {
  struct {
    std::string keys;
    char answer;
  } const cases[] = {
      {"y", 'Y'},
      {"Y", 'Y'},
      {"n", 'N'},
      {"N", 'N'},
      // Ctrl-D and Ctrl-Z are ordinary keys here, so are Enter and Escape.
      {"x1 ?\r\n\x1B[A\x04\x1A\x7Fq\232y", 'Y'},
      {"abcN", 'N'},
      {"\x98", 'Y'},  // y-diaeresis is Y in upper case
      {"ny", 'N'},    // only the first answer counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    Result r = RunAnswering(p(), {"main"}, Sample(), c.keys);
    if (c.answer == 'Y') {
      EXPECT_EQ(r.out, Opening(p()) + Answered(p(), "MAIN", 'Y') +
                           ConversionReport(p(), "MAIN", p().sample_lines, p().sample_changed));
      EXPECT_EQ(r.files, (FileMap{{"MAIN.DAT", p().sample_converted},
                                  {"MAIN" + p().backup_extension, p().sample}}));
    } else {
      EXPECT_EQ(r.out, Opening(p()) + Answered(p(), "MAIN", 'N') + p().cancel_line + "\n");
      EXPECT_EQ(r.files, FilesOf(Sample()));
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.terminal, "");  // no echo, and nothing else on the screen
    EXPECT_TRUE(r.TerminalRestored());
    EXPECT_EQ(r.err, "");
  }
}

TEST_P(ConverterQuestion, QuitKeyIsIgnoredLikeAnyOtherKey) {
  // Ctrl-\ is the terminal's quit character; at the question it is a key.
  Result r = RunAnswering(p(), {"main"}, Sample(), "\034y");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Opening(p()) + Answered(p(), "MAIN", 'Y') +
                       ConversionReport(p(), "MAIN", p().sample_lines, p().sample_changed));
  EXPECT_EQ(r.terminal, "");
  EXPECT_TRUE(r.TerminalRestored());
}

TEST_P(ConverterQuestion, WithoutTerminalTheAnswerIsNAndNothingIsCreated) {
  // ZDRUP2 asks before it looks for the file, so it cancels even without one.
  for (const e2e::Tree& files : {Sample(), e2e::Tree{}}) {
    if (files.empty() && &p() == &Zdrup3()) continue;  // ZDRUP3 reports "not found" first
    Result r = e2e::Run(p().path, {.args = {"main"}, .files = files, .terminal = Terminal::kNone});
    EXPECT_EQ(r.out, Opening(p()) + Cancelled(p(), "MAIN"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files, FilesOf(files));
    EXPECT_TRUE(r.directories.empty());
  }
}

TEST_P(ConverterQuestion, CtrlCEndsTheRunWithCaretCOnTheTerminalOnly) {
  // Started with the break ignored too (`trap '' INT`): Ctrl-C at the
  // question is still the operator's break.
  for (const std::vector<int>& ignored : {std::vector<int>{}, std::vector<int>{SIGINT}}) {
    SCOPED_TRACE(ignored.empty() ? "started plainly" : "started with SIGINT ignored");
    e2e::Sandbox box;
    box.Put(Sample());
    Result r = RunAnswering(box, p(), {"main"}, "x\x03", ignored);
    EXPECT_EQ(r.out, UpToQuestion());
    EXPECT_EQ(r.terminal, "^C\n");
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.files, FilesOf(Sample()));
    EXPECT_TRUE(r.TerminalRestored());
  }
}

TEST_P(ConverterQuestion, CtrlCIsAnOrdinaryKeyWhereTheConsoleDoesNotProcessIt) {
  if (!e2e::Target().ctrl_c_is_a_key) {
    GTEST_SKIP() << (e2e::Target().wine
                         ? "Wine raises the Ctrl-C event for a typed Ctrl-C, never key 3: "
                           "real Windows only"
                         : "on POSIX Ctrl-C is the break");
  }
  Result r = RunAnswering(p(), {"main"}, Sample(), "\x03y");
  EXPECT_EQ(r.out, Opening(p()) + Answered(p(), "MAIN", 'Y') +
                       ConversionReport(p(), "MAIN", p().sample_lines, p().sample_changed));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.terminal, "");
}

TEST_P(ConverterQuestion, TerminationAndHangUpSignalsEndTheRunWithTheTerminalRestored) {
  if (e2e::Target().wine) GTEST_SKIP() << "POSIX signals: Windows programs have none";
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    e2e::Sandbox box;
    box.Put(Sample());
    e2e::Process process(box, p().path, {.args = {"main"}, .terminal = Terminal::kPty});
    ASSERT_TRUE(process.WaitForOutput("(Y/N)? "));
    process.Signal(signal_number);
    Result r = process.Finish();
    EXPECT_EQ(r.out, UpToQuestion());
    EXPECT_EQ(r.signal, signal_number);
    EXPECT_EQ(r.terminal, "");
    EXPECT_EQ(r.files, FilesOf(Sample()));
    EXPECT_TRUE(r.TerminalRestored());
  }
}

TEST_P(ConverterQuestion, TerminalHangingUpEndsTheRunByItsSignalWithNothingCreated) {
  if (e2e::Target().wine) GTEST_SKIP() << "POSIX signals: Windows programs have none";
  e2e::Sandbox box;
  box.Put(Sample());
  e2e::Process process(box, p().path, {.args = {"main"}, .terminal = Terminal::kPty});
  ASSERT_TRUE(process.WaitForOutput("(Y/N)? "));
  process.CloseTerminal();
  Result r = process.Finish();
  EXPECT_EQ(r.signal, SIGHUP);
  EXPECT_EQ(r.out, UpToQuestion());
  EXPECT_EQ(r.files, FilesOf(Sample()));
}

TEST_P(ConverterQuestion, TerminalHangingUpUnderIgnoredHangUpSignalCountsAsN) {
  if (e2e::Target().wine) GTEST_SKIP() << "POSIX signals: Windows programs have none";
  // Started the way nohup starts a program: the hang-up signal ignored.
  e2e::Sandbox box;
  box.Put(Sample());
  e2e::Process process(
      box, "/bin/sh",
      {.args = {"-c", "trap '' HUP; exec \"$0\" main", p().path}, .terminal = Terminal::kPty});
  ASSERT_TRUE(process.WaitForOutput("(Y/N)? "));
  process.CloseTerminal();
  Result r = process.Finish();
  EXPECT_EQ(r.out, Opening(p()) + Cancelled(p(), "MAIN"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.files, FilesOf(Sample()));
}

}  // namespace
}  // namespace converters_e2e
