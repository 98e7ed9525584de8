// ZDRPICK run as a whole: its options, the draw, the list and the log as the
// console and the files show them, and the start of the door.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using Files = std::map<std::string, std::string>;

constexpr char kBanner[] =
    "ZANDREL(tm)/Door Random Data File Selection Program v1.5\n"
    "Portable edition for POSIX and Windows systems.\n"
    "Free software for the system operators who still run the door.\n";

constexpr char kUsage[] =
    "Usage : ZDRPICK [-t]|[-n]\n"
    "\n"
    "        -t specifies TESTING mode\n"
    "        -n specifies NO BBS mode\n";

// The date of a run as the log writes it, with the two blanks after it:
// that of kFrozenTime, or today's where the clock cannot be frozen.
std::string Stamp() {
  if (Target().clock_can_be_frozen) return "07-MAR-1991  ";
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  time_t now = time(nullptr);
  struct tm utc = {};
  gmtime_r(&now, &utc);  // the harness runs the programs with TZ=UTC
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%s-%04d  ", utc.tm_mday, kMonths[utc.tm_mon],
                utc.tm_year + 1900);
  return text;
}

// A door that writes the number of its arguments and then each argument on
// a line of door.args, says so on standard output with a variable of the
// environment it was given, and fails (which nobody looks at). For the
// Windows programs it is the stand-in door, which records its command line.
constexpr char kDoorScript[] =
    "#!/bin/sh\n"
    "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > door.args\n"
    "echo \"door ran with MARK=$MARK\"\n"
    "exit 3\n";
constexpr char kDoorRan[] = "door ran with MARK=e2e\n";

File Door() {
  return Target().wine ? StandInDoor() : Executable(kDoorScript);
}
// The door's bytes, as a run's snapshot shows them.
std::string DoorBytes() {
  return Door().bytes;
}

std::string DoorArgs(const std::vector<std::string>& words) {
  std::string out = std::to_string(words.size()) + "\n";
  for (const std::string& word : words) out += word + "\n";
  return out;
}

// What the door records for the door command line: the words it got as
// arguments on POSIX, its whole command line on Windows.
std::string DoorRecord(const std::string& command_line, const std::vector<std::string>& words) {
  if (Target().wine) return "ZDR.EXE" + (command_line.empty() ? "" : " " + command_line) + "\n";
  return DoorArgs(words);
}

// ---- The draw under a frozen clock ------------------------------------------

struct TimeOfDay {
  int hour, minute, second, hundredths;
};
constexpr TimeOfDay kFrozen = {10, 11, 12, 35};  // the time of kFrozenTime

std::string ClockAt(TimeOfDay t) {
  char text[32];
  std::snprintf(text, sizeof text, "1991-03-07 %02d:%02d:%02d.%02d", t.hour, t.minute, t.second,
                t.hundredths);
  return text;
}

// What a run draws: the number (below the list's total weight) and the
// file whose range holds it.
struct Draw {
  std::string file;
  unsigned result;
};

// What the run writes for a draw.
using OutputOf = std::function<std::string(const Draw&)>;

// The run's output is that of `frozen`, the draw its frozen clock makes.
// Where the clock cannot be frozen (Wine), it is that of a draw of one of
// `files`, with a number below `total`; which file that number falls on
// the unit tests of the draw hold.
void ExpectDraw(const std::string& out, const Draw& frozen, unsigned total,
                const std::vector<std::string>& files, const OutputOf& output_of) {
  if (Target().clock_can_be_frozen) {
    EXPECT_EQ(out, output_of(frozen));
    return;
  }
  unsigned result = 0;
  std::size_t at = out.find("(result = ");
  if (at != std::string::npos) result = static_cast<unsigned>(std::stoul(out.substr(at + 10)));
  EXPECT_LT(result, std::max(total, 1u)) << out;
  for (const std::string& file : files)
    if (output_of({file, result}) == out) return;
  ADD_FAILURE() << "the output is that of no draw of the list:\n"
                << out << "\nthe frozen clock's draw would give:\n"
                << output_of(frozen);
}

std::string TestLine(unsigned total, const Draw& draw) {
  return "Test (" + std::to_string(total) + " total weights) : File selected is " + draw.file +
         " (result = " + std::to_string(draw.result) + ")\n";
}

// The test line of TESTING mode, checked as ExpectDraw checks it.
void ExpectTestLine(const Result& r, unsigned total, const Draw& frozen,
                    const std::vector<std::string>& files) {
  ExpectDraw(r.out, frozen, total, files, [&](const Draw& d) { return TestLine(total, d); });
}

// ---- Transcripts ---------------------------------------------------------

// What a normal run writes while loading a list that opens.
std::string Reading(const std::string& faults, unsigned count, unsigned total) {
  return "Reading ZDRPICK.LST\n" + faults + "\nSelecting from a list of " + std::to_string(count) +
         " files with a total weight of " + std::to_string(total) + "\n\n";
}

std::string Executing(const std::string& command_line) {
  return "Executing ZDR.EXE" + (command_line.empty() ? "" : " for " + command_line) + "...\n";
}

Options At(std::vector<std::string> args, Tree files, TimeOfDay t = kFrozen) {
  return {.args = std::move(args),
          .files = std::move(files),
          .frozen_clock = ClockAt(t),
          .env = {{"MARK", "e2e"}}};
}

// ---- Options ---------------------------------------------------------------

enum class Mode { kNormal, kNoBbs, kTesting, kUsage, kVersion, kInvalid };

TEST(Zdrpick, FirstWordOfTheCommandLineChoosesTheMode) {
  const std::string list = "main.dat:5\r\nbad line\r\n";
  const std::string log = Stamp() + "Error in ZDRPICK.LST line 2  \"bad line\"\r\n";
  const std::string loading = Reading("  Error in line 2  \"bad line\"\n", 1, 5);

  struct Row {
    std::vector<std::string> args;
    Mode mode;
  };
  const Row rows[] = {
      {{}, Mode::kNormal},
      {{"-"}, Mode::kNormal},  // the letter is the blank appended to the argument
      {{"/"}, Mode::kNormal},
      {{""}, Mode::kNormal},  // no word at all
      {{" ", "\t"}, Mode::kNormal},
      {{"-t"}, Mode::kTesting},
      {{"/T"}, Mode::kTesting},
      {{"-test"}, Mode::kTesting},
      {{"-t", "-n"}, Mode::kTesting},
      {{"-t -n"}, Mode::kTesting},
      {{"", "-t"}, Mode::kTesting},
      {{"\t-t"}, Mode::kTesting},
      {{"-n"}, Mode::kNoBbs},
      {{"/n"}, Mode::kNoBbs},
      {{"-N"}, Mode::kNoBbs},
      {{"-nobbs"}, Mode::kNoBbs},
      {{"-n", "-t"}, Mode::kNoBbs},
      {{"-h"}, Mode::kUsage},
      {{"/H"}, Mode::kUsage},
      {{"-?"}, Mode::kUsage},
      {{"?"}, Mode::kUsage},
      {{"/Help"}, Mode::kUsage},
      {{"?x"}, Mode::kUsage},
      {{"-h", "-t"}, Mode::kUsage},
      {{"-v"}, Mode::kVersion},
      {{"/V"}, Mode::kVersion},
      {{"-!"}, Mode::kVersion},
      {{"!"}, Mode::kVersion},
      {{"!x"}, Mode::kVersion},
      {{"-x"}, Mode::kInvalid},
      {{"t"}, Mode::kInvalid},
      {{"main.dat"}, Mode::kInvalid},
      {{"--t"}, Mode::kInvalid},
      {{"x", "-t"}, Mode::kInvalid},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& arg : row.args) shown += "[" + arg + "]";
    SCOPED_TRACE("arguments " + shown);
    Result r = e2e::Run(kZdrpick, At(row.args, {{"zdrpick.lst", list}, {"ZDR.EXE", Door()}}));

    std::string out;
    int status = 0;
    Files files = {{"zdrpick.lst", list}, {"ZDR.EXE", DoorBytes()}};
    switch (row.mode) {
      case Mode::kNormal:
        out = kBanner + ("\n" + loading) + Executing("MAIN.DAT") + kDoorRan;
        files["door.args"] = DoorRecord("MAIN.DAT", {"MAIN.DAT"});
        files["zdr.err"] = log;
        break;
      case Mode::kNoBbs:
        out = kBanner + ("\n" + loading) + Executing("MAIN.DAT -N") + kDoorRan;
        files["door.args"] = DoorRecord("MAIN.DAT -N", {"MAIN.DAT", "-N"});
        files["zdr.err"] = log;
        break;
      case Mode::kTesting:  // the faulty line is still logged, silently
        ExpectTestLine(r, 5, {"MAIN.DAT", 3}, {"MAIN.DAT"});
        out = r.out;  // as checked just now
        files["zdr.err"] = log;
        break;
      case Mode::kUsage:  // nothing read, nothing logged, no door
        out = kUsage;
        break;
      case Mode::kVersion:
        out = kBanner;
        break;
      case Mode::kInvalid:
        out = "Invalid Parameter\n";
        status = 1;
        break;
    }
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.exit_code, status);
    EXPECT_EQ(r.files, files);
  }
}

// ---- The draw --------------------------------------------------------------

TEST(Zdrpick, TestingModeShowsTheEntryTheClockSeededDrawChooses) {
  const std::string three = "one.dat:1\r\ntwo.dat:2\r\nthree.dat:3\r\n";
  const std::vector<std::string> three_files = {"ONE.DAT", "TWO.DAT", "THREE.DAT"};
  struct Row {
    TimeOfDay time;
    std::string list;
    unsigned total;
    Draw drawn;
    std::vector<std::string> files;  // what the list holds, for the runs under Wine
  };
  const Row rows[] = {
      // At these three times the draw falls on each of the three entries:
      // ONE.DAT holds 0, TWO.DAT 1 and 2, THREE.DAT 3 to 5.
      {{10, 11, 12, 35}, three, 6, {"THREE.DAT", 4}, three_files},
      {{23, 59, 59, 99}, three, 6, {"TWO.DAT", 1}, three_files},
      {{0, 0, 0, 0}, three, 6, {"ONE.DAT", 0}, three_files},
      {{23, 59, 59, 99}, "a:50\r\nb:50\r\n", 100, {"B", 53}, {"A", "B"}},
      {{7, 8, 9, 50}, "only.dat:5\r\n", 5, {"ONLY.DAT", 1}, {"ONLY.DAT"}},
      // Blanks before the colon belong to the name; code page 437 letters fold.
      {{10, 11, 12, 35}, "main.dat :50\r\n", 50, {"MAIN.DAT ", 28}, {"MAIN.DAT "}},
      {{10, 11, 12, 35}, "m\x81ll.dat:7\r\n", 7, {"M\x9ALL.DAT", 0}, {"M\x9ALL.DAT"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ClockAt(row.time) + " " + row.list);
    Result r = e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", row.list}}, row.time));
    ExpectTestLine(r, row.total, row.drawn, row.files);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files, (Files{{"zdrpick.lst", row.list}}));
  }
}

TEST(Zdrpick, TestLineIsCutAtEightyCharacters) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwx";  // 60
  Result r = e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", name + ":7\r\n"}}));
  // 42 characters before the name leave room for 38 of it, and nothing after.
  EXPECT_EQ(r.out,
            "Test (7 total weights) : File selected is ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789AB\n");
}

// ---- A list that is not there ------------------------------------------------

TEST(Zdrpick, MissingListIsShownAndLoggedAndTheDoorStillRuns) {
  const Tree cases[] = {
      {{"ZDR.EXE", Door()}}, {{"ZDR.EXE", Door()}, {"zdrpick.lst", Directory()}},  // cannot be read
  };
  for (const Tree& files : cases) {
    SCOPED_TRACE(files.size() == 1 ? "no list" : "list is a directory");
    Result r = e2e::Run(kZdrpick, At({}, files));
    EXPECT_EQ(r.out,
              kBanner + std::string("\nZDRPICK.LST not found\n\n") + Executing("") + kDoorRan);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files["zdr.err"], Stamp() + "ZDRPICK.LST not found\r\n");
    EXPECT_EQ(r.files["door.args"], DoorRecord("", {}));
  }
}

TEST(Zdrpick, MissingListIsSilentInTestingMode) {
  Result r = e2e::Run(kZdrpick, At({"-t"}, {}));
  EXPECT_EQ(r.out, "Test (0 total weights) : File selected is  (result = 0)\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.files, Files{});
}

// ---- Faulty lines ------------------------------------------------------------

TEST(Zdrpick, FaultyLinesAreShownAndLoggedWithTheDateAndSkipped) {
  const std::vector<std::string> lines = {
      "# comment: 5",                                               // 1
      "",                                                           // 2
      "main.dat:50",                                                // 3
      "second.dat: 50",                                             // 4
      "third.dat:$32",                                              // 5
      "fourth.dat:-$FFFFFFFF",                                      // 6
      "plus.dat:+7",                                                // 7
      "zero.dat:0",                                                 // 8
      "minus.dat:-0",                                               // 9
      "no colon here",                                              // 10
      ":leading.dat:5",                                             // 11
      " #blank first.dat:2",                                        // 12
      "   ",                                                        // 13
      "trailing.dat:50 ",                                           // 14
      "empty.dat:",                                                 // 15
      "letter.dat:x\x84",                                           // 16
      "high.dat:101",                                               // 17
      "neg.dat:-1",                                                 // 18
      "a:b:c",                                                      // 19
      "tab.dat:\t5",                                                // 20
      "big.dat:2147483648",                                         // 21
      "hex.dat:$100000000",                                         // 22
      "A format error line without any colon, longer than thirty",  // 23
      "w.dat:abcdefghijklmnopqrstuvwxyz",                           // 24
      std::string(79, 'n') + ":50" + std::string(18, 'z'),          // 25, 100 characters
      std::string(90, 'q') + ":5",                                  // 26
      "last.dat:9",                                                 // 27
  };
  std::string list;
  for (const std::string& line : lines) list += line + "\r\n";
  // The entries, weighing 169 in all: MAIN.DAT 50, SECOND.DAT 50, THIRD.DAT
  // 50, FOURTH.DAT 1, PLUS.DAT 7, " #BLANK FIRST.DAT" 2 and LAST.DAT 9, which
  // holds 160, the frozen clock's draw.
  const std::vector<std::string> files = {"MAIN.DAT",   "SECOND.DAT", "THIRD.DAT",
                                          "FOURTH.DAT", "PLUS.DAT",   " #BLANK FIRST.DAT",
                                          "LAST.DAT"};
  const Draw drawn = {"LAST.DAT", 160};
  // Line number and what follows it, the same on the console and in the log.
  const std::vector<std::pair<int, std::string>> faults = {
      {10, "  \"no colon here\""},
      {11, "  \":leading.dat:5\""},
      {13, "  \"   \""},
      {14, "  Invalid weight \"50 \""},
      {15, "  Invalid weight \"\""},
      {16, "  Invalid weight \"X\x8E\""},
      {17, "  Invalid weight \"101\""},
      {18, "  Invalid weight \"-1\""},
      {19, "  Invalid weight \"B:C\""},
      {20, "  Invalid weight \"\t5\""},
      {21, "  Invalid weight \"2147483648\""},
      {22, "  Invalid weight \"$100000000\""},
      {23, "  \"A format error line without an\""},
      {24, "  Invalid weight \"ABCDEFGHIJKLMNOPQRST\""},
      {25, "  Invalid weight \"\""},  // the weight lay beyond the 80th character
      {26, "  \"" + std::string(30, 'q') + "\""},
  };
  std::string console, log;
  for (const auto& [line, detail] : faults) {
    console += "  Error in line " + std::to_string(line) + detail + "\n";
    log += Stamp() + ("Error in ZDRPICK.LST line " + std::to_string(line)) + detail + "\r\n";
  }

  Result normal = e2e::Run(kZdrpick, At({}, {{"zdrpick.lst", list}, {"ZDR.EXE", Door()}}));
  ExpectDraw(normal.out, drawn, 169, files, [&](const Draw& d) {
    return kBanner + ("\n" + Reading(console, 7, 169)) + Executing(d.file) + kDoorRan;
  });
  EXPECT_EQ(normal.files["zdr.err"], log);

  Result testing = e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", list}}));
  ExpectTestLine(testing, 169, drawn, files);
  EXPECT_EQ(testing.files["zdr.err"], log);
}

TEST(Zdrpick, EveryEntryLineAfterTheHundredthIsALimitError) {
  std::string list;
  for (int i = 1; i <= 100; ++i) list += "f" + std::to_string(i) + ".dat:100\r\n";
  list += "over.dat:0\r\nover.dat:zz\r\nno colon\r\nover.dat:5\r\n";
  const std::string console =
      "  Error in line 101  File limit exceeded\n"
      "  Error in line 102  File limit exceeded\n"
      "  Error in line 103  \"no colon\"\n"
      "  Error in line 104  File limit exceeded\n";
  const std::string log = Stamp() + "Error in ZDRPICK.LST line 101  File limit exceeded\r\n" +
                          Stamp() + "Error in ZDRPICK.LST line 102  File limit exceeded\r\n" +
                          Stamp() + "Error in ZDRPICK.LST line 103  \"no colon\"\r\n" + Stamp() +
                          "Error in ZDRPICK.LST line 104  File limit exceeded\r\n";
  Result r = e2e::Run(kZdrpick, At({}, {{"zdrpick.lst", list}, {"ZDR.EXE", Door()}}));
  // 100 ranges of 100 numbers: the frozen clock's draw, 3028, is in the
  // 31st, F31.DAT's 3000 to 3099.
  std::vector<std::string> files;
  for (int i = 1; i <= 100; ++i) files.push_back("F" + std::to_string(i) + ".DAT");
  ExpectDraw(r.out, {"F31.DAT", 3028}, 10000, files, [&](const Draw& d) {
    return kBanner + ("\n" + Reading(console, 100, 10000)) + Executing(d.file) + kDoorRan;
  });
  EXPECT_EQ(r.files["zdr.err"], log);
}

TEST(Zdrpick, LineNumbersWrapToZeroAfter65535) {
  std::string list;
  for (int i = 0; i < 65535; ++i) list += "\r\n";
  list += "bad\r\nworse\r\n";  // lines 65536 and 65537
  Result r = e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", list}}));
  EXPECT_EQ(r.files["zdr.err"], Stamp() + "Error in ZDRPICK.LST line 0  \"bad\"\r\n" + Stamp() +
                                    "Error in ZDRPICK.LST line 1  \"worse\"\r\n");
}

TEST(Zdrpick, ListLinesEndAtCrLfAtCrOrAtLfAndTheListEndsAtCtrlZ) {
  struct Row {
    std::string list;
    unsigned total;
    Draw drawn;  // by the frozen clock
    std::vector<std::string> files;
  };
  const Row rows[] = {
      {"a.dat:1\nb.dat:2\nc.dat:3\n", 6, {"C.DAT", 4}, {"A.DAT", "B.DAT", "C.DAT"}},
      {"#comment: 5\nd.dat:4\n", 4, {"D.DAT", 0}, {"D.DAT"}},
      {"a.dat:1\rb.dat:2\r", 3, {"B.DAT", 1}, {"A.DAT", "B.DAT"}},
      {"a.dat:1\r\nb.dat:2\nc.dat:3\rd.dat:4",
       10,
       {"D.DAT", 8},
       {"A.DAT", "B.DAT", "C.DAT", "D.DAT"}},
      {"a.dat:1\n\rb.dat:2\n", 3, {"B.DAT", 1}, {"A.DAT", "B.DAT"}},
      {"a.dat:1\r\n\x1A"
       "b.dat:2\r\n",
       1,
       {"A.DAT", 0},
       {"A.DAT"}},
      {"a.dat:1\x1A:junk\r\nb.dat:2\r\n", 1, {"A.DAT", 0}, {"A.DAT"}},
      {std::string("nul\0.dat:5\r\n", 12),
       5,
       {std::string("NUL\0.DAT", 8), 3},
       {std::string("NUL\0.DAT", 8)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.list));
    Result r = e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", row.list}}));
    ExpectTestLine(r, row.total, row.drawn, row.files);
    EXPECT_EQ(r.files.count("zdr.err"), 0u) << r.files["zdr.err"];
  }

  // Line numbers count the lines an LF ends.
  Result r =
      e2e::Run(kZdrpick, At({}, {{"zdrpick.lst", "a.dat:1\nbad\nb.dat:2\n"}, {"ZDR.EXE", Door()}}));
  ExpectDraw(r.out, {"B.DAT", 1}, 3, {"A.DAT", "B.DAT"}, [&](const Draw& d) {
    return kBanner + ("\n" + Reading("  Error in line 2  \"bad\"\n", 2, 3)) + Executing(d.file) +
           kDoorRan;
  });
  EXPECT_EQ(r.files["zdr.err"], Stamp() + "Error in ZDRPICK.LST line 2  \"bad\"\r\n");
}

// ---- The log -----------------------------------------------------------------

TEST(Zdrpick, LogKeepsWhatItHeldAndGrowsAcrossRuns) {
  Sandbox box;
  box.Put("zdr.err", "written by hand, no line end");
  box.Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", "bad\r\n"}}));
  Result r = box.Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", "x.dat:101\r\n"}}));
  EXPECT_EQ(r.files["zdr.err"], "written by hand, no line end" + Stamp() +
                                    "Error in ZDRPICK.LST line 1  \"bad\"\r\n" + Stamp() +
                                    "Error in ZDRPICK.LST line 1  Invalid weight \"101\"\r\n");
}

TEST(Zdrpick, LogIsCutAtTheFirstCtrlZOfItsLast128Bytes) {
  const std::string line = Stamp() + "Error in ZDRPICK.LST line 1  \"bad\"\r\n";
  const std::string pad(200, '.');
  struct Row {
    const char* what;
    std::string before, after;
  };
  const Row rows[] = {
      {"empty log", "", line},
      {"mark at the end", "old\r\n\x1A", "old\r\n" + line},
      {"text after the mark", "old\r\n\x1Atrailing", "old\r\n" + line},
      {"two marks",
       "old\x1Amid\x1A"
       "end",
       "old" + line},
      {"mark 128 bytes before the end", pad + "\x1A" + std::string(127, 'x'), pad + line},
      {"mark 129 bytes before the end", pad + "\x1A" + std::string(128, 'x'),
       pad + "\x1A" + std::string(128, 'x') + line},
      {"marks far back and near the end", pad + "\x1A" + std::string(150, 'a') + "\x1Az",
       pad + "\x1A" + std::string(150, 'a') + line},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Result r =
        e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", "bad\r\n"}, {"zdr.err", row.before}}));
    EXPECT_EQ(r.files["zdr.err"], row.after);
  }
}

TEST(Zdrpick, LogThatCannotBeOpenedEndsTheRunWithARuntimeFailure) {
  Result r = e2e::Run(kZdrpick, At({}, {{"zdrpick.lst", "bad\r\nmain.dat:5\r\n"},
                                        {"zdr.err", Directory()},
                                        {"ZDR.EXE", Door()}}));
  // What was written before stays; the report is one line, with the code of
  // a directory in the way (EISDIR, or access denied on Windows).
  const std::string before =
      kBanner + std::string("\nReading ZDRPICK.LST\n  Error in line 1  \"bad\"\n");
  ASSERT_EQ(r.out.substr(0, before.size()), before);
  const std::string report = r.out.substr(before.size());
  char code[8];
  std::snprintf(code, sizeof code, "%03d", Target().directory_code);
  EXPECT_EQ(report.substr(0, 21), "Runtime error " + std::string(code) + " at ");
  EXPECT_GE(report.size(), 23u);
  EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
  EXPECT_EQ(report.substr(report.size() - 2), ".\n");
  EXPECT_EQ(r.exit_code, Target().directory_code);
  EXPECT_EQ(r.files.count("door.args"), 0u);
}

TEST(Zdrpick, BoardNodesLoggingAtOnceLoseNoLineAndCutAnEndMarkOnce) {
  // Several nodes of a board run ZDRPICK in the same directory at the same
  // moment: 8 at once, each 50 times (10 under Wine, whose starts are slow),
  // on a list with three faulty lines.
  const int nodes = 8, runs = Target().wine ? 10 : 50;
  const std::string list = "a.dat:1\r\nbad one\r\nb.dat:x\r\nbad two\r\n";
  const std::string old = "an old line\r\n\x1A";
  const std::string run = Target().wine ? "wine \"$0\"" : "\"$0\"";
  // The nodes wait for one another, so that their first runs meet the
  // end mark together.
  const std::string script =
      "n=0; while [ $n -lt " + std::to_string(nodes) + " ]; do n=$((n+1)); (until [ -e go ]; " +
      "do :; done; i=0; while [ $i -lt " + std::to_string(runs) + " ]; do i=$((i+1)); " + run +
      " -t >/dev/null 2>&1 || echo failed; done) & done; sleep 0.2; : > go; wait; rm go";
  Result r = e2e::Run("/bin/sh", {.args = {"-c", script, kZdrpick},
                                  .files = {{"zdrpick.lst", list}, {"zdr.err", old}},
                                  .timeout = std::chrono::milliseconds(120000)});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exit_code, 0);

  // The old text once, without its mark, then every line whole, each of the
  // three faults as often as there were runs.
  const std::string& log = r.files["zdr.err"];
  ASSERT_EQ(log.substr(0, 13), "an old line\r\n");
  EXPECT_EQ(log.find('\x1A'), std::string::npos);
  std::map<std::string, int> counts;
  std::size_t at = 13;
  while (at < log.size()) {
    std::size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end: " << log.substr(at);
    std::string line = log.substr(at, end - at);
    ASSERT_GT(line.size(), 13u);
    EXPECT_EQ(line.substr(11, 2), "  ") << line;
    ++counts[line.substr(13)];
    at = end + 2;
  }
  const int total = nodes * runs;
  EXPECT_EQ(counts, (std::map<std::string, int>{
                        {"Error in ZDRPICK.LST line 2  \"bad one\"", total},
                        {"Error in ZDRPICK.LST line 3  Invalid weight \"X\"", total},
                        {"Error in ZDRPICK.LST line 4  \"bad two\"", total},
                    }));
}

// ---- Names found without regard to case ---------------------------------------

TEST(Zdrpick, ListLogAndDoorAreFoundWithoutRegardToCase) {
  Result r = e2e::Run(kZdrpick, At({}, {{"ZDRPICK.LST", "main.dat:5\r\nbad\r\n"},
                                        {"Zdr.Err", "old\r\n"},
                                        {"zdr.exe", Door()}}));
  EXPECT_EQ(r.out, kBanner + ("\n" + Reading("  Error in line 2  \"bad\"\n", 1, 5)) +
                       Executing("MAIN.DAT") + kDoorRan);
  EXPECT_EQ(r.files,
            (Files{{"ZDRPICK.LST", "main.dat:5\r\nbad\r\n"},
                   {"Zdr.Err", "old\r\n" + Stamp() + "Error in ZDRPICK.LST line 2  \"bad\"\r\n"},
                   {"zdr.exe", DoorBytes()},
                   {"door.args", DoorRecord("MAIN.DAT", {"MAIN.DAT"})}}));
}

TEST(Zdrpick, ExactNameComesFirstThenTheFirstCaseVariantInByteOrder) {
  if (!Target().case_variants_coexist)
    GTEST_SKIP() << "a Windows directory cannot hold names that differ only in letter case";
  auto door = [](const char* tag) {
    return Executable("#!/bin/sh\nprintf '%s' '" + std::string(tag) + "' > which\n");
  };
  struct Row {
    Tree doors;
    const char* ran;
  };
  const Row rows[] = {
      {{{"ZDR.EXE", door("ZDR.EXE")}, {"zdr.exe", door("zdr.exe")}}, "ZDR.EXE"},
      {{{"zdr.exe", door("zdr.exe")}, {"Zdr.exe", door("Zdr.exe")}}, "Zdr.exe"},
      {{{"zDR.EXE", door("zDR.EXE")}, {"zdr.exe", door("zdr.exe")}}, "zDR.EXE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ran);
    Tree files = row.doors;
    files.emplace("zdrpick.lst", "main.dat:5\r\n");
    Result r = e2e::Run(kZdrpick, At({}, files));
    EXPECT_EQ(r.files["which"], row.ran);
    EXPECT_EQ(r.exit_code, 0);
  }

  // The same for the list: the exact name wins over a variant.
  Result r = e2e::Run(kZdrpick, At({"-t"}, {{"ZDRPICK.LST", "upper.dat:5\r\n"},
                                            {"zdrpick.lst", "lower.dat:5\r\n"}}));
  ExpectTestLine(r, 5, {"LOWER.DAT", 3}, {"LOWER.DAT"});
}

// ---- The door ------------------------------------------------------------------

TEST(Zdrpick, DoorGetsTheWordsOfItsCommandLineAsLiteralArguments) {
  const std::string name78(78, 'n');
  struct Row {
    std::string list;
    std::vector<std::string> args;
    unsigned count, total;
    std::string command_line;  // as the console shows it
    std::vector<std::string> words;
  };
  const Row rows[] = {
      {"main.dat:5\r\n", {}, 1, 5, "MAIN.DAT", {"MAIN.DAT"}},
      {"main.dat:5\r\n", {"-n"}, 1, 5, "MAIN.DAT -N", {"MAIN.DAT", "-N"}},
      {"", {}, 0, 0, "", {}},
      {"", {"-n"}, 0, 0, " -N", {"-N"}},
      {"a;touch x:5\r\n", {}, 1, 5, "A;TOUCH X", {"A;TOUCH", "X"}},
      {"a;touch${IFS}x:5\r\n", {}, 1, 5, "A;TOUCH${IFS}X", {"A;TOUCH${IFS}X"}},
      {"$(id)>x`id`:5\r\n", {}, 1, 5, "$(ID)>X`ID`", {"$(ID)>X`ID`"}},
      {"'q\"*:5\r\n", {}, 1, 5, "'Q\"*", {"'Q\"*"}},
      {"tab\there.dat:5\r\n", {}, 1, 5, "TAB\tHERE.DAT", {"TAB", "HERE.DAT"}},
      // The door command line holds 80 characters: " -N" loses its N.
      {name78 + ":1\r\n", {"-n"}, 1, 1, std::string(78, 'N') + " -", {std::string(78, 'N'), "-"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    Result r = e2e::Run(kZdrpick, At(row.args, {{"zdrpick.lst", row.list}, {"ZDR.EXE", Door()}}));
    EXPECT_EQ(r.out, kBanner + ("\n" + Reading("", row.count, row.total)) +
                         Executing(row.command_line) + kDoorRan);
    EXPECT_EQ(r.exit_code, 0);  // whatever the door's own status
    // Nothing but the door's own record: no shell ran the names.
    EXPECT_EQ(r.files, (Files{{"zdrpick.lst", row.list},
                              {"ZDR.EXE", DoorBytes()},
                              {"door.args", DoorRecord(row.command_line, row.words)}}));
  }
}

TEST(Zdrpick, DoorThatCannotStartIsReportedLoggedAndEndsTheRunWithStatus1) {
  const char* path = getenv("PATH");
  struct Row {
    const char* what;
    Tree files;
    bool door_on_path = false;
  };
  const Row rows[] = {
      {"no door", {}},
      {"not executable", {{"ZDR.EXE", File(kDoorScript, 0644)}}},
      {"not a program", {{"ZDR.EXE", Executable("this is no program\n")}}},
      {"a directory", {{"ZDR.EXE", Directory()}}},
      {"only on PATH", {{"bin/ZDR.EXE", Door()}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Sandbox box;
    Options options = At({}, row.files);
    options.files.emplace("zdrpick.lst", "main.dat:5\r\n");
    if (row.door_on_path) options.env["PATH"] = box.PathOf("bin") + ":" + (path ? path : "/bin");
    Result r = box.Run(kZdrpick, options);
    EXPECT_EQ(r.out, kBanner + ("\n" + Reading("", 1, 5)) + Executing("MAIN.DAT") +
                         "Unable to execute ZDR.EXE\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.files["zdr.err"], Stamp() + "Unable to execute ZDR.EXE\r\n");
    EXPECT_EQ(r.files.count("door.args"), 0u);
  }
}

// A door that notes which break reached it and then ends (the stand-in door
// does the same with ZDR_DOOR_WAIT set).
constexpr char kPatientDoor[] =
    "#!/bin/sh\n"
    "ulimit -c 0\n"
    "trap 'echo INT > door.signal; exit 0' INT\n"
    "trap 'echo QUIT > door.signal; exit 0' QUIT\n"
    "echo ready\n"
    "while :; do sleep 0.05; done\n";

TEST(Zdrpick, BreaksWhileTheDoorRunsReachOnlyTheDoor) {
  std::vector<std::pair<const char*, const char*>> keys = {{"\x03", "INT\n"}};
  // Wine ends at once on the quit signal, so the Windows door gets Ctrl-C only.
  if (!Target().wine) keys.push_back({"\x1C", "QUIT\n"});
  for (const auto& [key, signal_name] : keys) {
    SCOPED_TRACE(signal_name);
    Sandbox box;
    Process p(box, kZdrpick,
              {.files = {{"zdrpick.lst", "main.dat:5\r\n"},
                         {"ZDR.EXE", Target().wine ? StandInDoor() : Executable(kPatientDoor)}},
               .env = {{"ZDR_DOOR_WAIT", "1"}},
               .terminal = Terminal::kPty});
    ASSERT_TRUE(p.WaitForOutput("ready\n"));
    p.SendKeys(key);
    Result r = p.Finish();
    EXPECT_EQ(r.out, kBanner + ("\n" + Reading("", 1, 5)) + Executing("MAIN.DAT") + "ready\n");
    EXPECT_EQ(r.files["door.signal"], signal_name);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.signal, 0);
  }
}

TEST(Zdrpick, BreakBeforeTheDoorEndsTheRunAtOnceWithStatus255) {
  if (Target().wine)
    GTEST_SKIP() << "Wine does not read a FIFO as a file; the Windows break is a unit test";
  // Started with the break ignored too (a BBS's `trap '' INT`): the break
  // still ends the run the break's way, as it did under DOS.
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "started with SIGINT ignored" : "started plainly");
    // The list is a pipe that gives nothing, so ZDRPICK waits while reading it.
    Sandbox box;
    const std::string list = box.PathOf("zdrpick.lst");
    ASSERT_EQ(mkfifo(list.c_str(), 0644), 0);
    Options options{.files = {{"ZDR.EXE", Door()}}, .terminal = Terminal::kPty};
    if (ignored) options.ignored_signals = {SIGINT};
    Process p(box, kZdrpick, options);
    int writer = -1;
    for (int i = 0; i < 2000 && writer < 0; ++i) {
      writer = open(list.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails until it reads
      if (writer < 0) usleep(5000);
    }
    ASSERT_GE(writer, 0) << "ZDRPICK never opened its list";
    p.SendKeys("\x03");
    Result r = p.Finish();
    close(writer);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << r.out;
    EXPECT_EQ(r.files.count("door.args"), 0u);
  }
}

}  // namespace
}  // namespace e2e
