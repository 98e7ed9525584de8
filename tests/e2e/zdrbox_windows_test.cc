// ZDRBOX.EXE with a real DOSBox for Windows under Wine: DOSBox 0.74-3 built
// from Debian's tarballs with mingw-w64 (tests/windows/dosbox.sh, which the
// CTest test wine.dosbox runs first) and the DOS test door of tests/dos,
// which writes DOOR.OUT in its current directory and waits while WAIT.FLG
// is there. Headless, with SDL's dummy video, but for one test that opens
// DOSBox's real window on an Xvfb display. Where DOSBox for Windows cannot
// be had, each test skips with the reason.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/e2e/zdrbox_parts.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// DOSBox for Windows as wine.dosbox left it: its path, or why it is not there.
struct WindowsDosbox {
  std::string path;
  std::string skip;
};

const WindowsDosbox& Dosbox() {
  static const WindowsDosbox dosbox = [] {
    WindowsDosbox d;
    std::ifstream in(ZDR_E2E_WINDOWS_DOSBOX_RESULT);
    std::string word, rest;
    if (!(in >> word) || !std::getline(in >> std::ws, rest)) {
      d.skip = "DOSBox for Windows is not built: run the CTest test wine.dosbox first";
    } else if (word == "dosbox" && access(rest.c_str(), R_OK) == 0) {
      d.path = rest;
    } else {
      d.skip = word == "dosbox" ? "no " + rest : rest;
    }
    return d;
  }();
  return dosbox;
}

#define NEEDS_WINDOWS_DOSBOX()                                                        \
  if (!Target().wine) GTEST_SKIP() << "DOSBox for Windows runs here only under Wine"; \
  if (!Dosbox().skip.empty()) GTEST_SKIP() << Dosbox().skip

// A path of this machine as Windows programs under Wine name it.
std::string OnDriveZ(const std::string& path) {
  std::string name = "Z:" + path;
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

// From the board directory up to the sandbox, in Windows' way.
std::string UpFrom(const std::string& board) {
  std::string up = "..\\";
  for (char c : board)
    if (c == '/') up += "..\\";
  return up;
}

// The board directory: ZDRBOX.EXE as ZDR.EXE, a zdrbox.cfg naming the
// DOSBox and the door, the list and its data file; the door's directory
// holds the test door.
Tree WindowsBoard(const Layout& layout, const std::string& config_tail = "") {
  std::string door = layout.door;
  for (char& c : door)
    if (c == '/') c = '\\';
  const std::string b = layout.board + "/";
  return {{b + "ZDR.EXE", CopyOfProgram(kZdrbox)},
          {b + "zdrbox.cfg", "EMULATOR=" + OnDriveZ(Dosbox().path) + "\r\nDOOR=" +
                                 UpFrom(layout.board) + door + "\\DOOR.COM\r\n" + config_tail},
          {b + "zdrpick.lst", "main.dat:1\r\n"},
          {b + "main.dat", "the data\r\n"},
          {layout.door + "/DOOR.COM", TestDoor()}};
}

// Headless: SDL draws nowhere.
const std::map<std::string, std::string> kHeadless = {{"SDL_VIDEODRIVER", "dummy"}};

// Runs a program to its end and waits until what it started has ended
// too: under Wine the Unix side of a Windows process can outlast its end
// by a moment.
Result RunToTheEnd(Sandbox& box, const std::string& program, const Options& options) {
  Process p(box, program, options);
  EXPECT_TRUE(p.WaitForAllToEnd(2 * kDosboxTimeout));
  return p.Finish();
}

// The files DOSBox for Windows writes in its current directory.
std::vector<std::string> DosboxFilesIn(const Result& r, const std::string& directory) {
  std::vector<std::string> found;
  for (const char* name : {"/stdout.txt", "/stderr.txt", "/dosbox.conf"})
    if (r.files.count(directory + name)) found.push_back(directory + name);
  return found;
}

TEST(ZdrboxWithDosboxForWindows, ZdrpickStartsTheDoorInTheBoardDirectoryWithItsCommandLine) {
  NEEDS_WINDOWS_DOSBOX();
  struct Case {
    const char* what;
    Layout layout;
    std::vector<std::string> args;
    std::string tail;
  };
  // Names are code-page 437 bytes: \x82 is é and \x8B is ï, both in the
  // ANSI code page Wine gives the tests (1252).
  const Case cases[] = {
      {"normal", kPlain, {}, " MAIN.DAT"},
      {"NO BBS mode", kPlain, {"-n"}, " MAIN.DAT -N"},
      {"blanks", kBlanks, {"-n"}, " MAIN.DAT -N"},
      {"'", {"bbs/o'neil's", "doors/it's"}, {}, " MAIN.DAT"},
      {"% and a variable's name", {"bbs/100% %PATH%", "doors/50%"}, {}, " MAIN.DAT"},
      {"&", {"bbs/r&d", "doors/b&b & co"}, {}, " MAIN.DAT"},
      {"^", {"bbs/up^", "doors/^hat"}, {}, " MAIN.DAT"},
      {"outside ASCII", {"bbs/caf\x82", "doors/na\x8Bve"}, {"-n"}, " MAIN.DAT -N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    Result r = RunToTheEnd(box, kZdrpick,
                           {.args = c.args,
                            .files = WindowsBoard(c.layout, "LOG=dosbox.log\r\n"),
                            .env = kHeadless,
                            .timeout = kDosboxTimeout,
                            .directory = c.layout.board});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, Executing(c.tail.substr(1)));  // DOSBox's own lines went to LOG
    EXPECT_EQ(r.err, "");
    const std::string b = c.layout.board + "/";
    EXPECT_EQ(r.files[b + "DOOR.OUT"], DoorOut(c.tail));  // MAIN.DAT opened in the board
    EXPECT_EQ(r.files[b + "dosbox.log"].rfind("DOSBox version 0.74-3\r\n", 0), 0u)
        << r.files[b + "dosbox.log"];
    EXPECT_EQ(r.files.count(b + "zdr.err"), 0u);
    EXPECT_EQ(DosboxFilesIn(r, c.layout.board), std::vector<std::string>{});
    EXPECT_EQ(Leftovers(r, c.layout.board), std::vector<std::string>{});
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
  }
}

TEST(ZdrboxWithDosboxForWindows, DosboxMessagesGoToLogAndNothingStaysInTheBoard) {
  NEEDS_WINDOWS_DOSBOX();
  // The sysop's CONF, which zdrbox reads into the file it gives DOSBox: its
  // [autoexec] runs after the mounts and before the door.
  const std::string conf =
      "[dos]\r\nkeyboardlayout=auto\r\n[autoexec]\r\necho conf ran>C:\\CONF.TXT\r\n";
  struct Case {
    const char* what;
    std::string conf;  // its name in the sandbox, code page 437
    std::string config;
  };
  const Case cases[] = {
      {"LOG and CONF", "dosbox conf/node 1.conf",
       "CONF=..\\..\\dosbox conf\\node 1.conf\r\nLOG=..\\logs\\node 1.log\r\n"},
      {"CONF without LOG", "dosbox conf/node 1.conf", "CONF=..\\..\\dosbox conf\\node 1.conf\r\n"},
      // \xE3 is pi, which the ANSI code page (1252) lacks.
      {"CONF's name outside the ANSI code page", "dosbox conf/\xE3 node.conf",
       "CONF=..\\..\\dosbox conf\\\xE3 node.conf\r\nLOG=..\\logs\\node 1.log\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool logged = c.config.find("LOG=") != std::string::npos;
    Tree files = WindowsBoard(kBlanks, c.config);
    files.insert_or_assign(c.conf, File(conf));
    files.insert_or_assign("bbs/logs/.keep", File(""));
    Sandbox box;
    Result r = RunToTheEnd(box, kZdrbox,
                           {.args = {"MAIN.DAT"},
                            .files = files,
                            .env = kHeadless,
                            .timeout = kDosboxTimeout,
                            .directory = kBlanks.board});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.files["bbs/node 1/DOOR.OUT"], DoorOut(" MAIN.DAT"));
    EXPECT_EQ(r.files["bbs/node 1/CONF.TXT"], "conf ran\r\n");
    EXPECT_EQ(DosboxFilesIn(r, kBlanks.board), std::vector<std::string>{});
    EXPECT_EQ(Leftovers(r, kBlanks.board), std::vector<std::string>{});
    if (logged) {
      // What DOSBox wrote into its stdout.txt, in its text mode's CR LF
      // lines, the one configuration file it read among it.
      const std::string log = r.files["bbs/logs/node 1.log"];
      EXPECT_EQ(log.rfind("DOSBox version 0.74-3\r\n", 0), 0u) << log;
      EXPECT_NE(log.find("\r\nCONFIG:Loading primary settings from config file dosbox.conf\r\n"),
                std::string::npos)
          << log;
    } else {
      EXPECT_EQ(r.files.count("bbs/logs/node 1.log"), 0u);
    }
  }
}

TEST(ZdrboxWithDosboxForWindows, DosboxEndsWithZdrbox) {
  NEEDS_WINDOWS_DOSBOX();
  enum class End { kKilled, kCtrlC, kConsoleClosed };
  struct Case {
    const char* what;
    End end;
  };
  const Case cases[] = {
      {"ZDRBOX.EXE killed", End::kKilled},
      {"Ctrl-C on its console", End::kCtrlC},
      {"its console closed", End::kConsoleClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    Tree files = WindowsBoard(kPlain);
    files.insert_or_assign("board/WAIT.FLG", File(""));  // the door would wait for ever
    Process p(box, kZdrbox,
              {.args = {"MAIN.DAT"},
               .files = files,
               .env = kHeadless,
               // Without a console only the job can end DOSBox when ZDRBOX.EXE is killed.
               .terminal = c.end == End::kKilled ? Terminal::kNone : Terminal::kPty,
               .timeout = kDosboxTimeout,
               .directory = kPlain.board});
    ASSERT_TRUE(WaitForFile(box.PathOf("board/DOOR.OUT"), 2 * kDosboxTimeout));
    ASSERT_FALSE(p.OthersRunning().empty());  // DOSBox (and Wine's own processes)
    if (c.end == End::kKilled) {
      p.Signal(SIGKILL);
    } else if (c.end == End::kCtrlC) {
      p.SendKeys("\x03");
    } else {
      p.CloseTerminal();
    }
    EXPECT_TRUE(p.WaitForAllToEnd(std::chrono::seconds(10)));
    Result r = p.Finish();
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
    EXPECT_EQ(r.files["board/DOOR.OUT"], DoorOut(" MAIN.DAT"));
    if (c.end == End::kCtrlC) {
      EXPECT_EQ(r.exit_code, 255);
    }
    if (c.end != End::kKilled) {
      // Caught: what the run made is gone.
      EXPECT_EQ(DosboxFilesIn(r, kPlain.board), std::vector<std::string>{});
      EXPECT_EQ(Leftovers(r, kPlain.board), std::vector<std::string>{});
    }
  }
}

TEST(ZdrboxWithDosboxForWindows, EightNodesRunTheirDoorsAtOnce) {
  NEEDS_WINDOWS_DOSBOX();
  Sandbox box;
  std::vector<std::unique_ptr<Process>> nodes;
  auto start = steady_clock::now();
  for (int n = 1; n <= 8; ++n) {
    const Layout layout = {"node " + std::to_string(n), "doors/test"};
    Tree files = WindowsBoard(layout, "LOG=dosbox.log\r\n");
    files.insert_or_assign(layout.board + "/WAIT.FLG", File(""));  // until it is removed
    nodes.push_back(std::make_unique<Process>(box, kZdrpick,
                                              Options{.args = {"-n"},
                                                      .files = files,
                                                      .env = kHeadless,
                                                      .timeout = kDosboxTimeout,
                                                      .directory = layout.board}));
  }
  // Every door runs before any is let go: the nodes run side by side.
  for (int n = 1; n <= 8; ++n)
    ASSERT_TRUE(
        WaitForFile(box.PathOf("node " + std::to_string(n) + "/DOOR.OUT"), 2 * kDosboxTimeout))
        << "node " << n;
  for (int n = 1; n <= 8; ++n)
    unlink(box.PathOf("node " + std::to_string(n) + "/WAIT.FLG").c_str());
  for (int n = 1; n <= 8; ++n) {
    Result r = nodes[static_cast<std::size_t>(n - 1)]->Finish();
    const std::string board = "node " + std::to_string(n);
    EXPECT_EQ(r.exit_code, 0) << board;
    EXPECT_EQ(r.out, Executing("MAIN.DAT -N")) << board;
    EXPECT_EQ(r.files[board + "/DOOR.OUT"], DoorOut(" MAIN.DAT -N")) << board;
    // Each node's DOSBox wrote its own messages, into its own LOG.
    EXPECT_EQ(r.files[board + "/dosbox.log"].rfind("DOSBox version 0.74-3\r\n", 0), 0u) << board;
    EXPECT_EQ(DosboxFilesIn(r, board), std::vector<std::string>{}) << board;
    EXPECT_EQ(Leftovers(r, board), std::vector<std::string>{}) << board;
  }
  std::printf("[ timing   ] eight nodes at once under Wine: %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count()));
}

TEST(ZdrboxUnderWine, RefusesABatchFileAsEmulatorAndADirectoryDosboxCannotReadNaming) {
  if (!Target().wine) GTEST_SKIP() << "these are refusals of ZDRBOX.EXE";
  struct Case {
    const char* what;
    Layout layout;
    std::string emulator;  // as zdrbox.cfg names it
    std::string message;   // ending in ": ", the line's start, the directory's name after it
  };
  const std::string batch = "EMULATOR is a batch file: name DOSBox's .EXE";
  // \xE3 is pi, which the ANSI code page (1252) lacks.
  const Case cases[] = {
      {".BAT", kPlain, "..\\emulator\\dosbox.bat", "Error in ZDRBOX.CFG line 1  " + batch},
      {".CMD", kPlain, "..\\emulator\\DOSBOX.Cmd", "Error in ZDRBOX.CFG line 1  " + batch},
      {"a dot after .BAT, which Windows drops", kPlain, "..\\emulator\\dosbox.bat.",
       "Error in ZDRBOX.CFG line 1  " + batch},
      {"a board directory outside the ANSI code page",
       {"bbs/\xE3", "doors/test"},
       "..\\..\\emulator\\dosbox.exe",
       "DOSBox cannot mount the board directory (a character the ANSI code page lacks): "},
      {"a door's directory outside the ANSI code page",
       {"board", "doors/\xE3"},
       "..\\emulator\\dosbox.exe",
       "DOSBox cannot mount the directory of DOOR (a character the ANSI code page lacks): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string door = UpFrom(c.layout.board) + c.layout.door + "\\DOOR.COM";
    for (char& ch : door)
      if (ch == '/') ch = '\\';
    const std::string b = c.layout.board + "/";
    // Were it run, CMD.EXE would run this batch file, and DOSBox the door.
    Tree files = {{b + "zdrbox.cfg", "EMULATOR=" + c.emulator + "\r\nDOOR=" + door + "\r\n"},
                  {"emulator/dosbox.bat", "echo ran>ran.txt\r\n"},
                  {"emulator/DOSBOX.CMD", "echo ran>ran.txt\r\n"},
                  {"emulator/dosbox.exe", CopyOfProgram(ProgramPath("emulator"))},
                  {c.layout.door + "/DOOR.COM", TestDoor()}};
    Sandbox box;
    Result r = RunToTheEnd(box, kZdrbox,
                           {.args = {"MAIN.DAT"}, .files = files, .directory = c.layout.board});
    EXPECT_EQ(r.exit_code, 1);
    const bool whole = c.message.back() != ' ';
    EXPECT_EQ(whole ? r.out : r.out.substr(0, c.message.size()),
              whole ? c.message + "\n" : c.message);
    EXPECT_EQ(r.out.back(), '\n');
    // Dated today: Wine's clock is not frozen.
    const std::string log = r.files[b + "zdr.err"];
    EXPECT_EQ(log.size() > 11 ? log.substr(11, c.message.size() + 2) : log, "  " + c.message);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_EQ(r.files.count(b + "ran.txt") + r.files.count("emulator/ran.txt"), 0u);
    EXPECT_EQ(r.files.count(b + "emulator.args"), 0u);
    EXPECT_EQ(r.files.count(b + "DOOR.OUT"), 0u);
  }
}

// ---- The real window, on the X display of .ci/with-wine (Xvfb) ---------------------

// The top-level windows now shown on the X display, as xwininfo lists
// them: "title": ("name" "class")  WxH+X+Y.
std::string ShownWindows() {
  std::string list;
  if (FILE* p = popen("xwininfo -root -children 2>/dev/null", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) list += line;
    pclose(p);
  }
  return list;
}

TEST(ZdrboxWithDosboxForWindows, WindowOpensOnTheDisplayAndEndsWithTheDoor) {
  NEEDS_WINDOWS_DOSBOX();
  // Wine's desktop keeps the display its server started with.
  const char* display = getenv("DISPLAY");
  if (display == nullptr || *display == 0)
    GTEST_SKIP() << "no X display: .ci/with-wine starts Xvfb where it is installed (Debian: xvfb)";
  if (access("/usr/bin/xwininfo", X_OK) != 0)
    GTEST_SKIP() << "xwininfo is not installed (Debian: x11-utils)";
  Sandbox box;
  Tree files = WindowsBoard(kBlanks, "WINDOW=YES\r\nLOG=dosbox.log\r\n");
  files.insert_or_assign("bbs/node 1/WAIT.FLG", File(""));
  Process p(box, kZdrpick,
            {.args = {"-n"},
             .files = files,
             // SDL's own video driver for Windows, in a window of Wine's.
             .env = {{"SDL_VIDEODRIVER", "windib"}},
             .timeout = kDosboxTimeout,
             .directory = kBlanks.board});
  ASSERT_TRUE(WaitForFile(box.PathOf("bbs/node 1/DOOR.OUT"), 2 * kDosboxTimeout));
  // DOSBox's window, titled with what it runs, at the size of a text screen.
  std::string shown;
  for (auto until = steady_clock::now() + std::chrono::seconds(10); steady_clock::now() < until;
       std::this_thread::sleep_for(milliseconds(100))) {
    shown = ShownWindows();
    if (shown.find("Program:     DOOR\"") != std::string::npos) break;
  }
  EXPECT_NE(shown.find("\"DOSBox 0.74-3, Cpu speed:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Program:     DOOR\": (\"dosbox.exe\" \"dosbox.exe\")  640x400"),
            std::string::npos)
      << shown;
  auto let_go = steady_clock::now();
  unlink(box.PathOf("bbs/node 1/WAIT.FLG").c_str());
  EXPECT_TRUE(p.WaitForAllToEnd(kDosboxTimeout));
  Result r = p.Finish();
  std::printf("[ timing   ] from the door's end to ZDRPICK's: %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<milliseconds>(steady_clock::now() - let_go).count()));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Executing("MAIN.DAT -N"));
  EXPECT_EQ(r.files["bbs/node 1/DOOR.OUT"], DoorOut(" MAIN.DAT -N"));
  EXPECT_EQ(r.left_running, std::vector<std::string>{});
  EXPECT_EQ(ShownWindows().find("DOSBox"), std::string::npos);  // the window went with it
}

}  // namespace
}  // namespace e2e
