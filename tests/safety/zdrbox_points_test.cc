// zdrbox run in process on the fake half: what it gives DOSBox, how it
// refuses, and what it leaves when any call of the seam fails or the
// program stops there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "tests/safety/failure_points.h"
#include "zdrbox/zdrbox.h"

namespace {

using Files = std::map<std::string, std::string>;

// The run's own directory, as the fake makes it, and the file in it.
const std::string kRunDirectory = "/tmp/zdrbox-A1b2C3";
const std::string kSettingsFile = kRunDirectory + "/dosbox.conf";
// DOSBox is given it by the name it has there, where it runs.
const std::string kSettingsArgument = "dosbox.conf";
const std::vector<std::string> kArguments = {"-noconsole", "-conf", kSettingsArgument};

// Whether anything of the run's directory is left on the disk.
bool RunDirectoryLeft(const fake::System& system) {
  for (const auto& [name, mode] : system.disk.Modes())
    if (name.rfind(kRunDirectory, 0) == 0) return true;
  return false;
}

// A board directory with the door beside it, its own DOSBox settings and a
// log for DOSBox's output.
void PutBoard(fake::System& system, const std::string& config) {
  system.disk.Put("zdrbox.cfg", config);
  system.disk.MakeDirectory("doors");
  system.disk.Put("doors/lord.exe", "MZ");
  system.disk.Put("doors/legendary.exe", "MZ");
  system.disk.Put("doors/nul.exe", "MZ");
  system.disk.Put("doors/CLOCK$", "MZ");
  system.disk.Put("doors/lord.ovl", "MZ");
  system.disk.Put("DOSBOX.CONF", "[serial]\r\nserial1=nullmodem\r\n");
}

const std::string kConfig =
    "; the door of node 1\r\n"
    "DOOR=doors/LORD.EXE\r\n"
    "CONF=dosbox.conf\r\n"
    "LOG=dosbox.log\r\n";

// The generated file: zdrbox's settings, the sysop's CONF without its
// [autoexec] lines, then the drives, those lines and the door's start.
std::string Settings(const std::string& board, const std::string& door, const std::string& start,
                     const std::string& conf = "", const std::string& autoexec = "") {
  return "[sdl]\r\npriority=normal,normal\r\nwaitonerror=false\r\n" + conf +
         "[autoexec]\r\nmount c \"" + board + "\"\r\nmount d \"" + door + "\"\r\n" + autoexec +
         "c:\r\ncd \\\r\n" + start + "\r\nexit\r\n";
}

const std::string kSerial = "[serial]\r\nserial1=nullmodem\r\n";

TEST(ZdrboxOnTheFake, HandsDosboxItsSettingsTheSysopsConfAndTheDoorsStart) {
  fake::System& system = fake::Reset();
  PutBoard(system, kConfig);
  system.emulator.status = 0;
  fake::Outcome r = fake::Run(zdrbox::ZdrboxMain, {"MAIN.DAT", "-N"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");  // the door's start is ZDRPICK's to announce
  ASSERT_EQ(system.emulator.runs.size(), 1u);
  const fake::EmulatorRun& run = system.emulator.runs[0];
  EXPECT_EQ(run.program, "dosbox");
  EXPECT_TRUE(run.search);
  EXPECT_FALSE(run.window);
  EXPECT_TRUE(run.output);
  // DOSBox runs in the run's own directory, with the one generated file.
  EXPECT_EQ(run.arguments, kArguments);
  EXPECT_EQ(run.directory, kRunDirectory);
  EXPECT_EQ(run.files, (Files{{kSettingsArgument, Settings("/board", "/board/doors",
                                                           "D:\\LORD.EXE MAIN.DAT -N", kSerial)}}));
  // Its output went to LOG; the run's directory is gone; nothing logged.
  Files files = system.disk.Files();
  EXPECT_EQ(files["dosbox.log"], "DOSBox says hello\n");
  EXPECT_FALSE(RunDirectoryLeft(system));
  EXPECT_EQ(files.count("zdr.err"), 0u);
}

TEST(ZdrboxOnTheFake, MessagesDosboxWritesInItsDirectoryGoToLogAndGoWithTheDirectory) {
  for (bool logged : {true, false}) {
    SCOPED_TRACE(logged ? "LOG" : "no LOG");
    fake::System& system = fake::Reset();
    PutBoard(system, logged ? kConfig : "DOOR=doors/LORD.EXE\r\n");
    // As DOSBox for Windows does with -noconsole.
    system.emulator.writes_here = {{"stdout.txt", "DOSBox version 0.74-3\r\n"},
                                   {"stderr.txt", "an error\r\n"}};
    fake::Outcome r = fake::Run(zdrbox::ZdrboxMain, {"MAIN.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    Files files = system.disk.Files();
    if (logged) {
      // After what it wrote to its output: stdout.txt, then stderr.txt.
      EXPECT_EQ(files["dosbox.log"], "DOSBox says hello\nDOSBox version 0.74-3\r\nan error\r\n");
    } else {
      EXPECT_EQ(files.count("dosbox.log"), 0u);
    }
    EXPECT_FALSE(RunDirectoryLeft(system));
    EXPECT_EQ(files.count("stdout.txt"), 0u);
    EXPECT_EQ(files.count("zdr.err"), 0u);
  }
}

TEST(ZdrboxOnTheFake, PassesOnDosboxsStatusAndTheWordsAsTheyCame) {
  struct Case {
    std::vector<std::string> args;
    std::string start;
    int status;
  };
  const Case cases[] = {
      {{"MAIN.DAT"}, "D:\\LORD.EXE MAIN.DAT", 0},
      {{}, "D:\\LORD.EXE", 0},
      {{"50%OFF.DAT", "-N"}, "D:\\LORD.EXE 50%%OFF.DAT -N", 3},  // a batch line keeps %% as %
      {{"main.dat", "/n"}, "D:\\LORD.EXE main.dat /n", 129},
      {{"DATA\\MAIN.DAT"}, "D:\\LORD.EXE DATA\\MAIN.DAT", 0},
  };
  for (const Case& c : cases) {
    fake::System& system = fake::Reset();
    PutBoard(system, "DOOR=doors/lord.exe\r\nWINDOW=yes\r\nEMULATOR=bin/dosbox-x\r\n");
    system.emulator.status = c.status;
    fake::Outcome r = fake::Run(zdrbox::ZdrboxMain, c.args);
    EXPECT_EQ(r.status, c.status);
    ASSERT_EQ(system.emulator.runs.size(), 1u);
    const fake::EmulatorRun& run = system.emulator.runs[0];
    EXPECT_EQ(run.program, "/board/bin/dosbox-x");  // in the board directory, never on PATH
    EXPECT_FALSE(run.search);
    EXPECT_TRUE(run.window);
    EXPECT_FALSE(run.output);  // no LOG: the null device
    EXPECT_EQ(run.arguments, kArguments);
    EXPECT_EQ(run.files.at(kSettingsArgument), Settings("/board", "/board/doors", c.start));
  }
}

TEST(ZdrboxOnTheFake, MountsWhatDosboxCanReadAndDoublesEveryPercent) {
  struct Case {
    std::string board;
    std::string door;  // DOOR=
    std::string settings;
  };
  const Case cases[] = {
      {"/srv/bbs/node 1", "test door/door.com",
       Settings("/srv/bbs/node 1", "/srv/bbs/node 1/test door", "D:\\DOOR.COM")},
      {"/srv/50%bbs", "doors/lord.exe",
       Settings("/srv/50%%bbs", "/srv/50%%bbs/doors", "D:\\LORD.EXE")},
      {"/srv/bbs", "lord.exe", Settings("/srv/bbs", "/srv/bbs", "D:\\LORD.EXE")},
      {"/srv/bbs", "doors/it%s.exe", Settings("/srv/bbs", "/srv/bbs/doors", "D:\\IT%%S.EXE")},
      // A batch file as the door keeps the rest of the start through "call".
      {"/srv/bbs", "doors/door.bat", Settings("/srv/bbs", "/srv/bbs/doors", "call D:\\DOOR.BAT")},
  };
  for (const Case& c : cases) {
    fake::System& system = fake::Reset();
    system.directory = c.board;
    system.disk.MakeDirectory("doors");
    system.disk.MakeDirectory("test door");
    system.disk.Put(c.door, "MZ");
    system.disk.Put("zdrbox.cfg", "DOOR=" + c.door + "\r\n");
    fake::Outcome r = fake::Run(zdrbox::ZdrboxMain, {});
    EXPECT_EQ(r.status, 0) << c.door << ": " << r.out;
    ASSERT_EQ(system.emulator.runs.size(), 1u) << c.door;
    EXPECT_EQ(system.emulator.runs[0].files[kSettingsArgument], c.settings);
  }
}

// ---- Refusals ------------------------------------------------------------------

struct Refusal {
  std::string what;
  std::optional<std::string> config;  // zdrbox.cfg, if there is one
  std::vector<std::string> args;
  std::string message;
  std::string board = "/board";
  bool emulator_starts = true;
};

const std::string kLord = "DOOR=doors/lord.exe\r\n";
// A directory of 238 bytes, the most DOSBox can mount.
const std::string kLongest = "/" + std::string(237, 'b');

const Refusal kRefusals[] = {
    {"no configuration", std::nullopt, {"MAIN.DAT"}, "ZDRBOX.CFG not found"},
    {"no DOOR", "; nothing\r\nLOG=x.log\r\n", {}, "No DOOR in ZDRBOX.CFG"},
    {"an unknown key",
     "DOOR=doors/lord.exe\nDOSBOX=x\n",
     {},
     "Error in ZDRBOX.CFG line 2  Unknown key \"DOSBOX\""},
    // Control bytes and NUL shown, never written raw: a UTF-16 file.
    {"a key with control bytes",
     std::string("\xFF\xFE"
                 "D\0O\0O\0R\0=\0x\0",
                 14),
     {},
     "Error in ZDRBOX.CFG line 1  Unknown key \"\xFF\xFE"
     "D^@O^@O^@R^@\""},
    {"a line without =",
     "DOOR doors/lord.exe\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  Line without \"=\""},
    {"a quoted value without its end",
     "DOOR=\"doors/lord.exe\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  No closing quotation mark in the value of DOOR"},
    {"a word DOS cannot take",
     kConfig,
     {"HOLIDAY2024.DAT"},
     "Not a DOS name or option: \"HOLIDAY2024.DAT\""},
    {"a redirection", kConfig, {"A>B"}, "Not a DOS name or option: \"A>B\""},
    // Refused whole, not split into " A B.DAT" at the control byte.
    {"a word with a control byte",
     kConfig,
     {"A\x01"
      "B.DAT"},
     "Not a DOS name or option: \"A^AB.DAT\""},
    {"a missing door",
     "DOOR=doors/gone.exe\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR not found: /board/doors/gone.exe"},
    {"a door that is a directory",
     "DOOR=doors\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR cannot be read: /board/doors (Is a directory)"},
    {"a long door name",
     "DOOR=doors/legendary.exe\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR is not an 8.3 DOS name: legendary.exe"},
    {"a DOS device's name",
     "DOOR=doors/nul.exe\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR is a DOS device name: NUL.EXE"},
    {"a DOS device's name without extension",
     "DOOR=doors/CLOCK$\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR is a DOS device name: CLOCK$"},
    {"no program's extension",
     "DOOR=doors/lord.ovl\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR is no .COM, .EXE or .BAT program: LORD.OVL"},
    {"zdrbox itself, as the board's ZDR.EXE",
     "DOOR=zdr.exe\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR is zdrbox itself, not the real door: /board/ZDR.EXE"},
    {"zdrbox itself, by another name",
     "DOOR=doors/self.exe\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR is zdrbox itself, not the real door: /board/doors/self.exe"},
    {"a missing CONF",
     "DOOR=doors/lord.exe\r\nCONF=none.conf\r\n",
     {},
     "Error in ZDRBOX.CFG line 2  CONF not found: /board/none.conf"},
    {"a LOG in a missing directory",
     "DOOR=doors/lord.exe\r\nLOG=logs/dosbox.log\r\n",
     {},
     "Error in ZDRBOX.CFG line 2  LOG cannot be opened: /board/logs/dosbox.log (No such file or "
     "directory)"},
    {"LOG as zdrbox.cfg",
     kLord + "LOG=ZDRBOX.CFG\r\n",
     {},
     "Error in ZDRBOX.CFG line 2  LOG would overwrite ZDRBOX.CFG: /board/zdrbox.cfg"},
    {"LOG as zdr.err",
     kLord + "LOG=zdr.err\r\n",
     {},
     "Error in ZDRBOX.CFG line 2  LOG would overwrite ZDR.ERR: /board/ZDR.ERR"},
    {"LOG as the door",
     kLord + "LOG=doors/LORD.EXE\r\n",
     {},
     "Error in ZDRBOX.CFG line 2  LOG would overwrite DOOR: /board/doors/lord.exe"},
    {"LOG as CONF",
     kLord + "CONF=dosbox.conf\r\nLOG=/board/DOSBOX.CONF\r\n",
     {},
     "Error in ZDRBOX.CFG line 3  LOG would overwrite CONF: /board/DOSBOX.CONF"},
    {"LOG as a data file of the list",
     kLord + "LOG=data/MAIN.DAT\r\n",
     {},
     "Error in ZDRBOX.CFG line 2  LOG would overwrite DATA\\MAIN.DAT of ZDRPICK.LST: "
     "/board/data/main.dat",
     "/board"},
    {"WINDOW=YES without a display",
     kLord + "WINDOW=yes\r\n",
     {},
     "Error in ZDRBOX.CFG line 2  WINDOW=YES, but no display answers (DISPLAY, WAYLAND_DISPLAY)"},
    {"a quote in the board directory",
     kConfig,
     {},
     "DOSBox cannot mount the board directory (a quote or control byte): /srv/\"bbs\"",
     "/srv/\"bbs\""},
    {"a line end in the board directory",
     kConfig,
     {},
     "DOSBox cannot mount the board directory (a quote or control byte): /srv/b^Jbs",
     "/srv/b\nbs"},
    // DOSBox 0.74 aborts at 239 bytes.
    {"a board directory too long for DOSBox",
     kLord,
     {},
     // The message is cut where a log line ends.
     ("DOSBox cannot mount the board directory (longer than 238 bytes): " + kLongest + "b")
         .substr(0, 240),
     kLongest + "b"},
    {"an emulator that is not there",
     kConfig,
     {"MAIN.DAT"},
     "Unable to execute dosbox: not found on PATH; install DOSBox or set EMULATOR",
     "/board",
     false},
    {"a named emulator that is not there",
     "DOOR=doors/lord.exe\r\nEMULATOR=/opt/dosbox\r\n",
     {},
     "Unable to execute /opt/dosbox: /opt/dosbox (No such file or directory)",
     "/board",
     false},
};

TEST(ZdrboxOnTheFake, RefusesOnTheConsoleAndInTheLogWithStatusOneAndLeavesNothing) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.what);
    fake::System& system = fake::Reset();
    PutBoard(system, "");
    if (c.config)
      system.disk.Put("zdrbox.cfg", *c.config);
    else
      system.disk.Forget("zdrbox.cfg");
    system.disk.Put("ZDR.ERR", "old line\r\n\x1A");
    system.disk.Put("ZDR.EXE", "zdrbox");  // the program running, the board's door
    system.disk.MakeDirectory("data");
    system.disk.Put("data/main.dat", "the data\r\n");
    system.disk.Put("zdrpick.lst", "# the list\r\nDATA\\MAIN.DAT:1\r\n");
    system.directory = c.board;
    system.emulator.starts = c.emulator_starts;
    system.emulator.display = false;
    system.emulator.this_program = "doors/self.exe";
    system.disk.Put("doors/self.exe", "zdrbox");
    fake::Outcome r = fake::Run(zdrbox::ZdrboxMain, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message + "\n");
    Files files = system.disk.Files();
    // The log of the board, found in any letter case, as ZDRPICK logs.
    EXPECT_EQ(files["ZDR.ERR"], "old line\r\n07-MAR-1991  " + c.message + "\r\n");
    EXPECT_FALSE(RunDirectoryLeft(system));
    if (c.emulator_starts) {
      EXPECT_EQ(system.emulator.runs.size(), 0u);
    }
  }
}

// ---- The sysop's CONF --------------------------------------------------------------

TEST(ZdrboxOnTheFake, TakesTheSysopsAutoexecLinesThroughCallBeforeTheDoorStartsInTheRoot) {
  fake::System& system = fake::Reset();
  PutBoard(system, "DOOR=doors/lord.exe\r\nCONF=dosbox.conf\r\n");
  // What DOSBox ignores before the first section, its comments, a batch
  // file that would end the start there, a change of drive and directory,
  // a label, and a second [autoexec] section after another one.
  system.disk.Put("DOSBOX.CONF",
                  "ignored before any section\r\n"
                  "[serial]\r\n"
                  "serial1=nullmodem\r\n"
                  "# a comment\r\n"
                  "  [AutoExec]  \r\n"
                  "@echo off\r\n"
                  "# DOSBox's comment\r\n"
                  "% another\r\n"
                  "\r\n"
                  "  D:\\FOSSIL.BAT\r\n"
                  ":again\r\n"
                  "cd fossil\n"
                  "[dos]\r\n"
                  "xms=true\r\n"
                  "[autoexec]\r\n"
                  "e:\r\n");
  fake::Outcome r = fake::Run(zdrbox::ZdrboxMain, {"MAIN.DAT"});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(system.emulator.runs.size(), 1u);
  EXPECT_EQ(system.emulator.runs[0].files[kSettingsArgument],
            Settings("/board", "/board/doors", "D:\\LORD.EXE MAIN.DAT",
                     "[serial]\r\nserial1=nullmodem\r\n# a comment\r\n[dos]\r\nxms=true\r\n",
                     "call @echo off\r\ncall D:\\FOSSIL.BAT\r\n:again\r\ncall cd fossil\r\n"
                     "call e:\r\n"));
}

TEST(ZdrboxOnTheFake, RefusesAConfLineTooLongToTakeWhole) {
  fake::System& system = fake::Reset();
  PutBoard(system, "DOOR=doors/lord.exe\r\nCONF=dosbox.conf\r\n");
  system.disk.Put("DOSBOX.CONF", "[autoexec]\r\n" + std::string(251, 'x') + "\r\n");
  system.disk.Put("zdr.err", "");
  fake::Outcome r = fake::Run(zdrbox::ZdrboxMain, {});
  const std::string message = "Error in dosbox.conf line 2  Line too long";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, message + "\n");
  EXPECT_EQ(system.disk.Files()["zdr.err"], "07-MAR-1991  " + message + "\r\n");
  EXPECT_EQ(system.emulator.runs.size(), 0u);
  EXPECT_FALSE(RunDirectoryLeft(system));
}

// ---- Failure points --------------------------------------------------------------

// Whether the nth call of the run writes the generated file: its
// creation, its one write and its close.
bool WritesTheSettings(const std::vector<fake::Call>& calls, std::size_t nth) {
  for (std::size_t i = nth; i > 0 && nth - i <= 2; --i) {
    const fake::Call& call = calls[i - 1];
    if (call.op == fake::Op::kCreateForWriting) return call.name == kSettingsFile;
    if (call.op != fake::Op::kWriteBytes && call.op != fake::Op::kCloseFile) return false;
  }
  return false;
}

TEST(ZdrboxFailurePoints, EveryFailureIsReportedByItsCodeAndNothingStartsAfterIt) {
  safety::Scenario scenario{"a door start with CONF and LOG",
                            [](fake::System& system) {
                              PutBoard(system, kConfig);
                              system.disk.Put("zdr.err", "old line\r\n");
                              // DOSBox for Windows' messages, for LOG.
                              system.emulator.writes_here = {{"stdout.txt", "DOSBox\r\n"}};
                            },
                            zdrbox::ZdrboxMain,
                            {"MAIN.DAT", "-N"}};
  fake::Outcome plain = safety::RunScenario(scenario);
  EXPECT_EQ(plain.status, 0) << plain.out;

  int points = safety::ForEachFailurePoint(scenario, [&](const safety::Point& point,
                                                         const fake::Outcome& r,
                                                         const fake::System& system) {
    Files files = system.disk.Files();
    EXPECT_EQ(files["zdr.err"].substr(0, 10), "old line\r\n");
    if (r.crashed) return;
    EXPECT_FALSE(RunDirectoryLeft(system));  // on every way out but a crash
    // A list that cannot be read holds no data file LOG could name: the
    // run goes on, as ZDRPICK's does without one.
    if (point.call.op == fake::Op::kOpenForReading && point.call.name == "zdrpick.lst") {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(system.emulator.runs.size(), 1u);
      return;
    }
    // Refused or failed, never reported as a door run.
    EXPECT_NE(r.status, 0) << r.out;
    const bool before_start =
        std::find_if(system.calls.begin(), system.calls.end(), [](const fake::Call& call) {
          return call.op == fake::Op::kRunEmulator;
        }) == system.calls.end();
    if (before_start) {
      EXPECT_EQ(system.emulator.runs.size(), 0u);
    }
    if (point.call.op == fake::Op::kOpenForReading && point.call.name == "zdrbox.cfg") {
      EXPECT_EQ(r.out,
                std::string("ZDRBOX.CFG cannot be read (") +
                    std::strerror(point.injection.code == 101 ? ENOSPC : point.injection.code) +
                    ")\n");
    } else if (point.call.op == fake::Op::kOpenForReading &&
               point.call.name.rfind(kRunDirectory, 0) != 0) {
      EXPECT_EQ(r.status, 1);  // the door or CONF is then not there
      EXPECT_NE(r.out.find(" cannot be read: "), std::string::npos) << r.out;
    } else if (point.call.op == fake::Op::kCreateForWriting && point.call.name == "dosbox.log") {
      EXPECT_EQ(
          r.out.rfind("Error in ZDRBOX.CFG line 4  LOG cannot be opened: /board/dosbox.log (", 0),
          0u)
          << r.out;
    } else if (point.call.op == fake::Op::kMakeRunDirectory) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out,
                std::string("Cannot make a directory for DOSBox's settings (") +
                    std::strerror(point.injection.code == 101 ? ENOSPC : point.injection.code) +
                    ")\n");
    } else if (WritesTheSettings(system.calls, point.nth)) {
      // Writing the settings is a refusal of the run like any other.
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out.rfind("Cannot write " + kSettingsFile + " (", 0), 0u) << r.out;
      EXPECT_EQ(system.emulator.runs.size(), 0u);
    } else if (point.call.op == fake::Op::kRunEmulator) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out,
                std::string("Unable to execute dosbox (") +
                    std::strerror(point.injection.code == 101 ? ENOSPC : point.injection.code) +
                    ")\n");
      EXPECT_FALSE(RunDirectoryLeft(system));
    } else {
      EXPECT_EQ(r.status, point.injection.code) << r.out;
      EXPECT_EQ(safety::RuntimeErrorCode(r.out), point.injection.code) << r.out;
    }
  });
  std::cout << "[ covered  ] " << points << " failure points of zdrbox\n";
  EXPECT_GT(points, 0);
}

}  // namespace
