// Console text, to a file or a pipe and to a terminal: the same text in the
// same order whatever the kind of standard output, at every failure point;
// a terminal sees each line as it ends and the dots at least once a
// second; and a run never sees the console text of a run before it in the
// same process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/safety/failure_points.h"
#include "zdrpick/zdrpick.h"
#include "zdrup2/zdrup2.h"
#include "zdrup3/zdrup3.h"

namespace {

struct ConsoleCase {
  std::string what;
  fake::Entry entry;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;
};

std::string ManyLines(const std::string& line, int count) {
  std::string data;
  for (int i = 0; i < count; ++i) data += line;
  return data;
}

const ConsoleCase kCases[] = {
    {"ZDRUP3",
     zdrup3::Zdrup3Main,
     {"main"},
     {{"MAIN.DAT", ManyLines("@IFSEC 50 Welcome\r\nx > y\r\n", 300)}}},
    {"ZDRUP2", zdrup2::Zdrup2Main, {"main"}, {{"MAIN.DAT", ManyLines(" Hello\r\n", 500)}}},
    {"ZDRPICK with faulty lines",
     zdrpick::ZdrpickMain,
     {},
     {{"zdrpick.lst", "main.dat:5\r\nbad\r\nx.dat:101\r\n"}, {"zdr.err", "old\r\n"}}},
};

void PrintTo(const ConsoleCase& c, std::ostream* os) {
  *os << c.what;
}

// `step`: how far the monotonic clock goes on at each reading.
fake::Outcome RunOn(const ConsoleCase& c, bool terminal, std::optional<fake::Fault> fault,
                    std::uint64_t step = 400) {
  fake::System& system = fake::Reset();
  for (const auto& [name, bytes] : c.files) system.disk.Put(name, bytes);
  system.keyboard.keys = {'y'};
  system.console.terminal = terminal;
  // The clock moves on, so that on a terminal text is shown by time as
  // well as at the line ends.
  system.clock.milliseconds_per_reading = step;
  system.fault = fault;
  return fake::Run(c.entry, c.args);
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The text before a final "Runtime error" line.
std::string BeforeFailureLine(const std::string& out) {
  std::size_t line = out.rfind("Runtime error ");
  return line == std::string::npos ? out : out.substr(0, line);
}

class ConsolePoints : public testing::TestWithParam<ConsoleCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, ConsolePoints, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConsoleCase>& info) {
                           return std::to_string(info.index);
                         });

TEST_P(ConsolePoints, ToAPipeTheTextWaitsOnATerminalEachLineShowsAsItEnds) {
  const ConsoleCase& c = GetParam();
  // The clock stands still: text shows by its line ends alone.
  fake::Outcome piped = RunOn(c, false, std::nullopt, 0);
  std::vector<std::size_t> piped_writes = fake::Current().console.writes;
  fake::Outcome shown = RunOn(c, true, std::nullopt, 0);
  std::vector<std::size_t> shown_writes = fake::Current().console.writes;
  ASSERT_EQ(piped.status, 0);
  EXPECT_EQ(shown.out, piped.out);
  // To a pipe: once before the question (the converters) and once at the end.
  EXPECT_LE(piped_writes.size(), 2u);
  // On a terminal every line is written as it ends.
  std::size_t lines = 0;
  for (char ch : shown.out) lines += ch == '\n';
  EXPECT_GE(shown_writes.size(), lines);
  std::size_t from = 0;
  for (std::size_t end : shown_writes) {
    ASSERT_GT(end, from);
    std::string piece = shown.out.substr(from, end - from);
    // A piece ends at a line end, at the question, or amid the dots.
    bool whole = piece.back() == '\n' ||
                 StartsWith(std::string(piece.end() - 2, piece.end()), "? ") || piece.back() == '.';
    EXPECT_TRUE(whole) << "a piece of the console text ends with " << testing::PrintToString(piece);
    from = end;
  }
}

TEST_P(ConsolePoints, DotsShowAtLeastOnceASecondWhileTheLineGrows) {
  const ConsoleCase& c = GetParam();
  if (c.entry == zdrpick::ZdrpickMain) GTEST_SKIP() << "ZDRPICK writes no dots";
  RunOn(c, true, std::nullopt);
  const fake::System& system = fake::Current();
  // Some write ends amid the dots, before their line is done.
  bool amid_dots = false;
  for (std::size_t end : system.console.writes)
    amid_dots = amid_dots || (system.console.out[end - 1] == '.' &&
                              end < system.console.out.size() && system.console.out[end] == '.');
  EXPECT_TRUE(amid_dots) << system.console.out;
}

// Every failure but one of standard output itself leaves the same text on
// a terminal as on a pipe: the kind of standard output changes when text is
// written, never what is written.
TEST_P(ConsolePoints, EveryFailurePointLeavesTheSameTextOnATerminalAsOnAPipe) {
  const ConsoleCase& c = GetParam();
  fake::Outcome clean = RunOn(c, false, std::nullopt);
  const std::vector<fake::Call> calls = fake::Current().calls;
  int points = 0;
  std::map<fake::Op, int> seen;
  for (const fake::Call& call : calls) {
    int nth = ++seen[call.op];
    if (call.op == fake::Op::kWriteStandardOutput) continue;
    for (const safety::Injection& injection : safety::kInjections) {
      bool writes = call.op == fake::Op::kWriteBytes;
      if (injection.kind == fake::Fault::kShortWrite && !writes) continue;
      fake::Fault fault{call.op, nth, injection.kind, injection.code};
      SCOPED_TRACE(std::string(injection.what) + " at " + fake::NameOf(call.op) + " number " +
                   std::to_string(nth));
      fake::Outcome piped = RunOn(c, false, fault);
      fake::Outcome shown = RunOn(c, true, fault);
      EXPECT_EQ(shown.status, piped.status);
      if (injection.kind == fake::Fault::kCrash) {
        // A crash loses what was held: less on a terminal, never other text.
        EXPECT_TRUE(StartsWith(shown.out, piped.out));
        EXPECT_TRUE(StartsWith(clean.out, shown.out));
      } else {
        EXPECT_EQ(shown.out, piped.out);
      }
      ++points;
    }
  }
  std::cout << c.what << ": " << points << " failure points, each on a pipe and a terminal\n";
}

// A failure of standard output itself ends the run with its code, after
// text that is the start of what the whole run writes, on either kind.
TEST_P(ConsolePoints, FailingStandardOutputEndsTheRunWithItsCodeAfterTheStartOfTheText) {
  const ConsoleCase& c = GetParam();
  for (bool terminal : {false, true}) {
    fake::Outcome clean = RunOn(c, terminal, std::nullopt);
    int writes = 0;
    for (const fake::Call& call : fake::Current().calls)
      writes += call.op == fake::Op::kWriteStandardOutput;
    for (int nth = 1; nth <= writes; ++nth) {
      for (const safety::Injection& injection : safety::kInjections) {
        SCOPED_TRACE(std::string(terminal ? "terminal, " : "pipe, ") + injection.what +
                     " at write " + std::to_string(nth));
        fake::Outcome r =
            RunOn(c, terminal,
                  fake::Fault{fake::Op::kWriteStandardOutput, nth, injection.kind, injection.code});
        if (injection.kind == fake::Fault::kCrash) {
          EXPECT_TRUE(StartsWith(clean.out, r.out));
          continue;
        }
        EXPECT_EQ(r.status, injection.code);
        EXPECT_TRUE(StartsWith(clean.out, BeforeFailureLine(r.out)));
      }
    }
  }
}

// The console buffer is the process's: a run after one that crashed with
// text still held shows none of it.
TEST(ConsoleRuns, ARunNeverShowsTheTextARunBeforeItHeld) {
  const ConsoleCase& c = kCases[0];
  fake::Outcome crashed =
      RunOn(c, false, fake::Fault{fake::Op::kRenameFile, 1, fake::Fault::kCrash, 0});
  ASSERT_TRUE(crashed.crashed);
  fake::Outcome clean = RunOn(c, false, std::nullopt);
  fake::Outcome again = RunOn(c, false, std::nullopt);
  EXPECT_EQ(again.out, clean.out);
  // And the first run after the crash, on the disk it left, starts afresh.
  RunOn(c, false, fake::Fault{fake::Op::kRenameFile, 1, fake::Fault::kCrash, 0});
  fake::System next = fake::Current().ForNextRun();
  fake::Current() = next;
  fake::Outcome rerun = fake::Run(c.entry, c.args);
  EXPECT_TRUE(StartsWith(rerun.out, "ZANDREL(tm)/Door Data File Conversion Program v2.1\n"))
      << rerun.out;
}

}  // namespace
