// zdrbox run in process on the fake half: what it gives DOSBox, how it
// refuses, and what it leaves when any call of the seam fails or the
// program stops there.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "tests/safety/failure_points.h"
#include "zdrbox/zdrbox.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string kDrivesFile = "/board/zdrbox-4242-drives.conf";
const std::string kStartFile = "/board/zdrbox-4242-start.conf";

// A board directory with the door beside it, its own DOSBox settings and a
// log for DOSBox's output.
void PutBoard(fake::System& system, const std::string& config) {
  system.disk.Put("zdrbox.cfg", config);
  system.disk.MakeDirectory("doors");
  system.disk.Put("doors/lord.exe", "MZ");
  system.disk.Put("doors/legendary.exe", "MZ");
  system.disk.Put("DOSBOX.CONF", "[serial]\r\nserial1=nullmodem\r\n");
}

const std::string kConfig =
    "; the door of node 1\r\n"
    "DOOR=doors/LORD.EXE\r\n"
    "CONF=dosbox.conf\r\n"
    "LOG=dosbox.log\r\n";

std::string Drives(const std::string& board, const std::string& door) {
  return "[sdl]\r\npriority=normal,normal\r\nwaitonerror=false\r\n[autoexec]\r\n"
         "mount c \"" +
         board + "\"\r\nmount d \"" + door + "\"\r\n";
}

std::string Start(const std::string& line) {
  return "[autoexec]\r\nc:\r\n" + line + "\r\nexit\r\n";
}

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
  // The sysop's CONF between zdrbox's two, so that its settings win and
  // its [autoexec] lines run after the mounts and before the door.
  EXPECT_EQ(run.arguments, (std::vector<std::string>{"-noconsole", "-conf", kDrivesFile, "-conf",
                                                     "/board/DOSBOX.CONF", "-conf", kStartFile}));
  EXPECT_EQ(run.files, (Files{{kDrivesFile, Drives("/board", "/board/doors")},
                              {"/board/DOSBOX.CONF", "[serial]\r\nserial1=nullmodem\r\n"},
                              {kStartFile, Start("D:\\LORD.EXE MAIN.DAT -N")}}));
  // Its output went to LOG; the generated files are gone; nothing logged.
  Files files = system.disk.Files();
  EXPECT_EQ(files["dosbox.log"], "DOSBox says hello\n");
  EXPECT_EQ(files.count("zdrbox-4242-drives.conf") + files.count("zdrbox-4242-start.conf"), 0u);
  EXPECT_EQ(files.count("zdr.err"), 0u);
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
    EXPECT_EQ(run.program, "bin/dosbox-x");  // in the board directory, never on PATH
    EXPECT_FALSE(run.search);
    EXPECT_TRUE(run.window);
    EXPECT_FALSE(run.output);  // no LOG: the null device
    EXPECT_EQ(run.arguments,
              (std::vector<std::string>{"-noconsole", "-conf", kDrivesFile, "-conf", kStartFile}));
    EXPECT_EQ(run.files.at(kStartFile), Start(c.start));
  }
}

TEST(ZdrboxOnTheFake, MountsWhatDosboxCanReadAndDoublesEveryPercent) {
  struct Case {
    std::string board;
    std::string door;  // DOOR=
    std::string drives;
    std::string start;
  };
  const Case cases[] = {
      {"/srv/bbs/node 1", "test door/door.com",
       Drives("/srv/bbs/node 1", "/srv/bbs/node 1/test door"), "D:\\DOOR.COM"},
      {"/srv/50%bbs", "doors/lord.exe", Drives("/srv/50%%bbs", "/srv/50%%bbs/doors"),
       "D:\\LORD.EXE"},
      {"/srv/bbs", "lord.exe", Drives("/srv/bbs", "/srv/bbs"), "D:\\LORD.EXE"},
      {"/srv/bbs", "doors/it%s.exe", Drives("/srv/bbs", "/srv/bbs/doors"), "D:\\IT%%S.EXE"},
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
    EXPECT_EQ(system.emulator.runs[0].files[c.board + "/zdrbox-4242-drives.conf"], c.drives);
    EXPECT_EQ(system.emulator.runs[0].files[c.board + "/zdrbox-4242-start.conf"], Start(c.start));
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

const Refusal kRefusals[] = {
    {"no configuration", std::nullopt, {"MAIN.DAT"}, "ZDRBOX.CFG not found"},
    {"no DOOR", "; nothing\r\nLOG=x.log\r\n", {}, "No DOOR in ZDRBOX.CFG"},
    {"an unknown key",
     "DOOR=doors/lord.exe\nDOSBOX=x\n",
     {},
     "Error in ZDRBOX.CFG line 2  Unknown key \"DOSBOX\""},
    {"a line without =",
     "DOOR doors/lord.exe\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  Line without \"=\""},
    {"a word DOS cannot take",
     kConfig,
     {"HOLIDAY2024.DAT"},
     "Not a DOS name or option: \"HOLIDAY2024.DAT\""},
    {"a redirection", kConfig, {"A>B"}, "Not a DOS name or option: \"A>B\""},
    {"a missing door", "DOOR=doors/gone.exe\r\n", {}, "Error in ZDRBOX.CFG line 1  DOOR not found"},
    {"a door that is a directory",
     "DOOR=doors\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR not found"},
    {"a long door name",
     "DOOR=doors/legendary.exe\r\n",
     {},
     "Error in ZDRBOX.CFG line 1  DOOR is not an 8.3 DOS name"},
    {"a missing CONF",
     "DOOR=doors/lord.exe\r\nCONF=none.conf\r\n",
     {},
     "Error in ZDRBOX.CFG line 2  CONF not found"},
    {"a LOG in a missing directory",
     "DOOR=doors/lord.exe\r\nLOG=logs/dosbox.log\r\n",
     {},
     "Error in ZDRBOX.CFG line 2  LOG cannot be opened"},
    {"a quote in the board directory",
     kConfig,
     {},
     "DOSBox cannot mount the board directory",
     "/srv/\"bbs\""},
    {"a line end in the board directory",
     kConfig,
     {},
     "DOSBox cannot mount the board directory",
     "/srv/b\nbs"},
    {"a board directory too long for the command",
     kConfig,
     {},
     "DOSBox cannot mount the board directory",
     "/" + std::string(250, 'b')},
    {"an emulator that cannot start",
     kConfig,
     {"MAIN.DAT"},
     "Unable to execute dosbox",
     "/board",
     false},
    {"a named emulator that cannot start",
     "DOOR=doors/lord.exe\r\nEMULATOR=/opt/dosbox\r\n",
     {},
     "Unable to execute /opt/dosbox",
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
    system.directory = c.board;
    system.emulator.starts = c.emulator_starts;
    fake::Outcome r = fake::Run(zdrbox::ZdrboxMain, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message + "\n");
    Files files = system.disk.Files();
    // The log of the board, found in any letter case, as ZDRPICK logs.
    EXPECT_EQ(files["ZDR.ERR"], "old line\r\n07-MAR-1991  " + c.message + "\r\n");
    EXPECT_EQ(files.count("zdrbox-4242-drives.conf") + files.count("zdrbox-4242-start.conf"), 0u);
    if (c.emulator_starts) {
      EXPECT_EQ(system.emulator.runs.size(), 0u);
    }
  }
}

// ---- Failure points --------------------------------------------------------------

TEST(ZdrboxFailurePoints, EveryFailureIsReportedByItsCodeAndNothingStartsAfterIt) {
  safety::Scenario scenario{"a door start with CONF and LOG",
                            [](fake::System& system) {
                              PutBoard(system, kConfig);
                              system.disk.Put("zdr.err", "old line\r\n");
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
      EXPECT_EQ(r.out, "ZDRBOX.CFG not found\n");
    } else if (point.call.op == fake::Op::kOpenForReading) {
      EXPECT_EQ(r.status, 1);  // the door or CONF is then not there
      EXPECT_NE(r.out.find("not found\n"), std::string::npos) << r.out;
    } else if (point.call.op == fake::Op::kOpenForAppending && point.call.name == "dosbox.log") {
      EXPECT_EQ(r.out, "Error in ZDRBOX.CFG line 4  LOG cannot be opened\n");
    } else if (point.call.op == fake::Op::kRunEmulator) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "Unable to execute dosbox\n");
      EXPECT_EQ(files.count("zdrbox-4242-drives.conf") + files.count("zdrbox-4242-start.conf"), 0u);
    } else {
      EXPECT_EQ(r.status, point.injection.code) << r.out;
      EXPECT_EQ(safety::RuntimeErrorCode(r.out), point.injection.code) << r.out;
    }
  });
  std::cout << "[ covered  ] " << points << " failure points of zdrbox\n";
  EXPECT_GT(points, 0);
}

}  // namespace
