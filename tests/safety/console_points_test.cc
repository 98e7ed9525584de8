// Console text, to a file or a pipe and to a terminal: the same text in the
// same order whatever the kind of standard output, at every failure point;
// on a terminal text is gathered for about 50 ms at most and shows before
// every call that may wait; and a run never sees the console text of a run
// before it in the same process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/console.h"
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

// Where standard output goes, and whether every read waits for its data
// (a share, a pipe) or is served at once.
struct Output {
  bool terminal;
  bool reads_wait = false;
};
constexpr Output kPipe{false};
constexpr Output kTerminal{true};
constexpr Output kTerminalReadsWait{true, true};

// `step`: how far the monotonic clock goes on at each reading.
fake::Outcome RunOn(const ConsoleCase& c, Output output, std::optional<fake::Fault> fault,
                    std::uint64_t step = 400) {
  fake::System& system = fake::Reset();
  for (const auto& [name, bytes] : c.files) system.disk.Put(name, bytes);
  system.disk.volume.reads_wait = output.reads_wait;
  system.keyboard.keys = {'y'};
  system.console.terminal = output.terminal;
  // The clock moves on, so that on a terminal text is shown by time as
  // well as before the waits.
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

// The calls of the seam that may wait on something outside the program,
// with the reads where the disk's reads wait.
bool MayWait(const fake::Call& call, bool reads_wait) {
  switch (call.op) {
    case fake::Op::kSyncFile:
    case fake::Op::kSyncDirectoryOf:
    case fake::Op::kLockFile:
    case fake::Op::kRunProgram:
      return true;
    case fake::Op::kReadBytes:
    case fake::Op::kReadAt:
      return reads_wait;
    default:
      return false;
  }
}

class ConsolePoints : public testing::TestWithParam<ConsoleCase> {};

INSTANTIATE_TEST_SUITE_P(Programs, ConsolePoints, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConsoleCase>& info) {
                           return std::to_string(info.index);
                         });

TEST_P(ConsolePoints, ToAPipeTheTextWaitsOnATerminalItIsGatheredAndShownBeforeEveryWait) {
  const ConsoleCase& c = GetParam();
  // The clock stands still: on a terminal text shows before the waits alone.
  fake::Outcome piped = RunOn(c, kPipe, std::nullopt, 0);
  ASSERT_EQ(piped.status, 0);
  // To a pipe: once before the question (the converters) and once at the end.
  EXPECT_LE(fake::Current().console.writes.size(), 2u);
  for (Output output : {kTerminal, kTerminalReadsWait}) {
    SCOPED_TRACE(output.reads_wait ? "reads that wait" : "reads served at once");
    fake::Outcome shown = RunOn(c, output, std::nullopt, 0);
    const fake::System& system = fake::Current();
    EXPECT_EQ(shown.out, piped.out);
    // Nothing is held when the run may wait; and text is written no more
    // often than that, before the question and at the end.
    std::size_t waits = 0;
    for (const fake::Call& call : system.calls) {
      if (!MayWait(call, output.reads_wait)) continue;
      ++waits;
      EXPECT_EQ(call.held, 0u) << fake::NameOf(call.op) << " " << call.name;
    }
    EXPECT_LE(system.console.writes.size(), waits + 2);
    if (!output.reads_wait) {
      std::size_t lines = 0;
      for (char ch : shown.out) lines += ch == '\n';
      EXPECT_LT(system.console.writes.size(), lines) << "lines that come together are gathered";
    }
  }
}

TEST_P(ConsolePoints, DotsShowOnceTheyHaveWaitedWhileTheLineGrows) {
  const ConsoleCase& c = GetParam();
  if (c.entry == zdrpick::ZdrpickMain) GTEST_SKIP() << "ZDRPICK writes no dots";
  RunOn(c, kTerminal, std::nullopt);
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
  fake::Outcome clean = RunOn(c, kPipe, std::nullopt);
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
      fake::Outcome piped = RunOn(c, kPipe, fault);
      for (Output output : {kTerminal, kTerminalReadsWait}) {
        SCOPED_TRACE(output.reads_wait ? "reads that wait" : "reads served at once");
        fake::Outcome shown = RunOn(c, output, fault);
        EXPECT_EQ(shown.status, piped.status);
        if (injection.kind == fake::Fault::kCrash) {
          // A crash loses what was held: less on a terminal, never other text.
          EXPECT_TRUE(StartsWith(shown.out, piped.out));
          EXPECT_TRUE(StartsWith(clean.out, shown.out));
        } else {
          EXPECT_EQ(shown.out, piped.out);
        }
      }
      ++points;
    }
  }
  std::cout << c.what << ": " << points
            << " failure points, each on a pipe and on a terminal with reads served at once and "
               "that wait\n";
}

// A failure of standard output itself ends the run with its code, after
// text that is the start of what the whole run writes, on either kind.
TEST_P(ConsolePoints, FailingStandardOutputEndsTheRunWithItsCodeAfterTheStartOfTheText) {
  const ConsoleCase& c = GetParam();
  for (Output output : {kPipe, kTerminal, kTerminalReadsWait}) {
    fake::Outcome clean = RunOn(c, output, std::nullopt);
    int writes = 0;
    for (const fake::Call& call : fake::Current().calls)
      writes += call.op == fake::Op::kWriteStandardOutput;
    for (int nth = 1; nth <= writes; ++nth) {
      for (const safety::Injection& injection : safety::kInjections) {
        SCOPED_TRACE(std::string(!output.terminal    ? "pipe, "
                                 : output.reads_wait ? "terminal, reads that wait, "
                                                     : "terminal, ") +
                     injection.what + " at write " + std::to_string(nth));
        fake::Outcome r =
            RunOn(c, output,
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
      RunOn(c, kPipe, fake::Fault{fake::Op::kRenameFile, 1, fake::Fault::kCrash, 0});
  ASSERT_TRUE(crashed.crashed);
  fake::Outcome clean = RunOn(c, kPipe, std::nullopt);
  fake::Outcome again = RunOn(c, kPipe, std::nullopt);
  EXPECT_EQ(again.out, clean.out);
  // And the first run after the crash, on the disk it left, starts afresh.
  RunOn(c, kPipe, fake::Fault{fake::Op::kRenameFile, 1, fake::Fault::kCrash, 0});
  fake::System next = fake::Current().ForNextRun();
  fake::Current() = next;
  fake::Outcome rerun = fake::Run(c.entry, c.args);
  EXPECT_TRUE(StartsWith(rerun.out, "ZANDREL(tm)/Door Data File Conversion Program v2.1\n"))
      << rerun.out;
}

// The pieces standard output was written in.
std::vector<std::string> Pieces(const fake::Console& console) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t end : console.writes) {
    pieces.push_back(console.out.substr(from, end - from));
    from = end;
  }
  return pieces;
}

// A console made fresh on the fake, the clock standing at `now` until the
// test moves it.
fake::System& FreshConsole(bool terminal, std::uint64_t now = 1000) {
  fake::System& system = fake::Reset();
  system.console.terminal = terminal;
  system.clock.milliseconds = now;
  run::console::Begin();
  return system;
}

TEST(ConsoleOnATerminal, TextAfterAPauseShowsAtOnceTextThatComesFasterWaitsAbout50Ms) {
  fake::System& system = FreshConsole(true);
  struct Step {
    std::uint64_t at;  // milliseconds
    const char* text;
    std::vector<std::string> pieces;  // written so far
  };
  const Step steps[] = {
      {1000, "first", {"first"}},  // after a pause
      {1010, " a", {"first"}},     // 10 ms after the last write
      {1049, " b", {"first"}},
      {1050, " c", {"first", " a b c"}},  // 50 ms after it
      {1051, " d", {"first", " a b c"}},
      {1200, " e", {"first", " a b c", " d e"}},  // what waited goes with the next
      {1201, "\n", {"first", " a b c", " d e"}},  // a line end waits like any text
      {1260, "\n", {"first", " a b c", " d e", "\n\n"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    system.clock.milliseconds = step.at;
    run::console::Write(step.text);
    EXPECT_EQ(Pieces(system.console), step.pieces);
  }
  // What is held at the end of a burst shows at the end.
  run::console::Write("last");
  run::console::Flush();
  EXPECT_EQ(system.console.out, "first a b c d e\n\nlast");
}

TEST(ConsoleOnATerminal, TextThatComesFasterStillGoesInPiecesAPseudoTerminalTakesAtOnce) {
  fake::System& system = FreshConsole(true);
  run::console::Write("x");  // after a pause, at once
  const std::string dots(20000, '.');
  run::console::Write(dots.data(), dots.size());
  for (char dot : dots.substr(0, 300)) run::console::WriteChar(dot);
  run::console::Flush();
  EXPECT_EQ(system.console.out, "x" + dots + dots.substr(0, 300));
  std::vector<std::string> pieces = Pieces(system.console);
  ASSERT_EQ(pieces.size(), 4u);
  for (const std::string& piece : pieces) EXPECT_LE(piece.size(), 8u * 1024) << piece.size();
}

// Before each call of the seam that may wait, the text held shows; to a
// pipe it goes on waiting.
TEST(ConsoleOnATerminal, TextHeldShowsBeforeEveryCallThatMayWaitAndNotBeforeOthers) {
  struct Case {
    const char* what;
    bool reads_wait;
    int (*call)(platform::File file);
    bool shows;
  };
  const auto read = [](platform::File file) {
    char byte;
    std::size_t got = 0;
    return platform::ReadBytes(file, &byte, 1, &got);
  };
  const auto read_at = [](platform::File file) {
    char byte;
    std::size_t got = 0;
    return platform::ReadAt(file, 0, &byte, 1, &got);
  };
  const auto size = [](platform::File file) {
    std::uint64_t bytes = 0;
    return platform::FileSize(file, &bytes);
  };
  const Case cases[] = {
      {"a read served at once", false, read, false},
      {"a read that waits", true, read, true},
      {"a read at an offset that waits", true, read_at, true},
      {"a sync", false, platform::SyncFile, true},
      {"a lock", false, platform::LockFile, true},
      {"the size", true, size, false},
  };
  for (const Case& c : cases) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (terminal ? " on a terminal" : " to a pipe"));
      fake::System& system = FreshConsole(terminal);
      system.disk.Put("A.DAT", "data");
      system.disk.volume.reads_wait = c.reads_wait;
      platform::Path name{"A.DAT"};
      platform::File file;
      ASSERT_EQ(platform::OpenForReading(name, file), 0);
      run::console::Write("shown");  // after a pause, at once
      run::console::Write(" held");
      ASSERT_EQ(c.call(file), 0);
      std::vector<std::string> pieces = Pieces(system.console);
      if (!terminal)
        EXPECT_TRUE(pieces.empty());
      else if (c.shows)
        EXPECT_EQ(pieces, (std::vector<std::string>{"shown", " held"}));
      else
        EXPECT_EQ(pieces, std::vector<std::string>{"shown"});
      ASSERT_EQ(platform::CloseFile(file), 0);
      run::console::Flush();
      EXPECT_EQ(system.console.out, "shown held");
    }
  }
}

}  // namespace
