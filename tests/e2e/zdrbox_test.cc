// zdrbox with the real parts: ZDRPICK starts zdrbox as the board's ZDR.EXE,
// zdrbox starts Debian's DOSBox, and DOSBox runs a DOS test door (the .COM
// program of tests/dos) that writes DOOR.OUT in its current directory:
//   TAIL=[<its command tail, closing CR included>]
//   DIR=<its current drive and directory>
//   OPEN=YES or OPEN=NO: whether its first word opens as a file
// and then waits while WAIT.FLG is in that directory. Under Wine, ZDRBOX.EXE
// starts a stand-in emulator instead (tests/windows/emulator.cc), which
// records its command line.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/e2e/zdrbox_parts.h"

namespace e2e {
namespace {

using Files = std::map<std::string, std::string>;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The door's name as seen from the board directory.
std::string DoorFromBoard(const Layout& layout) {
  std::string up;
  for (char c : layout.board)
    if (c == '/') up += "../";
  return "../" + up + layout.door + "/DOOR.COM";
}

Tree Board(const Layout& layout, const std::string& config_tail = "",
           const std::string& list = "main.dat:1\r\n") {
  const std::string b = layout.board + "/";
  return {{b + "ZDR.EXE", CopyOfProgram(kZdrbox)},
          {b + "zdrbox.cfg", "; node 1\nDOOR = " + DoorFromBoard(layout) + "\n" + config_tail},
          {b + "zdrpick.lst", list},
          {b + "main.dat", "the data\r\n"},
          {layout.door + "/DOOR.COM", TestDoor()}};
}

#define SKIP_UNDER_WINE() \
  if (Target().wine) GTEST_SKIP() << "the real DOSBox runs only on POSIX; Wine has a stand-in"

TEST(ZdrboxWithDosbox, ZdrpickStartsTheDoorInTheBoardDirectoryWithItsCommandLine) {
  SKIP_UNDER_WINE();
  struct Case {
    const char* what;
    Layout layout;
    std::vector<std::string> args;
    std::string tail;
  };
  const Case cases[] = {
      {"normal", kPlain, {}, " MAIN.DAT"},
      {"NO BBS mode", kPlain, {"-n"}, " MAIN.DAT -N"},
      {"blanks in the board's and the door's directories", kBlanks, {"-n"}, " MAIN.DAT -N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    Result r = box.Run(kZdrpick, InSandbox(box, {.args = c.args,
                                                 .files = Board(c.layout, "LOG=dosbox.log\n"),
                                                 .timeout = kDosboxTimeout,
                                                 .directory = c.layout.board}));
    EXPECT_EQ(r.exit_code, 0);
    // DOSBox's banner and sound lines went to LOG, not to the caller.
    EXPECT_EQ(r.out, Executing(c.tail.substr(1)));
    EXPECT_EQ(r.err, "");
    const std::string b = c.layout.board + "/";
    EXPECT_EQ(r.files[b + "DOOR.OUT"], DoorOut(c.tail));  // MAIN.DAT opened in the board
    EXPECT_NE(r.files[b + "dosbox.log"].find("DOSBox version 0.74"), std::string::npos)
        << r.files[b + "dosbox.log"];
    EXPECT_EQ(r.files.count(b + "zdr.err"), 0u);
    EXPECT_EQ(Leftovers(r, c.layout.board), std::vector<std::string>{});
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
  }
}

TEST(ZdrboxWithDosbox, PercentInANameReachesTheDoorAsItIs) {
  SKIP_UNDER_WINE();
  Tree files = Board(kBlanks, "", "50%off.dat:1\r\n");
  files.insert_or_assign("bbs/node 1/50%OFF.DAT", File("half\r\n"));
  Sandbox box;
  Result r = box.Run(
      kZdrpick,
      InSandbox(box, {.files = files, .timeout = kDosboxTimeout, .directory = kBlanks.board}));
  EXPECT_EQ(r.out, Executing("50%OFF.DAT"));  // DOSBox's own output discarded without LOG
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.files["bbs/node 1/DOOR.OUT"], DoorOut(" 50%OFF.DAT"));
}

TEST(ZdrboxWithDosbox, EightNodesRunTheirDoorsAtOnce) {
  SKIP_UNDER_WINE();
  Sandbox box;
  std::vector<std::unique_ptr<Process>> nodes;
  auto start = steady_clock::now();
  for (int n = 1; n <= 8; ++n) {
    const Layout layout = {"node " + std::to_string(n), "doors/test"};
    Tree files = Board(layout);
    files.insert_or_assign(layout.board + "/WAIT.FLG",
                           File(""));  // each door waits until it is removed
    nodes.push_back(std::make_unique<Process>(box, kZdrpick,
                                              InSandbox(box, {.args = {"-n"},
                                                              .files = files,
                                                              .timeout = kDosboxTimeout,
                                                              .directory = layout.board})));
  }
  // Every door runs before any is let go: the nodes run side by side.
  for (int n = 1; n <= 8; ++n)
    ASSERT_TRUE(WaitForFile(box.PathOf("node " + std::to_string(n) + "/DOOR.OUT"), kDosboxTimeout))
        << "node " << n;
  for (int n = 1; n <= 8; ++n)
    unlink(box.PathOf("node " + std::to_string(n) + "/WAIT.FLG").c_str());
  Result r;
  for (int n = 1; n <= 8; ++n) {
    r = nodes[static_cast<std::size_t>(n - 1)]->Finish();
    const std::string board = "node " + std::to_string(n);
    EXPECT_EQ(r.exit_code, 0) << board;
    EXPECT_EQ(r.out, Executing("MAIN.DAT -N")) << board;
    EXPECT_EQ(r.files[board + "/DOOR.OUT"], DoorOut(" MAIN.DAT -N")) << board;
  }
  // Once all have ended, as the last one found the shared sandbox.
  for (int n = 1; n <= 8; ++n)
    EXPECT_EQ(Leftovers(r, "node " + std::to_string(n)), std::vector<std::string>{});
  std::printf("[ timing   ] eight nodes at once: %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count()));
}

TEST(ZdrboxWithDosbox, DosboxWritesNoConfigurationWhateverHomeIs) {
  SKIP_UNDER_WINE();
  struct stat st;
  if (stat("/.dosbox", &st) == 0) GTEST_SKIP() << "/.dosbox is there already";
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "HOME empty" : "HOME a directory of its own");
    Sandbox box;
    Tree files = Board(kPlain);
    files.insert_or_assign("home/.keep", File(""));
    Result r = box.Run(kZdrbox, {.args = {"MAIN.DAT"},
                                 .files = files,
                                 .env = {{"HOME", empty ? "" : box.PathOf("home")}},
                                 .timeout = kDosboxTimeout,
                                 .directory = kPlain.board});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files["board/DOOR.OUT"], DoorOut(" MAIN.DAT"));
    EXPECT_NE(stat("/.dosbox", &st), 0) << "DOSBox wrote at the root of the file system";
    EXPECT_EQ(r.directories.count("home/.dosbox"), 0u);
  }
}

// The nice value of a process, from /proc.
int NiceOf(pid_t pid) {
  std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -100;
  long fields[17] = {};
  char state = 0;
  const char* p = stat.c_str() + close + 2;
  if (std::sscanf(p, "%c", &state) != 1) return -100;
  p += 2;
  for (long& field : fields) {
    char* end = nullptr;
    field = std::strtol(p, &end, 10);
    p = end;
  }
  return static_cast<int>(fields[15]);  // the 19th field of the line
}

TEST(ZdrboxWithDosbox, ZdrpickKeepsItsNiceValueWhileTheDoorRunsAsRoot) {
  SKIP_UNDER_WINE();
  if (geteuid() != 0) GTEST_SKIP() << "only as root does DOSBox change priorities";
  if (access("/usr/bin/nice", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/nice";
  Sandbox box;
  Tree files = Board(kPlain);
  files.insert_or_assign("board/WAIT.FLG", File(""));
  // nice starts ZDRPICK in its own place, with its process number.
  Process p(box, "/usr/bin/nice",
            {.args = {"-n", "5", kZdrpick},
             .files = files,
             .timeout = kDosboxTimeout,
             .directory = kPlain.board});
  ASSERT_TRUE(WaitForFile(box.PathOf("board/DOOR.OUT"), kDosboxTimeout));
  // DOSBox sets its priority as it starts, before the door runs.
  EXPECT_EQ(NiceOf(p.pid()), 5);
  unlink(box.PathOf("board/WAIT.FLG").c_str());
  Result r = p.Finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.files["board/DOOR.OUT"], DoorOut(" MAIN.DAT"));
}

// ---- What DOSBox can take ------------------------------------------------------------

TEST(ZdrboxWithDosbox, BoardDirectoryOfTheMostBytesDosboxMountsRunsAndOneMoreIsRefused) {
  SKIP_UNDER_WINE();
  // DOSBox 0.74 keeps "local directory " and the directory with its closing
  // slash in 256 bytes: 238 bytes run the door, 239 abort DOSBox.
  for (std::size_t length : {238u, 239u}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    Sandbox box;
    const std::size_t pad = length - box.dir().size() - std::string("/board/").size();
    // The door in the board directory, whose name is not longer.
    const Layout layout = {"board/" + std::string(pad, 'n'), "board/" + std::string(pad, 'n')};
    ASSERT_EQ(box.PathOf(layout.board).size(), length);
    Tree files = Board(layout);
    files.insert_or_assign(layout.board + "/zdrbox.cfg", File("DOOR=DOOR.COM\n"));
    // No frozen clock: DOSBox's own time would stand still with it.
    Result r = box.Run(kZdrbox, InSandbox(box, {.args = {"MAIN.DAT"},
                                                .files = files,
                                                .timeout = kDosboxTimeout,
                                                .directory = layout.board}));
    if (length == 238) {
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_EQ(r.files[layout.board + "/DOOR.OUT"], DoorOut(" MAIN.DAT"));
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out.rfind("DOSBox cannot mount the board directory (longer than 238 bytes): ", 0),
                0u)
          << r.out;
    }
  }
}

// ---- A window ------------------------------------------------------------------------

// Whether an X server takes a client on the socket: the protocol's
// setup request (no authorisation), answered with "success".
bool XServerAnswers(const sockaddr_un& address, socklen_t length) {
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  timeval wait = {3, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  unsigned char answer = 0;
  bool ok = connect(s, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            write(s, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup) &&
            read(s, &answer, 1) == 1 && answer == 1;
  close(s);
  return ok;
}

// Whether display :number takes clients both ways Xlib (and so DOSBox's
// SDL) tries: the abstract socket first, then the file.
bool DisplayTakesClients(const std::string& number) {
  std::string path = "/tmp/.X11-unix/X" + number;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, path.data(), path.size());  // abstract: a NUL first
  socklen_t abstract = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  if (!XServerAnswers(address, abstract)) return false;
  std::memset(address.sun_path, 0, sizeof address.sun_path);
  std::memcpy(address.sun_path, path.data(), path.size());
  return XServerAnswers(address, sizeof address);
}

// An X server of its own, Debian's Xvfb, ended with the test. Other
// sessions on a shared machine start X servers of their own at any moment,
// on the low display numbers, and under load an Xvfb may end soon after it
// has said it listens (its keyboard not set up): so it is started on a
// display number far from the usual ones, and used only once it takes a
// client the way DOSBox will connect; otherwise on another number.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
      std::string number = std::to_string(200 + (static_cast<unsigned>(getpid()) * 131u +
                                                 static_cast<unsigned>(attempt) * 977u +
                                                 static_cast<unsigned>(time(nullptr))) %
                                                    30000u);
      if (Start(number) && DisplayTakesClients(number) && Running()) name_ = ":" + number;
      if (name_.empty()) Stop();
    }
  }
  ~VirtualDisplay() { Stop(); }
  const std::string& name() const { return name_; }  // empty: none
  bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  // Starts Xvfb on the display; true once it says it listens.
  bool Start(const std::string& number) {
    int report[2];
    if (pipe(report) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      std::string fd = std::to_string(report[1]);
      std::string display = ":" + number;
      execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
            "640x480x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(report[1]);
    // Xvfb writes its display's number and a line end once it is listening;
    // nothing, when it cannot have the number.
    std::string said;
    char c = 0;
    while (read(report[0], &c, 1) == 1 && c != '\n') said += c;
    close(report[0]);
    return said == number && c == '\n';
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string name_;
};

TEST(ZdrboxWithDosbox, WindowOpensOnADisplayAndADisplayThatDoesNotAnswerIsRefused) {
  SKIP_UNDER_WINE();
  auto run = [](const std::string& display) {
    Sandbox box;
    return box.Run(kZdrbox, InSandbox(box, {.args = {"MAIN.DAT"},
                                            .files = Board(kPlain, "WINDOW=YES\nLOG=dosbox.log\n"),
                                            .env = {{"DISPLAY", display}},
                                            .timeout = kDosboxTimeout,
                                            .directory = kPlain.board}));
  };
  // On this shared machine, where other programs start X servers of their
  // own at any moment, DOSBox now and then cannot open the display that
  // answered zdrbox's look a moment before ("Couldn't open X11 display",
  // then status 0 and no door; never seen in a run of its own): such a run
  // is tried on a fresh display, twice at most, and says so.
  Result r;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb here (Debian's xvfb)";
    r = run(display.name());
    if (r.exit_code != 0 || !r.files["board/DOOR.OUT"].empty()) break;
    if (r.files["board/dosbox.log"].find("Couldn't open X11 display") == std::string::npos) break;
    std::printf("[ retry    ] DOSBox could not open %s\n", display.name().c_str());
  }
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.files["board/DOOR.OUT"], DoorOut(" MAIN.DAT"))  // DOSBox in its window
      << r.files["board/dosbox.log"];
  EXPECT_LT(r.files["board/dosbox.log"].size(), 4096u);  // no drawing in the terminal

  Result refused = run(":4711");  // no server: refused at once
  EXPECT_FALSE(refused.timed_out);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out,
            "Error in ZDRBOX.CFG line 3  WINDOW=YES, but no display answers (DISPLAY, "
            "WAYLAND_DISPLAY)\n");
}

// ---- The sysop's own checks ----------------------------------------------------------

TEST(ZdrboxWithDosbox, HelpAndVersionPrintAndMakeNothing) {
  SKIP_UNDER_WINE();
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    Sandbox box;  // no zdrbox.cfg at all
    Result r = box.Run(kZdrbox, InSandbox(box, {.args = {option}}));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("zdrbox"), std::string::npos) << r.out;
    EXPECT_EQ(r.files, (std::map<std::string, std::string>{}));  // no zdr.err
  }
}

TEST(ZdrboxWithDosbox, CheckFindsEveryFaultOfTheBoardAndStartsNothing) {
  SKIP_UNDER_WINE();
  Sandbox box;
  Tree files = Board(kPlain, "CONF=dosbox.conf\nLOG=dosbox.log\n",
                     "main.dat:1\r\nholiday2024.dat:5\r\nA\x01"
                     "B.DAT:1\r\nno colon\r\n");
  files.insert_or_assign("board/dosbox.conf",
                         File("[autoexec]\r\n" + std::string(252, 'x') + "\r\n"));
  Result r = box.Run(kZdrbox, InSandbox(box, {.args = {"--check"},
                                              .files = files,
                                              .frozen_clock = kFrozenTime,
                                              .directory = kPlain.board}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "Error in dosbox.conf line 2  Line too long\n"
            "Error in ZDRPICK.LST line 2  Not a DOS name: \"HOLIDAY2024.DAT\"\n"
            "Error in ZDRPICK.LST line 3  Not a DOS name: \"A^AB.DAT\"\n"
            "Error in ZDRPICK.LST line 4  \"no colon\"\n");
  // Nothing made: no LOG, no zdr.err, no DOSBox.
  EXPECT_EQ(r.files.count("board/dosbox.log") + r.files.count("board/zdr.err"), 0u);
  EXPECT_EQ(r.left_running, std::vector<std::string>{});
  EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});

  Result good = box.Run(
      kZdrbox,
      InSandbox(box, {.args = {"--check"}, .files = Board(kPlain), .directory = kPlain.board}));
  EXPECT_EQ(good.exit_code, 0);
  EXPECT_EQ(good.out, "No faults found.\n");
}

// ---- The start sequence --------------------------------------------------------------

TEST(ZdrboxWithDosbox, StartSequenceAlwaysEndsAndStartsTheDoorInTheRoot) {
  SKIP_UNDER_WINE();
  struct Case {
    const char* what;
    std::string config;  // after DOOR
    Tree extra;
  };
  const Case cases[] = {
      {"a batch file as the door",
       "",
       {{"doors/test/DOOR.BAT", File("@echo off\r\nD:\\DOOR.COM %1\r\n")}}},
      // A FOSSIL driver is loaded so, through a batch file of its own.
      {"a batch file in CONF's [autoexec]",
       "CONF=fossil.conf\n",
       {{"board/fossil.conf", File("[autoexec]\r\nD:\\FOSSIL.BAT\r\n")},
        {"doors/test/FOSSIL.BAT", File("@echo off\r\necho loaded> C:\\FOSSIL.OUT\r\n")}}},
      {"CONF's [autoexec] changing drive and directory",
       "CONF=fossil.conf\n",
       {{"board/fossil.conf", File("[autoexec]\r\ncd fossil\r\nd:\r\n")},
        {"board/FOSSIL/README", File("")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    Tree files = Board(kPlain, c.config);
    if (c.extra.count("doors/test/DOOR.BAT") != 0) {
      files.insert_or_assign("board/zdrbox.cfg", File("DOOR=../doors/test/DOOR.BAT\n"));
    }
    for (const auto& [name, file] : c.extra) files.insert_or_assign(name, file);
    Result r = box.Run(kZdrbox, InSandbox(box, {.args = {"MAIN.DAT"},
                                                .files = files,
                                                .timeout = kDosboxTimeout,
                                                .directory = kPlain.board}));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files["board/DOOR.OUT"], DoorOut(" MAIN.DAT"));  // in C:\, MAIN.DAT opened
    if (c.extra.count("doors/test/FOSSIL.BAT") != 0) {
      EXPECT_EQ(r.files["board/FOSSIL.OUT"], "loaded\r\n");
    }
    EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});
  }
}

// ---- No emulator outlives its run ----------------------------------------------------

// The process number in an entry of Process::OthersRunning(), "name (pid)".
pid_t PidOf(const std::string& entry) {
  std::size_t open = entry.rfind('(');
  return open == std::string::npos ? -1 : static_cast<pid_t>(std::atol(entry.c_str() + open + 1));
}

// A run of the plain layout whose door waits until the test removes
// board/WAIT.FLG.
Options HeldRun(const Sandbox& box, std::vector<std::string> args = {"MAIN.DAT"}) {
  Tree files = Board(kPlain);
  files.insert_or_assign("board/WAIT.FLG", File(""));
  return InSandbox(box, {.args = std::move(args),
                         .files = files,
                         .timeout = kDosboxTimeout,
                         .directory = kPlain.board});
}

TEST(ZdrboxWithDosbox, SignalsEndTheRunWithTheStatusOfASignalAndLeaveNothing) {
  SKIP_UNDER_WINE();
  for (int signal : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    Sandbox box;
    Process p(box, kZdrbox, HeldRun(box));
    ASSERT_TRUE(WaitForFile(box.PathOf("board/DOOR.OUT"), kDosboxTimeout));
    ASSERT_EQ(p.OthersRunning().size(), 1u);  // DOSBox, in a group of its own
    p.Signal(signal);
    EXPECT_TRUE(p.WaitForAllToEnd(std::chrono::seconds(2)));  // ended, not killed after 3 s
    Result r = p.Finish();
    EXPECT_EQ(r.exit_code, 128 + signal);  // not 0, as for a door that ran to its end
    EXPECT_EQ(r.left_running, std::vector<std::string>{});  // no DOSBox left behind
    EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});
  }
}

TEST(ZdrboxWithDosbox, DosboxEndsWithZdrboxKilledAloneOrWithItsGroup) {
  SKIP_UNDER_WINE();
  for (bool group : {false, true}) {
    SCOPED_TRACE(group ? "its process group killed" : "zdrbox alone killed");
    Sandbox box;
    Process p(box, kZdrbox, HeldRun(box));
    ASSERT_TRUE(WaitForFile(box.PathOf("board/DOOR.OUT"), kDosboxTimeout));
    ASSERT_EQ(p.OthersRunning().size(), 1u);
    // A BBS's last resort, or the OOM killer: nothing can be caught. (The
    // run's directory is then left to the system's cleaning of /tmp.)
    if (group)
      kill(-p.pid(), SIGKILL);  // the run leads its session and its group
    else
      p.Signal(SIGKILL);
    EXPECT_TRUE(p.WaitForAllToEnd(std::chrono::seconds(2))) << "DOSBox outlived zdrbox";
    Result r = p.Finish();
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
  }
}

TEST(ZdrboxWithDosbox, ZdrpickEndedAlonePassesTheSignalOnAndEndsByItOnceTheDoorHasEnded) {
  SKIP_UNDER_WINE();
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Sandbox box;
    Process p(box, kZdrpick, HeldRun(box, {}));
    ASSERT_TRUE(WaitForFile(box.PathOf("board/DOOR.OUT"), kDosboxTimeout));
    ASSERT_EQ(p.OthersRunning().size(), 2u);  // zdrbox, and DOSBox
    p.Signal(signal);                         // to ZDRPICK's process alone, as a BBS ends its child
    EXPECT_TRUE(p.WaitForAllToEnd(std::chrono::seconds(2)));
    Result r = p.Finish();
    EXPECT_EQ(r.signal, signal);
    EXPECT_EQ(r.out, Executing("MAIN.DAT"));
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
    EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});  // zdrbox ended as it should
  }
}

// A program started with a signal ignored, as `trap '' INT` or a BBS
// starts it: perl, which every Debian system has, ignores it and runs the
// program in its place.
Options WithIgnored(const std::string& signal, const std::string& program, Options options) {
  std::vector<std::string> args = {"-e", "$SIG{" + signal + "} = 'IGNORE'; exec @ARGV or exit 99",
                                   program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  options.args = args;
  return options;
}

TEST(ZdrboxWithDosbox, InterruptIgnoredAtTheStartStaysIgnoredByZdrboxAndDosbox) {
  SKIP_UNDER_WINE();
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::size_t others;  // what runs besides the program: zdrbox and DOSBox, or DOSBox
  };
  // A BBS that starts ZDRPICK with the break ignored has it ignored by the
  // door ZDRPICK starts, zdrbox, too.
  const Case cases[] = {
      {"zdrbox", kZdrbox, {"MAIN.DAT"}, 1},
      {"ZDRPICK, then zdrbox as its door", kZdrpick, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    Process p(box, "/usr/bin/perl", WithIgnored("INT", c.program, HeldRun(box, c.args)));
    ASSERT_TRUE(WaitForFile(box.PathOf("board/DOOR.OUT"), kDosboxTimeout));
    std::vector<std::string> others = p.OthersRunning();
    ASSERT_EQ(others.size(), c.others);
    p.Signal(SIGINT);
    for (const std::string& other : others) {
      kill(PidOf(other), SIGINT);
      kill(-PidOf(other), SIGINT);  // DOSBox's group, as a terminal would send it
    }
    EXPECT_FALSE(p.WaitForAllToEnd(milliseconds(1000))) << "a SIGINT ended the run";
    EXPECT_EQ(p.OthersRunning(), others);
    unlink(box.PathOf("board/WAIT.FLG").c_str());
    Result r = p.Finish();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files["board/DOOR.OUT"], DoorOut(" MAIN.DAT"));
    EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});
  }
}

TEST(ZdrboxWithDosbox, ChildSignalIgnoredAtTheStartStillGivesTheStatus) {
  SKIP_UNDER_WINE();
  struct Case {
    const char* what;
    std::string program;
    std::string config;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"zdrbox and DOSBox", kZdrbox, "", {"MAIN.DAT"}, 0},
      {"zdrbox and an emulator that ends with 7", kZdrbox, "EMULATOR=bin/emu\n", {"MAIN.DAT"}, 7},
      {"ZDRPICK, zdrbox and DOSBox", kZdrpick, "", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    Tree files = Board(kPlain, c.config);
    files.insert_or_assign("board/bin/emu", Executable("#!/bin/sh\nexit 7\n"));
    Result r = box.Run("/usr/bin/perl", WithIgnored("CHLD", c.program,
                                                    InSandbox(box, {.args = c.args,
                                                                    .files = files,
                                                                    .timeout = kDosboxTimeout,
                                                                    .directory = kPlain.board})));
    EXPECT_EQ(r.exit_code, c.status);
    if (c.config.empty()) {
      EXPECT_EQ(r.files["board/DOOR.OUT"], DoorOut(" MAIN.DAT"));
    }
    EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});
  }
}

TEST(ZdrboxWithDosbox, TerminationAtAnyEarlyMomentLeavesNothingAndNoDosbox) {
  SKIP_UNDER_WINE();
  // SIGTERM from the program's first moments to DOSBox's start: before the
  // run has files of its own it ends by the signal; after, it removes them
  // and ends with 143, and DOSBox, if it was started, with it.
  constexpr int kRuns = 48, kAtOnce = 8;
  int by_signal = 0, by_status = 0;
  for (int first = 0; first < kRuns; first += kAtOnce) {
    std::vector<std::unique_ptr<Sandbox>> boxes;
    std::vector<std::unique_ptr<Process>> runs;
    for (int i = first; i < first + kAtOnce; ++i) {
      boxes.push_back(std::make_unique<Sandbox>());
      Sandbox& box = *boxes.back();
      Tree files = Board(kPlain, "CONF=dosbox.conf\n");
      files.insert_or_assign("board/dosbox.conf", File("[autoexec]\r\nrem the sysop's\r\n"));
      runs.push_back(std::make_unique<Process>(box, kZdrbox,
                                               InSandbox(box, {.args = {"MAIN.DAT"},
                                                               .files = files,
                                                               .timeout = kDosboxTimeout,
                                                               .directory = kPlain.board})));
      std::this_thread::sleep_for(std::chrono::microseconds(600 * (i % 32)));
      runs.back()->Signal(SIGTERM);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(first + static_cast<int>(i)));
      EXPECT_TRUE(runs[i]->WaitForAllToEnd(std::chrono::seconds(5)));
      Result r = runs[i]->Finish();
      EXPECT_TRUE(r.signal == SIGTERM || r.exit_code == 128 + SIGTERM)
          << r.exit_code << " " << r.signal << " " << r.out;
      (r.signal == SIGTERM ? by_signal : by_status) += 1;
      EXPECT_EQ(r.left_running, std::vector<std::string>{});
      EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});
    }
  }
  std::printf("[ spread   ] %d runs ended by the signal itself, %d after removing their files\n",
              by_signal, by_status);
}

TEST(ZdrboxWithDosbox, NodesInPidNamespacesOfTheirOwnKeepTheirFilesApart) {
  SKIP_UNDER_WINE();
  // Two containers' nodes on one board directory: each zdrbox is process 1
  // of its own namespace.
  if (std::system("unshare -pf true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "unshare -pf is refused here (it needs root or user namespaces)";
  Sandbox box;
  Tree files = Board(kPlain);
  files.insert_or_assign("board/WAIT.FLG", File(""));
  box.Put(files);
  const std::vector<std::string> words = {"ONE.DAT", "TWO.DAT"};
  std::vector<std::unique_ptr<Process>> nodes;
  for (const std::string& word : words)
    nodes.push_back(std::make_unique<Process>(box, "/usr/bin/unshare",
                                              InSandbox(box, {.args = {"-pf", kZdrbox, word},
                                                              .timeout = kDosboxTimeout,
                                                              .directory = kPlain.board})));
  // Both DOSBoxes run (unshare, zdrbox and DOSBox), each with its own file.
  auto until = steady_clock::now() + kDosboxTimeout;
  while ((nodes[0]->OthersRunning().size() < 2 || nodes[1]->OthersRunning().size() < 2) &&
         steady_clock::now() < until)
    std::this_thread::sleep_for(milliseconds(20));
  ASSERT_TRUE(WaitForFile(box.PathOf("board/DOOR.OUT"), kDosboxTimeout));
  std::vector<std::string> starts;
  DIR* tmp = opendir(box.PathOf(kTmp).c_str());
  ASSERT_NE(tmp, nullptr);
  while (struct dirent* entry = readdir(tmp)) {
    std::string name = entry->d_name;
    if (name.rfind("zdrbox-", 0) != 0) continue;
    struct stat st;
    ASSERT_EQ(stat(box.PathOf(std::string(kTmp) + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << name;  // only this run's user writes there
    std::string conf = ReadBytes(box.PathOf(std::string(kTmp) + "/" + name + "/dosbox.conf"));
    std::size_t at = conf.find("D:\\DOOR.COM ");
    starts.push_back(at == std::string::npos ? conf : conf.substr(at, conf.find('\r', at) - at));
  }
  closedir(tmp);
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<std::string>{"D:\\DOOR.COM ONE.DAT", "D:\\DOOR.COM TWO.DAT"}));
  unlink(box.PathOf("board/WAIT.FLG").c_str());
  Result r;
  for (auto& node : nodes) {
    r = node->Finish();
    EXPECT_EQ(r.exit_code, 0);
  }
  EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});
}

TEST(ZdrboxWithDosbox, CallerHangingUpOnZdrpickEndsDosboxToo) {
  SKIP_UNDER_WINE();
  Sandbox box;
  Tree files = Board(kPlain);
  files.insert_or_assign("board/WAIT.FLG", File(""));
  Process p(box, kZdrpick,
            InSandbox(box, {.files = files,
                            .terminal = Terminal::kPty,
                            .timeout = kDosboxTimeout,
                            .directory = kPlain.board}));
  ASSERT_TRUE(WaitForFile(box.PathOf("board/DOOR.OUT"), kDosboxTimeout));
  ASSERT_EQ(p.OthersRunning().size(), 2u);  // zdrbox, and DOSBox in a group of its own
  p.CloseTerminal();  // the terminal's foreground group, ZDRPICK and zdrbox, gets SIGHUP
  EXPECT_TRUE(p.WaitForAllToEnd(std::chrono::seconds(2)));  // ended, not killed after 3 s
  Result r = p.Finish();
  EXPECT_EQ(r.signal, SIGHUP);
  EXPECT_EQ(r.left_running, std::vector<std::string>{});
  EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});
}

// A message with the board directory of the sandbox as BOARD.
std::string WithBoard(std::string message, const Sandbox& box, const std::string& board) {
  const std::string path = box.PathOf(board);
  for (std::size_t at; (at = message.find(path)) != std::string::npos;)
    message.replace(at, path.size(), "BOARD");
  return message;
}

TEST(ZdrboxWithDosbox, EmulatorThatCannotStartIsReportedWithWhatToDoAndLogged) {
  SKIP_UNDER_WINE();
  struct Case {
    std::string config;
    std::optional<File> emulator;
    std::map<std::string, std::string> env;
    std::string message;
  };
  const Case cases[] = {
      {"EMULATOR=bin/dosbox\n",
       std::nullopt,
       {},
       "Unable to execute bin/dosbox: BOARD/bin/dosbox (No such file or directory)"},
      {"EMULATOR=bin/dosbox\n",
       File("not a program", 0644),
       {},
       "Unable to execute bin/dosbox: BOARD/bin/dosbox (Permission denied)"},
      {"",
       std::nullopt,
       {{"PATH", "/nonexistent"}},
       "Unable to execute dosbox: not found on PATH; install DOSBox or set EMULATOR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Sandbox box;
    Tree files = Board(kPlain, c.config);
    if (c.emulator) files.insert_or_assign("board/bin/dosbox", *c.emulator);
    Result r = box.Run(kZdrbox, InSandbox(box, {.args = {"MAIN.DAT"},
                                                .files = files,
                                                .frozen_clock = kFrozenTime,
                                                .env = c.env,
                                                .directory = kPlain.board}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(WithBoard(r.out, box, "board"), c.message + "\n");
    EXPECT_EQ(WithBoard(r.files["board/zdr.err"], box, "board"),
              "07-MAR-1991  " + c.message + "\r\n");
    EXPECT_EQ(r.files.count("board/DOOR.OUT"), 0u);
    EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});
  }
}

TEST(ZdrboxWithDosbox, WordDosCannotTakeIsRefusedAndNothingStarts) {
  SKIP_UNDER_WINE();
  Sandbox box;
  Result r = box.Run(kZdrpick, {.files = Board(kPlain, "", "holiday2024.dat:1\r\n"),
                                .frozen_clock = kFrozenTime,
                                .timeout = kDosboxTimeout,
                                .directory = kPlain.board});
  const std::string refusal = "Not a DOS name or option: \"HOLIDAY2024.DAT\"";
  EXPECT_EQ(r.out, Executing("HOLIDAY2024.DAT") + refusal + "\n");
  EXPECT_EQ(r.exit_code, 0);  // ZDRPICK never looks at the door's status
  EXPECT_EQ(r.files["board/zdr.err"], "07-MAR-1991  " + refusal + "\r\n");
  EXPECT_EQ(r.files.count("board/DOOR.OUT"), 0u);
  EXPECT_EQ(r.left_running, std::vector<std::string>{});
}

TEST(ZdrboxWithDosbox, FaultyConfigurationIsRefusedAndNothingStarts) {
  SKIP_UNDER_WINE();
  struct Case {
    std::optional<std::string> config;
    std::string message;
    std::string fifo = "";  // a FIFO of that name, which nobody writes
  };
  const Case cases[] = {
      {std::nullopt, "ZDRBOX.CFG not found"},
      {"DOOR=../doors/test/DOOR.COM\nDOSBOX=/usr/bin/dosbox\n",
       "Error in ZDRBOX.CFG line 2  Unknown key \"DOSBOX\""},
      {"# no door\r\nLOG=dosbox.log\r\n", "No DOOR in ZDRBOX.CFG"},
      {"DOOR=../doors/test/GONE.COM\n",
       "Error in ZDRBOX.CFG line 1  DOOR not found: BOARD/../doors/test/GONE.COM"},
      // Never waited on: FIFOs nobody writes to.
      {std::nullopt, "ZDRBOX.CFG cannot be read (not a regular file)", "ZDRBOX.CFG"},
      {"DOOR=../doors/test/DOOR.COM\nCONF=fifo.conf\n",
       "Error in ZDRBOX.CFG line 2  CONF cannot be read: BOARD/fifo.conf (not a regular file)",
       "fifo.conf"},
      {"DOOR=FIFO.COM\n",
       "Error in ZDRBOX.CFG line 1  DOOR cannot be read: BOARD/FIFO.COM (not a regular file)",
       "FIFO.COM"},
      {"DOOR=../doors/test/DOOR.COM\nWINDOW=YES\n",
       "Error in ZDRBOX.CFG line 2  WINDOW=YES, but no display answers (DISPLAY, WAYLAND_DISPLAY)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Sandbox box;
    Tree files = Board(kPlain);
    files.erase("board/zdrbox.cfg");
    if (c.config)
      files.insert_or_assign("board/ZDRBOX.CFG", File(*c.config));  // found in any letter case
    box.Put(files);
    if (!c.fifo.empty()) {
      ASSERT_EQ(mkfifo(box.PathOf("board/" + c.fifo).c_str(), 0644), 0);
    }
    Result r = box.Run(kZdrbox, InSandbox(box, {.args = {"MAIN.DAT"},
                                                .frozen_clock = kFrozenTime,
                                                .env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                                                .directory = kPlain.board}));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(WithBoard(r.out, box, "board"), c.message + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(WithBoard(r.files["board/zdr.err"], box, "board"),
              "07-MAR-1991  " + c.message + "\r\n");
    EXPECT_EQ(r.files.count("board/DOOR.OUT"), 0u);
    EXPECT_EQ(r.files.count("board/dosbox.log"), 0u);
    EXPECT_EQ(Leftovers(r, "board"), std::vector<std::string>{});
  }
}

TEST(ZdrboxWithDosbox, SettingsAndListAsWindowsEditorsSaveThemStartTheDoor) {
  SKIP_UNDER_WINE();
  // Notepad's byte-order mark at the start of zdrbox.cfg and of zdrpick.lst,
  // CR LF lines, and the door's name in quotation marks with blanks in it.
  const Layout layout = {"bbs/node 1", "doors/test door"};
  Sandbox box;
  Tree files = Board(layout, "", "\xEF\xBB\xBFmain.dat:1\r\n");
  files.insert_or_assign("bbs/node 1/zdrbox.cfg",
                         File("\xEF\xBB\xBF; node 1\r\nDOOR = \"" + DoorFromBoard(layout) +
                              "\"\r\nLOG = \"dosbox.log\"\r\n"));
  Result r = box.Run(
      kZdrpick,
      InSandbox(box, {.files = files, .timeout = kDosboxTimeout, .directory = layout.board}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Executing("MAIN.DAT"));
  EXPECT_EQ(r.files["bbs/node 1/DOOR.OUT"], DoorOut(" MAIN.DAT"));  // no mark before the name
  EXPECT_EQ(r.files.count("bbs/node 1/zdr.err"), 0u);
}

TEST(ZdrboxWithDosbox, LogHoldsTheLastRunsOutputOnly) {
  SKIP_UNDER_WINE();
  Sandbox box;
  Tree files = Board(kPlain, "LOG=dosbox.log\n");
  files.insert_or_assign("board/dosbox.log", File("an earlier run's lines\n"));
  Result r = box.Run(kZdrbox, InSandbox(box, {.args = {"MAIN.DAT"},
                                              .files = files,
                                              .timeout = kDosboxTimeout,
                                              .directory = kPlain.board}));
  EXPECT_EQ(r.exit_code, 0);
  const std::string log = r.files["board/dosbox.log"];
  EXPECT_EQ(log.find("an earlier run"), std::string::npos);
  EXPECT_NE(log.find("DOSBox version 0.74"), std::string::npos) << log;
}

// ---- ZDRBOX.EXE under Wine, with the stand-in emulator ------------------------------

#define ONLY_UNDER_WINE() \
  if (!Target().wine) GTEST_SKIP() << "the stand-in emulator is a Windows program"

// A directory of the sandbox as Windows programs under Wine see it.
std::string WindowsName(const std::string& path) {
  std::string name = "Z:" + path;
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

const std::string kWindowsBoard = "bbs/node 1";

Tree WindowsBoard(const std::string& config) {
  return {{kWindowsBoard + "/zdrbox.cfg",
           "EMULATOR=..\\..\\emulator dir\\EMULATOR.EXE\r\n"
           "DOOR=..\\..\\doors\\test door\\door.com\r\n" +
               config},
          {"emulator dir/EMULATOR.EXE", CopyOfProgram(ProgramPath("emulator"))},
          {"doors/test door/DOOR.COM", File("not run here")},
          {"dosbox conf/node 1.conf", File("[serial]\r\nserial1=nullmodem\r\n")}};
}

// The stand-in's record goes to the board directory, where the test reads
// it, rather than to its current directory, which zdrbox removes.
std::map<std::string, std::string> RecordInTheBoard(const Sandbox& box,
                                                    std::map<std::string, std::string> env = {}) {
  env.emplace("ZDR_EMULATOR_RECORD", WindowsName(box.PathOf(kWindowsBoard)));
  return env;
}

// The emulator's current directory, as the record has it.
std::string DirectoryIn(const std::string& record) {
  std::size_t at = record.find("\ndirectory: ");
  if (at == std::string::npos) return "?";
  at += 12;
  return record.substr(at, record.find('\n', at) - at);
}

TEST(ZdrboxUnderWine, GivesTheEmulatorACommandLineEverySplitterReadsAlike) {
  ONLY_UNDER_WINE();
  Sandbox box;
  Result r = box.Run(kZdrbox, {.args = {"MAIN.DAT", "-N"},
                               .files = WindowsBoard("CONF=..\\..\\dosbox conf\\NODE 1.CONF\r\n"
                                                     "LOG=dosbox.log\r\n"),
                               .env = RecordInTheBoard(box, {{"ZDR_EMULATOR_STATUS", "5"}}),
                               .directory = kWindowsBoard});
  EXPECT_EQ(r.exit_code, 5);  // the emulator's status
  EXPECT_EQ(r.out, "");
  const std::string record = r.files[kWindowsBoard + "/emulator.args"];
  const std::string root = WindowsName(box.dir());
  const std::string board = root + "\\bbs\\node 1";
  // One file, in a directory of the run's own, where the emulator runs and
  // finds it by its name alone, whatever characters the directory's holds.
  const std::string directory = DirectoryIn(record);
  EXPECT_NE(directory.find("\\zdrbox-"), std::string::npos) << record;
  EXPECT_EQ(directory.rfind(board, 0), std::string::npos) << "in the board directory: " << record;
  EXPECT_EQ(record,
            "line: \"" + root +
                "\\emulator dir\\EMULATOR.EXE\" -noconsole -conf dosbox.conf\n"
                "directory: " +
                directory +
                "\n"
                "show: 7\n"  // minimized, without the focus
                "conf dosbox.conf:\n"
                "[sdl]\r\npriority=normal,normal\r\nwaitonerror=false\r\n"
                "[serial]\r\nserial1=nullmodem\r\n"  // the sysop's CONF, read by zdrbox
                "[autoexec]\r\n"
                "mount c \"" +
                board + "\"\r\nmount d \"" + root +
                "\\doors\\test door\"\r\n"
                "c:\r\ncd \\\r\nD:\\DOOR.COM MAIN.DAT -N\r\nexit\r\n");
  EXPECT_EQ(r.files[kWindowsBoard + "/dosbox.log"], "emulator output\r\n");
  EXPECT_EQ(Leftovers(r, kWindowsBoard), std::vector<std::string>{});
  // The run's directory is gone: seen through the Wine prefix's drive C:.
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix != nullptr && directory.rfind("C:\\", 0) == 0) {
    std::string unix_name = std::string(prefix) + "/drive_c/" + directory.substr(3);
    for (char& c : unix_name)
      if (c == '\\') c = '/';
    struct stat st;
    EXPECT_NE(stat(unix_name.c_str(), &st), 0) << unix_name << " is left";
  }
}

TEST(ZdrboxUnderWine, WindowAllowedLeavesTheEmulatorToShowItself) {
  ONLY_UNDER_WINE();
  Sandbox box;
  Result r = box.Run(kZdrbox, {.files = WindowsBoard("WINDOW=YES\r\n"),
                               .env = RecordInTheBoard(box),
                               .directory = kWindowsBoard});
  EXPECT_EQ(r.exit_code, 0);
  const std::string record = r.files[kWindowsBoard + "/emulator.args"];
  EXPECT_NE(record.find("\nshow: as it likes\n"), std::string::npos) << record;
  EXPECT_NE(record.find("D:\\DOOR.COM\r\nexit\r\n"), std::string::npos) << record;
}

TEST(ZdrboxUnderWine, EmulatorEndsWithZdrboxAndAtABreak) {
  ONLY_UNDER_WINE();
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "zdrbox killed" : "Ctrl-C");
    Sandbox box;
    Process p(box, kZdrbox,
              {.files = WindowsBoard(""),
               .env = RecordInTheBoard(box, {{"ZDR_EMULATOR_WAIT", "1"}}),
               // Without a console only the job can end it when zdrbox is killed.
               .terminal = killed ? Terminal::kNone : Terminal::kPty,
               .directory = kWindowsBoard});
    ASSERT_TRUE(WaitForFile(box.PathOf(kWindowsBoard + "/emulator.ready"), milliseconds(60000)));
    ASSERT_FALSE(p.OthersRunning().empty());  // the emulator (and Wine's console host)
    if (killed) {
      p.Signal(SIGKILL);  // the job's last handle closes with the process
    } else {
      p.SendKeys("\x03");
    }
    EXPECT_TRUE(p.WaitForAllToEnd(std::chrono::seconds(10)));
    Result r = p.Finish();
    if (!killed) {
      EXPECT_EQ(r.exit_code, 255);
    }
  }
}

}  // namespace
}  // namespace e2e
