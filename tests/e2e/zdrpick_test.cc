// ZDRPICK run as a whole: its options, the draw, the list and the log as the
// console and the files show them, and the start of the door.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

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

// The date of kFrozenTime as the log writes it, with the two blanks after it.
constexpr char kStamp[] = "07-MAR-1991  ";

// A door that writes the number of its arguments and then each argument on
// a line of door.args, says so on standard output with a variable of the
// environment it was given, and fails (which nobody looks at).
constexpr char kDoor[] =
    "#!/bin/sh\n"
    "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > door.args\n"
    "echo \"door ran with MARK=$MARK\"\n"
    "exit 3\n";
constexpr char kDoorRan[] = "door ran with MARK=e2e\n";

std::string DoorArgs(const std::vector<std::string>& words) {
  std::string out = std::to_string(words.size()) + "\n";
  for (const std::string& word : words) out += word + "\n";
  return out;
}

// ---- The draw, computed here from the clock -------------------------------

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

// The first draw of the generator seeded from the time of day.
unsigned Drawn(TimeOfDay t, unsigned total) {
  std::uint32_t seed = static_cast<std::uint32_t>(t.second * 256 + t.hundredths) << 16 |
                       static_cast<std::uint32_t>(t.hour * 256 + t.minute);
  seed = seed * 134775813u + 1u;
  return total == 0 ? 0 : (seed >> 16) % total;
}

struct Entry {
  std::string name;  // as the list holds it after upper-casing
  unsigned weight;
};

unsigned Total(const std::vector<Entry>& entries) {
  unsigned total = 0;
  for (const Entry& e : entries) total += e.weight;
  return total;
}

// The entry whose range holds r, the ranges following each other in list order.
std::string Pick(const std::vector<Entry>& entries, unsigned r) {
  unsigned low = 0;
  for (const Entry& e : entries) {
    if (r < low + e.weight) return e.name;
    low += e.weight;
  }
  return "";
}

std::string TestLine(const std::vector<Entry>& entries, TimeOfDay t) {
  unsigned total = Total(entries);
  unsigned r = Drawn(t, total);
  return "Test (" + std::to_string(total) + " total weights) : File selected is " +
         Pick(entries, r) + " (result = " + std::to_string(r) + ")\n";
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
  const std::string log = std::string(kStamp) + "Error in ZDRPICK.LST line 2  \"bad line\"\r\n";
  const std::string loading = Reading("  Error in line 2  \"bad line\"\n", 1, 5);
  const std::string test_line = "Test (5 total weights) : File selected is MAIN.DAT (result = " +
                                std::to_string(Drawn(kFrozen, 5)) + ")\n";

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
    Result r =
        e2e::Run(kZdrpick, At(row.args, {{"zdrpick.lst", list}, {"ZDR.EXE", Executable(kDoor)}}));

    std::string out;
    int status = 0;
    Files files = {{"zdrpick.lst", list}, {"ZDR.EXE", kDoor}};
    switch (row.mode) {
      case Mode::kNormal:
        out = kBanner + ("\n" + loading) + Executing("MAIN.DAT") + kDoorRan;
        files["door.args"] = DoorArgs({"MAIN.DAT"});
        files["zdr.err"] = log;
        break;
      case Mode::kNoBbs:
        out = kBanner + ("\n" + loading) + Executing("MAIN.DAT -N") + kDoorRan;
        files["door.args"] = DoorArgs({"MAIN.DAT", "-N"});
        files["zdr.err"] = log;
        break;
      case Mode::kTesting:  // the faulty line is still logged, silently
        out = test_line;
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
  const std::vector<Entry> three = {{"ONE.DAT", 1}, {"TWO.DAT", 2}, {"THREE.DAT", 3}};
  struct Row {
    TimeOfDay time;
    std::string list;
    std::vector<Entry> entries;
  };
  const Row rows[] = {
      // At these three times the draw falls on each of the three entries.
      {{10, 11, 12, 35}, "one.dat:1\r\ntwo.dat:2\r\nthree.dat:3\r\n", three},
      {{23, 59, 59, 99}, "one.dat:1\r\ntwo.dat:2\r\nthree.dat:3\r\n", three},
      {{0, 0, 0, 0}, "one.dat:1\r\ntwo.dat:2\r\nthree.dat:3\r\n", three},
      {{23, 59, 59, 99}, "a:50\r\nb:50\r\n", {{"A", 50}, {"B", 50}}},
      {{7, 8, 9, 50}, "only.dat:5\r\n", {{"ONLY.DAT", 5}}},
      // Blanks before the colon belong to the name; code page 437 letters fold.
      {{10, 11, 12, 35}, "main.dat :50\r\n", {{"MAIN.DAT ", 50}}},
      {{10, 11, 12, 35}, "m\x81ll.dat:7\r\n", {{"M\x9ALL.DAT", 7}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ClockAt(row.time) + " " + row.list);
    Result r = e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", row.list}}, row.time));
    EXPECT_EQ(r.out, TestLine(row.entries, row.time));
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
      {{"ZDR.EXE", Executable(kDoor)}},
      {{"ZDR.EXE", Executable(kDoor)}, {"zdrpick.lst", Directory()}},  // cannot be read
  };
  for (const Tree& files : cases) {
    SCOPED_TRACE(files.size() == 1 ? "no list" : "list is a directory");
    Result r = e2e::Run(kZdrpick, At({}, files));
    EXPECT_EQ(r.out,
              kBanner + std::string("\nZDRPICK.LST not found\n\n") + Executing("") + kDoorRan);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files["zdr.err"], kStamp + std::string("ZDRPICK.LST not found\r\n"));
    EXPECT_EQ(r.files["door.args"], DoorArgs({}));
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
  const std::vector<Entry> entries = {
      {"MAIN.DAT", 50}, {"SECOND.DAT", 50},       {"THIRD.DAT", 50}, {"FOURTH.DAT", 1},
      {"PLUS.DAT", 7},  {" #BLANK FIRST.DAT", 2}, {"LAST.DAT", 9}};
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
    log += kStamp + ("Error in ZDRPICK.LST line " + std::to_string(line)) + detail + "\r\n";
  }
  const std::string drawn = Pick(entries, Drawn(kFrozen, Total(entries)));

  Result normal =
      e2e::Run(kZdrpick, At({}, {{"zdrpick.lst", list}, {"ZDR.EXE", Executable(kDoor)}}));
  EXPECT_EQ(normal.out, kBanner + ("\n" + Reading(console, 7, 169)) + Executing(drawn) + kDoorRan);
  EXPECT_EQ(normal.files["zdr.err"], log);

  Result testing = e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", list}}));
  EXPECT_EQ(testing.out, TestLine(entries, kFrozen));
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
  const std::string log = std::string(kStamp) +
                          "Error in ZDRPICK.LST line 101  File limit exceeded\r\n" + kStamp +
                          "Error in ZDRPICK.LST line 102  File limit exceeded\r\n" + kStamp +
                          "Error in ZDRPICK.LST line 103  \"no colon\"\r\n" + kStamp +
                          "Error in ZDRPICK.LST line 104  File limit exceeded\r\n";
  // 100 ranges of 100 numbers: entry n holds (n-1)*100 .. n*100-1.
  const std::string drawn = "F" + std::to_string(Drawn(kFrozen, 10000) / 100 + 1) + ".DAT";

  Result r = e2e::Run(kZdrpick, At({}, {{"zdrpick.lst", list}, {"ZDR.EXE", Executable(kDoor)}}));
  EXPECT_EQ(r.out, kBanner + ("\n" + Reading(console, 100, 10000)) + Executing(drawn) + kDoorRan);
  EXPECT_EQ(r.files["zdr.err"], log);
}

TEST(Zdrpick, LineNumbersWrapToZeroAfter65535) {
  std::string list;
  for (int i = 0; i < 65535; ++i) list += "\r\n";
  list += "bad\r\nworse\r\n";  // lines 65536 and 65537
  Result r = e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", list}}));
  EXPECT_EQ(r.files["zdr.err"], std::string(kStamp) + "Error in ZDRPICK.LST line 0  \"bad\"\r\n" +
                                    kStamp + "Error in ZDRPICK.LST line 1  \"worse\"\r\n");
}

TEST(Zdrpick, ListLinesEndAtCrLfAtCrOrAtLfAndTheListEndsAtCtrlZ) {
  struct Row {
    std::string list;
    std::vector<Entry> entries;
  };
  const Row rows[] = {
      {"a.dat:1\nb.dat:2\nc.dat:3\n", {{"A.DAT", 1}, {"B.DAT", 2}, {"C.DAT", 3}}},
      {"#comment: 5\nd.dat:4\n", {{"D.DAT", 4}}},
      {"a.dat:1\rb.dat:2\r", {{"A.DAT", 1}, {"B.DAT", 2}}},
      {"a.dat:1\r\nb.dat:2\nc.dat:3\rd.dat:4",
       {{"A.DAT", 1}, {"B.DAT", 2}, {"C.DAT", 3}, {"D.DAT", 4}}},
      {"a.dat:1\n\rb.dat:2\n", {{"A.DAT", 1}, {"B.DAT", 2}}},
      {"a.dat:1\r\n\x1A"
       "b.dat:2\r\n",
       {{"A.DAT", 1}}},
      {"a.dat:1\x1A:junk\r\nb.dat:2\r\n", {{"A.DAT", 1}}},
      {std::string("nul\0.dat:5\r\n", 12), {{std::string("NUL\0.DAT", 8), 5}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.list));
    Result r = e2e::Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", row.list}}));
    EXPECT_EQ(r.out, TestLine(row.entries, kFrozen));
    EXPECT_EQ(r.files.count("zdr.err"), 0u) << r.files["zdr.err"];
  }

  // Line numbers count the lines an LF ends.
  Result r = e2e::Run(kZdrpick, At({}, {{"zdrpick.lst", "a.dat:1\nbad\nb.dat:2\n"},
                                        {"ZDR.EXE", Executable(kDoor)}}));
  const std::vector<Entry> entries = {{"A.DAT", 1}, {"B.DAT", 2}};
  EXPECT_EQ(r.out, kBanner + ("\n" + Reading("  Error in line 2  \"bad\"\n", 2, 3)) +
                       Executing(Pick(entries, Drawn(kFrozen, 3))) + kDoorRan);
  EXPECT_EQ(r.files["zdr.err"], kStamp + std::string("Error in ZDRPICK.LST line 2  \"bad\"\r\n"));
}

// ---- The log -----------------------------------------------------------------

TEST(Zdrpick, LogKeepsWhatItHeldAndGrowsAcrossRuns) {
  Sandbox box;
  box.Put("zdr.err", "written by hand, no line end");
  box.Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", "bad\r\n"}}));
  Result r = box.Run(kZdrpick, At({"-t"}, {{"zdrpick.lst", "x.dat:101\r\n"}}));
  EXPECT_EQ(r.files["zdr.err"], "written by hand, no line end" + std::string(kStamp) +
                                    "Error in ZDRPICK.LST line 1  \"bad\"\r\n" + kStamp +
                                    "Error in ZDRPICK.LST line 1  Invalid weight \"101\"\r\n");
}

TEST(Zdrpick, LogIsCutAtTheFirstCtrlZOfItsLast128Bytes) {
  const std::string line = std::string(kStamp) + "Error in ZDRPICK.LST line 1  \"bad\"\r\n";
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
                                        {"ZDR.EXE", Executable(kDoor)}}));
  // What was written before stays; the report is one line, with EISDIR as the code.
  const std::string before =
      kBanner + std::string("\nReading ZDRPICK.LST\n  Error in line 1  \"bad\"\n");
  ASSERT_EQ(r.out.substr(0, before.size()), before);
  const std::string report = r.out.substr(before.size());
  EXPECT_EQ(report.substr(0, 21), "Runtime error 021 at ");
  EXPECT_GE(report.size(), 23u);
  EXPECT_EQ(report.find('\n'), report.size() - 1) << report;
  EXPECT_EQ(report.substr(report.size() - 2), ".\n");
  EXPECT_EQ(r.exit_code, EISDIR);
  EXPECT_EQ(r.files.count("door.args"), 0u);
}

// ---- Names found without regard to case ---------------------------------------

TEST(Zdrpick, ListLogAndDoorAreFoundWithoutRegardToCase) {
  Result r = e2e::Run(kZdrpick, At({}, {{"ZDRPICK.LST", "main.dat:5\r\nbad\r\n"},
                                        {"Zdr.Err", "old\r\n"},
                                        {"zdr.exe", Executable(kDoor)}}));
  EXPECT_EQ(r.out, kBanner + ("\n" + Reading("  Error in line 2  \"bad\"\n", 1, 5)) +
                       Executing("MAIN.DAT") + kDoorRan);
  EXPECT_EQ(r.files, (Files{{"ZDRPICK.LST", "main.dat:5\r\nbad\r\n"},
                            {"Zdr.Err", "old\r\n" + std::string(kStamp) +
                                            "Error in ZDRPICK.LST line 2  \"bad\"\r\n"},
                            {"zdr.exe", kDoor},
                            {"door.args", DoorArgs({"MAIN.DAT"})}}));
}

TEST(Zdrpick, ExactNameComesFirstThenTheFirstCaseVariantInByteOrder) {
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
  EXPECT_EQ(r.out, TestLine({{"LOWER.DAT", 5}}, kFrozen));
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
    Result r = e2e::Run(kZdrpick,
                        At(row.args, {{"zdrpick.lst", row.list}, {"ZDR.EXE", Executable(kDoor)}}));
    EXPECT_EQ(r.out, kBanner + ("\n" + Reading("", row.count, row.total)) +
                         Executing(row.command_line) + kDoorRan);
    EXPECT_EQ(r.exit_code, 0);  // whatever the door's own status
    // Nothing but the door's own record: no shell ran the names.
    EXPECT_EQ(
        r.files,
        (Files{{"zdrpick.lst", row.list}, {"ZDR.EXE", kDoor}, {"door.args", DoorArgs(row.words)}}));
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
      {"not executable", {{"ZDR.EXE", File(kDoor, 0644)}}},
      {"not a program", {{"ZDR.EXE", Executable("this is no program\n")}}},
      {"a directory", {{"ZDR.EXE", Directory()}}},
      {"only on PATH", {{"bin/ZDR.EXE", Executable(kDoor)}}, true},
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
    EXPECT_EQ(r.files["zdr.err"], kStamp + std::string("Unable to execute ZDR.EXE\r\n"));
    EXPECT_EQ(r.files.count("door.args"), 0u);
  }
}

// A door that notes which break reached it and then ends.
constexpr char kPatientDoor[] =
    "#!/bin/sh\n"
    "ulimit -c 0\n"
    "trap 'echo INT > door.signal; exit 0' INT\n"
    "trap 'echo QUIT > door.signal; exit 0' QUIT\n"
    "echo ready\n"
    "while :; do sleep 0.05; done\n";

TEST(Zdrpick, BreaksWhileTheDoorRunsReachOnlyTheDoor) {
  const std::pair<const char*, const char*> keys[] = {{"\x03", "INT\n"}, {"\x1C", "QUIT\n"}};
  for (const auto& [key, signal_name] : keys) {
    SCOPED_TRACE(signal_name);
    Sandbox box;
    Process p(box, kZdrpick,
              {.files = {{"zdrpick.lst", "main.dat:5\r\n"}, {"ZDR.EXE", Executable(kPatientDoor)}},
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
  // The list is a pipe that gives nothing, so ZDRPICK waits while reading it.
  Sandbox box;
  const std::string list = box.PathOf("zdrpick.lst");
  ASSERT_EQ(mkfifo(list.c_str(), 0644), 0);
  Process p(box, kZdrpick, {.files = {{"ZDR.EXE", Executable(kDoor)}}, .terminal = Terminal::kPty});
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

}  // namespace
}  // namespace e2e
