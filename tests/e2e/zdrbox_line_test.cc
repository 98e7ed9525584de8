// zdrbox's caller line with the real parts, the test playing the BBS:
// ZDRPICK starts zdrbox as the board's ZDR.EXE, zdrbox starts Debian's
// DOSBox, and DOSBox runs the DOS test door in its caller mode (tests/dos),
// which records in CALLER.OUT what it saw of carrier:
//   DCD=1   carrier up as it started
//   KEY     the end key came, after which it says goodbye and ends
//   LOST    carrier went down while it waited
// The caller is a socket pair, two pipes or a pseudo-terminal on ZDRPICK's
// standard input and output, or a socket named in DOOR32.SYS.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kDosboxTimeout{30000};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the test door writes first: every byte value, then 64 lines.
std::string KnownBlock() {
  std::string block;
  for (int b = 0; b < 256; ++b) block += static_cast<char>(b);
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789\r\n";
  for (int line = 0; line < 64; ++line) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d ", line);
    block += "LINE " + std::string(number) + alphabet;
  }
  return block;
}

// What it writes last, after the end key.
const std::string kGoodbye =
    "BYE ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789\r\n";

// Every byte value but the end key Q, for the door to echo.
std::string AllButTheKey() {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    if (b != 'Q') bytes += static_cast<char>(b);
  return bytes;
}

const std::string kBoard = "bbs/node 1";
const std::string kTmp = "tmp";

// A board whose zdrbox.cfg has the lines given, the test door in its caller
// mode (the end key Q, the mode, COM1) and a list of one data file.
Tree LineBoard(const std::string& config, char mode = 'W', const std::string& board = kBoard) {
  const std::string b = board + "/";
  return {{b + "ZDR.EXE", CopyOfProgram(kZdrbox)},
          {b + "zdrbox.cfg", "DOOR=../../doors/test/DOOR.COM\nLOG=dosbox.log\n" + config},
          {b + "zdrpick.lst", "main.dat:1\r\n"},
          {b + "main.dat", "the data\r\n"},
          {b + "CALLER.FLG", std::string("Q") + mode + "1"},
          {"doors/test/DOOR.COM", File(ReadBytes(ZDR_E2E_TEST_DOOR))},
          {kTmp, Directory(01777)}};
}

// ZDRPICK's own lines, which a caller on its standard output sees first.
std::string ZdrpickSays() {
  return "ZANDREL(tm)/Door Random Data File Selection Program v1.5\n"
         "Portable edition for POSIX and Windows systems.\n"
         "Free software for the system operators who still run the door.\n"
         "\nReading ZDRPICK.LST\n\nSelecting from a list of 1 files with a total weight of 1\n"
         "\nExecuting ZDR.EXE for MAIN.DAT...\n";
}

// ---- The caller's end ---------------------------------------------------------

// The test's end of the caller's line: where it reads what the door wrote
// and writes the caller's keys.
struct CallerEnd {
  int read_fd = -1;
  int write_fd = -1;
  std::string got;

  ~CallerEnd() { Close(); }
  void Close() {
    if (write_fd >= 0 && write_fd != read_fd) close(write_fd);
    if (read_fd >= 0) close(read_fd);
    read_fd = write_fd = -1;
  }
  void Send(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      ssize_t w = write(write_fd, bytes.data() + at, bytes.size() - at);
      if (w <= 0) return;
      at += static_cast<std::size_t>(w);
    }
  }
  // Reads until `got` holds n bytes or the line ends; false at the timeout.
  bool ReadUntil(std::size_t n, milliseconds timeout, bool to_the_end = false) {
    auto until = steady_clock::now() + timeout;
    while (to_the_end || got.size() < n) {
      auto left = std::chrono::duration_cast<milliseconds>(until - steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd fd = {read_fd, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      ssize_t r = read(read_fd, buffer, sizeof buffer);
      if (r <= 0) return !to_the_end ? got.size() >= n : true;
      got.append(buffer, static_cast<std::size_t>(r));
    }
    return true;
  }
};

enum class Kind { kSocketPair, kPipes, kTerminal, kDoor32 };

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::kSocketPair:
      return "a socket pair on standard input and output";
    case Kind::kPipes:
      return "two pipes";
    case Kind::kTerminal:
      return "a pseudo-terminal";
    case Kind::kDoor32:
      return "a socket in DOOR32.SYS";
  }
  return "?";
}

// The descriptor number the DOOR32.SYS socket has in ZDRPICK and zdrbox.
constexpr int kDoor32Number = 7;

// A TCP connection over the loopback interface, as a BBS has with its
// caller: the caller's end and the BBS's.
void TcpConnection(int ends[2]) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<struct sockaddr*>(&address), &length);
  ends[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  connect(ends[0], reinterpret_cast<struct sockaddr*>(&address), sizeof address);
  ends[1] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
}

// Sets up the caller of that kind for a run: the options' descriptors and
// the board's settings; the test's end in `end`. (A terminal is the
// harness's: the test talks to it through the Process.)
Options CallerOptions(Kind kind, CallerEnd& end, Tree files, const std::string& board) {
  Options options;
  std::string config;
  int pair[2] = {-1, -1};
  switch (kind) {
    case Kind::kSocketPair:
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
      options.descriptors = {{0, pair[1]}, {1, pair[1]}};
      end.read_fd = end.write_fd = pair[0];
      config = "CALLER=STDIO\n";
      break;
    case Kind::kPipes: {
      int in[2], out[2];
      pipe2(in, O_CLOEXEC);
      pipe2(out, O_CLOEXEC);
      options.descriptors = {{0, in[0]}, {1, out[1]}};
      end.write_fd = in[1];
      end.read_fd = out[0];
      pair[0] = in[0];
      pair[1] = out[1];
      config = "CALLER=STDIO\n";
      break;
    }
    case Kind::kTerminal:
      options.terminal = Terminal::kPty;
      options.stdin_on_terminal = options.stdout_on_terminal = true;
      config = "CALLER=STDIO\n";
      break;
    case Kind::kDoor32:
      TcpConnection(pair);
      options.descriptors = {{kDoor32Number, pair[1]}};
      end.read_fd = end.write_fd = pair[0];
      config = "CALLER=DOOR32.SYS\n";
      files.insert_or_assign(board + "/door32.sys",
                             File("2\r\n" + std::to_string(kDoor32Number) +
                                  "\r\n115200\r\nTest BBS 1.0\r\n1\r\nA Caller\r\n"));
      break;
  }
  const std::string b = board + "/";
  files.insert_or_assign(b + "zdrbox.cfg", File(files.at(b + "zdrbox.cfg").bytes + config));
  options.files = files;
  options.timeout = kDosboxTimeout;
  options.directory = board;
  return options;
}

// A run of ZDRPICK with a caller of that kind.
struct CallerRun {
  // `user`: run as that user rather than root (setpriv), the files theirs.
  CallerRun(Sandbox& box, Kind kind, const Tree& files, const std::string& board = kBoard,
            std::vector<std::string> program = {kZdrpick}, uid_t user = 0)
      : kind(kind) {
    Options options = CallerOptions(kind, end, files, board);
    options.env.emplace("TMPDIR", box.PathOf(kTmp));
    if (user != 0) {
      box.Put(options.files);
      options.files.clear();
      box.GiveTo(user);
      const std::string id = std::to_string(user);
      program.insert(program.begin(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                       "--clear-groups", "--"});
    }
    options.args.assign(program.begin() + 1, program.end());
    process = std::make_unique<Process>(box, program[0], options);
    std::vector<int> closed;
    for (const auto& [number, fd] : options.descriptors) {
      bool seen = false;
      for (int c : closed) seen = seen || c == fd;
      if (!seen) close(fd);
      closed.push_back(fd);
    }
  }
  // What the caller has had of the door: through the harness for a terminal.
  std::string Got() const { return kind == Kind::kTerminal ? process->terminal() : end.got; }
  // Waits until the caller has had `text` in full, from the start.
  testing::AssertionResult WaitFor(const std::string& text) {
    if (kind == Kind::kTerminal) return process->WaitForTerminal(text);
    if (!end.ReadUntil(text.size(), kDosboxTimeout))
      return testing::AssertionFailure() << "the caller had only " << end.got.size() << " bytes";
    if (end.got.compare(0, text.size(), text) != 0)
      return testing::AssertionFailure() << "the caller had other bytes";
    return testing::AssertionSuccess();
  }
  void Send(const std::string& bytes) {
    if (kind == Kind::kTerminal)
      process->SendKeys(bytes);
    else
      end.Send(bytes);
  }
  // The caller leaves: its end closes (a terminal hangs up).
  void Leave() {
    if (kind == Kind::kTerminal)
      process->CloseTerminal();
    else
      end.Close();
  }
  Result Finish() {
    Result r = process->Finish();
    if (kind != Kind::kTerminal && end.read_fd >= 0) end.ReadUntil(0, milliseconds(2000), true);
    return r;
  }

  Kind kind;
  CallerEnd end;
  std::unique_ptr<Process> process;
};

bool WaitForText(const std::string& path, const std::string& text, milliseconds timeout) {
  auto until = steady_clock::now() + timeout;
  while (ReadBytes(path).find(text) == std::string::npos) {
    if (steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// The process of that name among those a run started.
pid_t ProcessNamed(const Process& process, const std::string& name) {
  for (const std::string& other : process.OthersRunning())
    if (other.rfind(name + " (", 0) == 0) return std::atoi(other.c_str() + name.size() + 2);
  return 0;
}

// The lines of zdr.err without their dates.
std::vector<std::string> Logged(const Result& r) {
  std::vector<std::string> lines;
  const std::string log = r.files.count(kBoard + "/zdr.err") ? r.files.at(kBoard + "/zdr.err") : "";
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    lines.push_back(
        log.substr(at + 13 < end ? at + 13 : end, end - (at + 13 < end ? at + 13 : end)));
    at = end + 2;
  }
  return lines;
}

std::vector<std::string> Leftovers(const Result& r) {
  std::vector<std::string> left;
  for (const std::string& name : r.directories)
    if (name.rfind(kTmp + "/", 0) == 0) left.push_back(name);
  return left;
}

#define SKIP_UNDER_WINE() \
  if (Target().wine) GTEST_SKIP() << "the real DOSBox runs only on POSIX; Wine has a stand-in"

constexpr Kind kEveryKind[] = {Kind::kSocketPair, Kind::kPipes, Kind::kTerminal, Kind::kDoor32};

// ---- Every byte, both ways ------------------------------------------------------------

TEST(ZdrboxLine, EveryByteReachesTheDoorAndTheCallerOnEveryKindOfLine) {
  SKIP_UNDER_WINE();
  for (Kind kind : kEveryKind) {
    SCOPED_TRACE(NameOf(kind));
    Sandbox box;
    CallerRun caller(box, kind, LineBoard(""));
    // ZDRPICK's lines come first where the caller is its standard output.
    const std::string first = kind == Kind::kDoor32 ? "" : ZdrpickSays();
    const std::string block = first + KnownBlock();
    ASSERT_TRUE(caller.WaitFor(block));
    caller.Send(AllButTheKey() + "Q");
    const std::string all = block + AllButTheKey() + "Q" + kGoodbye;
    EXPECT_TRUE(caller.WaitFor(all));
    Result r = caller.Finish();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(caller.Got(), all);  // the door's last byte, and nothing after it
    EXPECT_EQ(r.files[kBoard + "/CALLER.OUT"], "DCD=1\r\nKEY\r\n");
    EXPECT_EQ(Logged(r), std::vector<std::string>{});
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
    EXPECT_EQ(Leftovers(r), std::vector<std::string>{});
    if (kind == Kind::kTerminal) {
      EXPECT_TRUE(r.TerminalRestored());
    }
    if (kind == Kind::kDoor32) {
      EXPECT_EQ(r.out, ZdrpickSays());
    }
  }
}

// ---- The caller leaving ----------------------------------------------------------------

TEST(ZdrboxLine, DoorSeesTheCallerLeaveWithinASecond) {
  SKIP_UNDER_WINE();
  for (Kind kind : kEveryKind) {
    SCOPED_TRACE(NameOf(kind));
    Sandbox box;
    CallerRun caller(box, kind, LineBoard(""));
    ASSERT_TRUE(caller.WaitFor((kind == Kind::kDoor32 ? "" : ZdrpickSays()) + KnownBlock()));
    auto left = steady_clock::now();
    caller.Leave();
    EXPECT_TRUE(WaitForText(box.PathOf(kBoard + "/CALLER.OUT"), "LOST", milliseconds(1000)));
    auto seen = steady_clock::now();
    Result r = caller.Finish();
    EXPECT_EQ(r.files[kBoard + "/CALLER.OUT"], "DCD=1\r\nLOST\r\n");
    EXPECT_EQ(Logged(r), std::vector<std::string>{});
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
    std::printf(
        "[ timing   ] %s: the door saw the hang-up after %lld ms\n", NameOf(kind),
        static_cast<long long>(std::chrono::duration_cast<milliseconds>(seen - left).count()));
  }
}

TEST(ZdrboxLine, TerminationEndsTheRunAndPutsTheCallersTerminalBack) {
  SKIP_UNDER_WINE();
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    Sandbox box;
    CallerRun caller(box, Kind::kTerminal, LineBoard("", 'I'));
    ASSERT_TRUE(caller.WaitFor(ZdrpickSays() + KnownBlock()));
    pid_t zdrbox = ProcessNamed(*caller.process, "ZDR.EXE");
    ASSERT_NE(zdrbox, 0);
    kill(zdrbox, signal_number);  // as a BBS ends its door
    EXPECT_TRUE(caller.process->WaitForAllToEnd(milliseconds(5000)));
    Result r = caller.Finish();
    EXPECT_TRUE(r.TerminalRestored());
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
    EXPECT_EQ(Leftovers(r), std::vector<std::string>{});
  }
}

TEST(ZdrboxLine, DoorThatIgnoresCarrierIsEndedHangupSecondsAfterTheCallerLeft) {
  SKIP_UNDER_WINE();
  struct Case {
    std::string hangup;
    long least, most;  // milliseconds from the caller's leaving to zdrbox's end
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"HANGUP=2\n", 2000, 3500, {"The door went on 2 s after the caller left: DOSBox ended"}},
      {"HANGUP=0\n", 0, 1000, {}},  // at once, as asked, without a word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hangup);
    Sandbox box;
    Tree files = LineBoard(c.hangup, 'I');
    CallerRun caller(box, Kind::kSocketPair, files);
    ASSERT_TRUE(caller.WaitFor(ZdrpickSays() + KnownBlock()));
    auto left = steady_clock::now();
    caller.Leave();
    EXPECT_TRUE(caller.process->WaitForAllToEnd(milliseconds(c.most)));
    long took = static_cast<long>(
        std::chrono::duration_cast<milliseconds>(steady_clock::now() - left).count());
    EXPECT_GE(took, c.least);
    Result r = caller.Finish();
    // It never looked (and was ended before DOSBox wrote its record out).
    EXPECT_EQ(r.files[kBoard + "/CALLER.OUT"].find("LOST"), std::string::npos);
    EXPECT_EQ(Logged(r), c.logged);
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
    EXPECT_EQ(Leftovers(r), std::vector<std::string>{});
  }
}

TEST(ZdrboxLine, EightCallersAtOnceEachHaveTheirOwnLine) {
  SKIP_UNDER_WINE();
  Sandbox box;
  std::vector<std::unique_ptr<CallerRun>> callers;
  for (int n = 1; n <= 8; ++n) {
    const std::string board = "bbs/node " + std::to_string(n);
    callers.push_back(
        std::make_unique<CallerRun>(box, Kind::kSocketPair, LineBoard("", 'W', board), board));
  }
  const std::string block = ZdrpickSays() + KnownBlock();
  for (auto& caller : callers) ASSERT_TRUE(caller->WaitFor(block));
  // Each caller's own words come back to that caller alone.
  for (int n = 1; n <= 8; ++n)
    callers[static_cast<std::size_t>(n - 1)]->Send("caller " + std::to_string(n) + " here\r\nQ");
  for (int n = 1; n <= 8; ++n) {
    CallerRun& caller = *callers[static_cast<std::size_t>(n - 1)];
    const std::string board = "bbs/node " + std::to_string(n);
    const std::string all = block + "caller " + std::to_string(n) + " here\r\nQ" + kGoodbye;
    EXPECT_TRUE(caller.WaitFor(all)) << board;
    Result r = caller.Finish();
    EXPECT_EQ(r.exit_code, 0) << board;
    EXPECT_EQ(caller.Got(), all) << board;
    EXPECT_EQ(r.files[board + "/CALLER.OUT"], "DCD=1\r\nKEY\r\n") << board;
  }
}

TEST(ZdrboxLine, DoorThatHangsUpEndsTheLineAndIsEndedIfItGoesOn) {
  SKIP_UNDER_WINE();
  Sandbox box;
  Tree files = LineBoard("HANGUP=1\n", 'H');
  files.insert_or_assign(kBoard + "/WAIT.FLG", File(""));  // the door goes on after it
  CallerRun caller(box, Kind::kSocketPair, files);
  const std::string block = ZdrpickSays() + KnownBlock();
  ASSERT_TRUE(caller.WaitFor(block));
  caller.Send("Q");
  ASSERT_TRUE(WaitForText(box.PathOf(kBoard + "/CALLER.OUT"), "KEY", kDosboxTimeout));
  auto hung_up = steady_clock::now();
  // At least the few seconds DOSBox takes to end after a door, whatever
  // HANGUP says.
  EXPECT_TRUE(caller.process->WaitForAllToEnd(milliseconds(8000)));
  long took = static_cast<long>(
      std::chrono::duration_cast<milliseconds>(steady_clock::now() - hung_up).count());
  EXPECT_GE(took, 4500);
  Result r = caller.Finish();
  // The line ended with the door's hang-up: its echo of the key, still in
  // the port as it dropped DTR, may go with it.
  EXPECT_EQ(caller.Got().substr(0, block.size()), block);
  EXPECT_LE(caller.Got().size(), block.size() + 1);
  EXPECT_EQ(Logged(r),
            std::vector<std::string>{"The door went on 5 s after it hung up: DOSBox ended"});
  EXPECT_EQ(r.left_running, std::vector<std::string>{});
}

TEST(ZdrboxLine, LocalCallerInDoor32IsNoLine) {
  SKIP_UNDER_WINE();
  Sandbox box;
  Tree files = LineBoard("CALLER=DOOR32.SYS\n");
  files.insert_or_assign(kBoard + "/DOOR32.SYS", File("0\r\n0\r\n38400\r\nTest BBS\r\n"));
  Options options;
  options.files = files;
  options.env = {{"TMPDIR", box.PathOf(kTmp)}};
  options.timeout = kDosboxTimeout;
  options.directory = kBoard;
  Result r = box.Run(kZdrpick, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, ZdrpickSays());
  // The door ran, on a port without a modem: no carrier, as with CALLER=NONE.
  EXPECT_EQ(r.files[kBoard + "/CALLER.OUT"], "DCD=0\r\nLOST\r\n");
  EXPECT_EQ(Logged(r), std::vector<std::string>{});
}

// ---- Faults ------------------------------------------------------------------------

TEST(ZdrboxLine, LineThatCannotBeIsRefusedBeforeDosboxStarts) {
  SKIP_UNDER_WINE();
  int unconnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct Case {
    std::string config;
    std::optional<std::string> door32;
    std::vector<std::pair<int, int>> descriptors;
    std::string message;
    bool console = true;  // standard output can show it
  };
  const Case cases[] = {
      {"CALLER=DOOR32.SYS\n", std::nullopt, {}, "DOOR32.SYS not found"},
      {"CALLER=DOOR32.SYS\n",
       "1\r\n5\r\n",
       {},
       "Error in DOOR32.SYS line 1  Not a local (0) or telnet (2) line: \"1\""},
      {"CALLER=DOOR32.SYS\n",
       "2\r\nCOM1\r\n",
       {},
       "Error in DOOR32.SYS line 2  Not a socket handle: \"COM1\""},
      {"CALLER=DOOR32.SYS\n", "2\r\n", {}, "Error in DOOR32.SYS line 2  No socket handle"},
      {"CALLER=DOOR32.SYS\n",
       "2\r\n0\r\n",
       {},  // standard input, /dev/null
       "Error in DOOR32.SYS line 2  Not a connected socket: 0"},
      {"CALLER=DOOR32.SYS\n",
       "2\r\n99\r\n",
       {},  // not open
       "Error in DOOR32.SYS line 2  Not a connected socket: 99"},
      {"CALLER=DOOR32.SYS\n",
       "2\r\n7\r\n",
       {{7, unconnected}},
       "Error in DOOR32.SYS line 2  Not a connected socket: 7"},
      {"CALLER=STDIO\n",
       std::nullopt,
       {{0, -1}},
       "Error in ZDRBOX.CFG line 3  CALLER=STDIO, but standard input is closed"},
      {"CALLER=STDIO\n",
       std::nullopt,
       {{1, -1}},
       "Error in ZDRBOX.CFG line 3  CALLER=STDIO, but standard output is closed",
       false},
      {"CALLER=STDIO\nCONF=dosbox.conf\n",
       std::nullopt,
       {},
       "Error in dosbox.conf line 4  COM1 is the caller's: \"serial1 = nullmodem port:5001\""},
      {"CALLER=STDIO\nPORT=COM2\nCONF=dosbox.conf\n",
       std::nullopt,
       {},
       "Error in dosbox.conf line 5  COM2 is the caller's: \"SERIAL2=dummy\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Sandbox box;
    Tree files = LineBoard(c.config);
    files.insert_or_assign(kBoard + "/dosbox.conf",
                           File("[sdl]\r\nfullscreen=false\r\n[serial]\r\n"
                                "serial1 = nullmodem port:5001\r\nSERIAL2=dummy\r\n"));
    if (c.door32) files.insert_or_assign(kBoard + "/DOOR32.SYS", File(*c.door32));
    Options options;
    options.args = {"MAIN.DAT"};
    options.files = files;
    // No frozen clock: its preloaded library would hold a descriptor where
    // standard input or output is closed.
    options.env = {{"TMPDIR", box.PathOf(kTmp)}};
    options.descriptors = c.descriptors;
    options.directory = kBoard;
    Result r = box.Run(kZdrbox, options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.console ? c.message + "\n" : "");
    EXPECT_EQ(Logged(r), std::vector<std::string>{c.message});
    EXPECT_EQ(r.files.count(kBoard + "/DOOR.OUT"), 0u);  // DOSBox never started
    EXPECT_EQ(Leftovers(r), std::vector<std::string>{});
  }
  close(unconnected);
}

TEST(ZdrboxLine, EmulatorThatNeverComesOntoTheLineIsEndedAndLogged) {
  SKIP_UNDER_WINE();
  struct Case {
    std::string script;
    std::string message;
    long least, most;  // milliseconds
  };
  const Case cases[] = {
      // A DOSBox without the modem, say, that goes on without the door.
      {"#!/bin/sh\nexec sleep 60\n", "DOSBox did not come onto the line within 10 s: DOSBox ended",
       9500, 13000},
      {"#!/bin/sh\necho 'Invalid type for serial1'\n", "DOSBox ended without coming onto the line",
       0, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Sandbox box;
    Tree files = LineBoard("EMULATOR=../../bin/dosbox\n");
    files.insert_or_assign("bin/dosbox", Executable(c.script));
    auto start = steady_clock::now();
    CallerRun caller(box, Kind::kSocketPair, files, kBoard, {kZdrbox, "MAIN.DAT"});
    Result r = caller.Finish();
    long took = static_cast<long>(
        std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(caller.Got(), "");  // nothing of zdrbox's reaches the caller
    EXPECT_EQ(Logged(r), std::vector<std::string>{c.message});
    EXPECT_GE(took, c.least);
    EXPECT_LE(took, c.most);
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
    EXPECT_EQ(Leftovers(r), std::vector<std::string>{});
  }
}

// ---- Nothing reachable from outside ------------------------------------------------

// A socket of the system's table of TCP sockets (/proc/net/tcp and the like).
struct TcpSocket {
  unsigned address = 0;  // as the bytes stand in memory
  unsigned port = 0;
  int state = 0;
  unsigned long inode = 0;
};
constexpr int kListening = 0x0A;
const unsigned kLoopback = htonl(INADDR_LOOPBACK);

std::vector<TcpSocket> TcpTable(const std::string& path) {
  std::vector<TcpSocket> sockets;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    TcpSocket socket;
    if (std::sscanf(line.c_str(), " %*s %x:%x %*s %x %*s %*s %*s %*s %*s %lu", &socket.address,
                    &socket.port, &socket.state, &socket.inode) == 4)
      sockets.push_back(socket);
  }
  return sockets;
}

// The socket inodes a process holds.
std::set<unsigned long> SocketsOf(pid_t pid) {
  std::set<unsigned long> inodes;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int fd = 0; fd < 1024; ++fd) {
    char target[128];
    ssize_t n = readlink((fds + "/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    unsigned long inode = 0;
    if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
  }
  return inodes;
}

// The sockets of the table that those processes hold.
std::vector<TcpSocket> HeldBy(const std::vector<TcpSocket>& table, const std::vector<pid_t>& pids) {
  std::set<unsigned long> held;
  for (pid_t pid : pids)
    for (unsigned long inode : SocketsOf(pid)) held.insert(inode);
  std::vector<TcpSocket> sockets;
  for (const TcpSocket& socket : table)
    if (held.count(socket.inode) != 0) sockets.push_back(socket);
  return sockets;
}

// Connects to the loopback interface's `port` from inside the network that
// process `pid` is in, as any other program there could: true when the
// other end closed the connection without a byte.
bool ClosedWhenConnectedFrom(pid_t pid, unsigned port) {
  pid_t child = fork();
  if (child == 0) {
    // Into the process's user namespace first where it has one of its own.
    const std::string ns = "/proc/" + std::to_string(pid) + "/ns/";
    struct stat mine, its;
    if (stat("/proc/self/ns/user", &mine) == 0 && stat((ns + "user").c_str(), &its) == 0 &&
        mine.st_ino != its.st_ino) {
      int user = open((ns + "user").c_str(), O_RDONLY | O_CLOEXEC);
      if (user < 0 || setns(user, CLONE_NEWUSER) != 0) _exit(10);
    }
    int net = open((ns + "net").c_str(), O_RDONLY | O_CLOEXEC);
    if (net < 0 || setns(net, CLONE_NEWNET) != 0) _exit(11);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = kLoopback;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(s, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) _exit(12);
    send(s, "ATDT\r", 5, MSG_NOSIGNAL);
    struct pollfd fd = {s, POLLIN, 0};
    if (poll(&fd, 1, 3000) <= 0) _exit(13);
    char byte;
    _exit(recv(s, &byte, 1, 0) <= 0 ? 0 : 14);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    ADD_FAILURE() << "the foreign connection: " << WEXITSTATUS(status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ZdrboxLine, LineListensOnLoopbackAloneTakesOnlyItsDosboxAndLeavesNothing) {
  SKIP_UNDER_WINE();
  struct Case {
    const char* what;
    bool own_network;
    uid_t user;                            // 0: root
    std::vector<std::string> confinement;  // what the programs run under
  };
  const Case cases[] = {
      {"in a network of its own", true, 0, {}},
      {"in a network of its own, as a user who is not root", true, 65534, {}},
      {"on the system's network, which allows no namespaces", false, 0, {ZDR_E2E_SHARED_NETWORK}},
      {"on the system's network, which allows namespaces and then refuses an interface up",
       false,
       0,
       {ZDR_E2E_SHARED_NETWORK, "--half"}},
  };
  for (const auto& [what, own_network, user, confinement] : cases) {
    SCOPED_TRACE(what);
    if (user != 0 && geteuid() != 0) {
      std::printf("[ skipped  ] %s: a run as another user needs root\n", what);
      continue;
    }
    Sandbox box;
    // The sysop's [autoexec] holds DOSBox before the dial, while hold/WAIT.FLG is there.
    Tree files = LineBoard("CONF=dosbox.conf\n");
    files.insert_or_assign("hold/DOOR.COM", File(ReadBytes(ZDR_E2E_TEST_DOOR)));
    files.insert_or_assign("hold/WAIT.FLG", File(""));
    files.insert_or_assign(
        kBoard + "/dosbox.conf",
        File("[autoexec]\r\nmount e \"" + box.PathOf("hold") + "\"\r\ne:\r\nDOOR.COM\r\n"));
    std::vector<std::string> program = confinement;
    program.push_back(kZdrpick);
    CallerRun caller(box, Kind::kSocketPair, files, kBoard, program, user);
    ASSERT_TRUE(WaitForText(box.PathOf("hold/DOOR.OUT"), "OPEN=", kDosboxTimeout));
    pid_t zdrbox = ProcessNamed(*caller.process, "ZDR.EXE");
    pid_t dosbox = ProcessNamed(*caller.process, "dosbox");
    ASSERT_NE(zdrbox, 0);
    ASSERT_NE(dosbox, 0);
    const std::string own_table = "/proc/" + std::to_string(zdrbox) + "/net/tcp";
    // Nothing of theirs on the system's network, when they have their own.
    // Nothing of theirs on the system's network when they have their own;
    // the listener there when they have not.
    EXPECT_EQ(HeldBy(TcpTable("/proc/net/tcp"), {zdrbox, dosbox}).empty(), own_network);
    // zdrbox's listener, on the loopback interface alone; DOSBox's none.
    std::vector<TcpSocket> listening = HeldBy(TcpTable(own_table), {zdrbox});
    ASSERT_EQ(listening.size(), 1u);
    EXPECT_EQ(listening[0].state, kListening);
    EXPECT_EQ(listening[0].address, kLoopback);
    EXPECT_TRUE(HeldBy(TcpTable(own_table), {dosbox}).empty());
    // Another program's connection to it is closed at once.
    EXPECT_TRUE(ClosedWhenConnectedFrom(zdrbox, listening[0].port));

    unlink(box.PathOf("hold/WAIT.FLG").c_str());
    const std::string block = ZdrpickSays() + KnownBlock();
    ASSERT_TRUE(caller.WaitFor(block));
    // On the line, nothing listens any more.
    for (const TcpSocket& socket : HeldBy(TcpTable(own_table), {zdrbox, dosbox}))
      EXPECT_NE(socket.state, kListening) << socket.port;
    caller.Send("Q");
    ASSERT_TRUE(caller.WaitFor(block + "Q" + kGoodbye));
    Result r = caller.Finish();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files[kBoard + "/CALLER.OUT"], "DCD=1\r\nKEY\r\n");
    EXPECT_EQ(Logged(r), std::vector<std::string>{
                             "A connection to the line that was not DOSBox's was refused"});
    // And nothing is left listening on that port.
    for (const TcpSocket& socket : TcpTable("/proc/net/tcp"))
      EXPECT_FALSE(socket.port == listening[0].port && socket.state == kListening);
    EXPECT_EQ(r.left_running, std::vector<std::string>{});
  }
}

// ---- ZDRBOX.EXE under Wine, with the stand-in emulator ------------------------------

#define ONLY_UNDER_WINE() \
  if (!Target().wine) GTEST_SKIP() << "the stand-in emulator is a Windows program"

// A name of the sandbox as Windows programs under Wine see it.
std::string WindowsName(const std::string& path) {
  std::string name = "Z:" + path;
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

// A board whose emulator is the stand-in, which plays DOSBox's modem and
// the test door on the line, and records in the board directory.
Tree StandInBoard(const std::string& config) {
  return {{kBoard + "/zdrbox.cfg",
           "EMULATOR=..\\..\\emulator\\EMULATOR.EXE\r\n"
           "DOOR=..\\..\\doors\\test\\DOOR.COM\r\n" +
               config},
          {"emulator/EMULATOR.EXE", CopyOfProgram(ProgramPath("emulator"))},
          {"doors/test/DOOR.COM", File("not run here")}};
}

std::map<std::string, std::string> StandInRecords(const Sandbox& box,
                                                  std::map<std::string, std::string> env = {}) {
  env.emplace("ZDR_EMULATOR_RECORD", WindowsName(box.PathOf(kBoard)));
  return env;
}

TEST(ZdrboxLineUnderWine, CarriesEveryByteBetweenPipesAndTheModem) {
  ONLY_UNDER_WINE();
  for (bool caller_leaves : {false, true}) {
    SCOPED_TRACE(caller_leaves ? "the caller leaves" : "the door ends");
    Sandbox box;
    CallerEnd end;
    Options options = CallerOptions(Kind::kPipes, end, StandInBoard(""), kBoard);
    options.args = {"MAIN.DAT"};
    options.env = StandInRecords(box);
    Process p(box, kZdrbox, options);
    close(options.descriptors[0].second);
    close(options.descriptors[1].second);
    const std::string block = KnownBlock();
    ASSERT_TRUE(end.ReadUntil(block.size(), milliseconds(60000)));
    EXPECT_EQ(end.got, block);
    if (caller_leaves) {
      end.Close();
    } else {
      end.Send(AllButTheKey() + "Q");
    }
    Result r = p.Finish();
    if (!caller_leaves) {
      end.ReadUntil(0, milliseconds(2000), true);
      EXPECT_EQ(end.got, block + AllButTheKey() + "Q" + kGoodbye);
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files[kBoard + "/line.out"],
              caller_leaves ? "DCD=1\r\nLOST\r\n" : "DCD=1\r\nKEY\r\n");
    EXPECT_EQ(Logged(r), std::vector<std::string>{});
  }
}

TEST(ZdrboxLineUnderWine, CarriesTheLineOnADoor32SocketTheBbsKeeps) {
  ONLY_UNDER_WINE();
  if (e2e::Run(ProgramPath("bbs"), {.args = {"--inherits"}}).exit_code != 0)
    GTEST_SKIP() << "this Wine does not hand a socket handle on to a child process (it is no "
                    "socket there), as a DOOR32.SYS socket needs";
  Sandbox box;
  Tree files = StandInBoard("CALLER=DOOR32.SYS\r\n");
  files.insert_or_assign("bin/ZDRBOX.EXE", CopyOfProgram(kZdrbox));  // a name without blanks
  Result r =
      box.Run(ProgramPath("bbs"), {.args = {WindowsName(box.PathOf("bin/ZDRBOX.EXE")), "MAIN.DAT"},
                                   .files = files,
                                   .env = StandInRecords(box),
                                   .timeout = milliseconds(60000),
                                   .directory = kBoard});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.files[kBoard + "/caller.got"], KnownBlock() + AllButTheKey() + "Q" + kGoodbye);
  EXPECT_EQ(r.files[kBoard + "/line.out"], "DCD=1\r\nKEY\r\n");
  EXPECT_EQ(Logged(r), std::vector<std::string>{});
}

TEST(ZdrboxLineUnderWine, RefusesADoor32HandleThatIsNoSocket) {
  ONLY_UNDER_WINE();
  Sandbox box;
  Tree files = StandInBoard("CALLER=DOOR32.SYS\r\n");
  files.insert_or_assign(kBoard + "/DOOR32.SYS", File("2\r\n4242\r\n115200\r\n"));
  Result r = box.Run(
      kZdrbox,
      {.args = {"MAIN.DAT"}, .files = files, .env = StandInRecords(box), .directory = kBoard});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Error in DOOR32.SYS line 2  Not a connected socket: 4242\n");
  EXPECT_EQ(Logged(r),
            std::vector<std::string>{"Error in DOOR32.SYS line 2  Not a connected socket: 4242"});
  EXPECT_EQ(r.files.count(kBoard + "/emulator.args"), 0u);  // nothing started
}

TEST(ZdrboxLineUnderWine, RefusesAConnectionOfAnotherProcess) {
  ONLY_UNDER_WINE();
  Sandbox box;
  CallerEnd end;
  Options options = CallerOptions(Kind::kPipes, end, StandInBoard(""), kBoard);
  options.args = {"MAIN.DAT"};
  options.env = StandInRecords(box, {{"ZDR_EMULATOR_FOREIGN", "1"}});
  Process p(box, kZdrbox, options);
  close(options.descriptors[0].second);
  close(options.descriptors[1].second);
  ASSERT_TRUE(end.ReadUntil(KnownBlock().size(), milliseconds(60000)));
  end.Send("Q");
  Result r = p.Finish();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.files[kBoard + "/foreign.out"], "CLOSED");
  EXPECT_EQ(r.files[kBoard + "/line.out"], "DCD=1\r\nKEY\r\n");
  EXPECT_EQ(Logged(r),
            std::vector<std::string>{"A connection to the line that was not DOSBox's was refused"});
}

}  // namespace
}  // namespace e2e
