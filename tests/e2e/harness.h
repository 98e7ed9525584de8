// End-to-end test harness: runs a built program in a fresh temporary
// directory and captures everything it leaves behind.
//
// A run gets its own directory with the files a test gives it, optional
// arguments and environment, an optional frozen clock, and either no
// controlling terminal at all or a pseudo-terminal of its own. The harness
// captures standard output and standard error (each through its own pipe),
// the exit status or the signal, the bytes written to the terminal, the
// terminal's settings after the run, and the files in the directory.
//
//   e2e::Tree files = {{"zdrpick.lst", "a:1\r\n"}};
//   e2e::Result r = e2e::Run(e2e::kZdrpick, {.args = {"-t"}, .files = files});
//
// An interactive run keeps the process while the test talks to it:
//
//   e2e::Sandbox box;
//   e2e::Process p(box, e2e::kZdrup3, {.args = {"main"}, .terminal = e2e::Terminal::kPty});
//   ASSERT_TRUE(p.WaitForOutput("(Y/N)? "));
//   p.SendKeys("xy");
//   e2e::Result r = p.Finish();
//
// A program that does not end before the timeout is killed, together with
// everything it started, and the test fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// ---- The system the programs are built for ----------------------------------
//
// The tests run the programs of the native build; with ZDR_E2E_SYSTEM=wine
// in the environment they run the Windows programs of the cross build
// instead, under Wine (tests/e2e/CMakeLists.txt registers every test twice,
// the second time as wine.<Suite>.<Test>). What the two give differently
// by design, the tests take from here, and the harness evens out what only
// Wine's way of running a program changes:
//   - arguments and file names are code-page 437 bytes in the tests; under
//     Wine they reach the program as the Unicode characters they stand for;
//   - console lines end with CR LF on Windows: the harness checks that every
//     line of standard output and of the screen ends so, and hands the text
//     to the tests with LF line ends (raw_out keeps the bytes);
//   - what reaches the terminal is stripped of Wine's cursor sequences and
//     read back from UTF-8 into code page 437;
//   - the lines Wine's own code writes to the Unix standard error of a
//     program it runs (DOSBox's sound driver's ALSA lines, "wine: ..."),
//     which reach the terminal or standard error, are left out of both;
//   - Wine builds a command line of its own from a Linux program's
//     arguments, quoting those that are empty or hold blanks; for those a
//     small Windows launcher gives the program exactly the command line a
//     DOS program would get: its name, a blank, and the arguments joined
//     with single blanks.
struct TargetTraits {
  bool wine = false;
  const char* name = "posix";
  // The failure code for a directory standing where a file should be.
  int directory_code = 21;  // EISDIR; access denied (5) on Windows
  // A directory can hold names that differ only in letter case.
  bool case_variants_coexist = true;
  // The clock can be frozen for a run (Wine reads the time past faketime).
  bool clock_can_be_frozen = true;
  // A base name that begins with / and holds a further / is a path.
  bool slash_path_rule = true;
  // A Ctrl-C typed at the question is key 3, not a break: so on real
  // Windows, where the console does not process it; Wine raises the
  // Ctrl-C event for it all the same, and on POSIX it is the break.
  bool ctrl_c_is_a_key = false;
};
const TargetTraits& Target();

// The program of that name ("zdrpick") for the target system.
std::string ProgramPath(const std::string& name);
inline const std::string kZdrpick = ProgramPath("zdrpick");
inline const std::string kZdrup3 = ProgramPath("zdrup3");
inline const std::string kZdrup2 = ProgramPath("zdrup2");
inline const std::string kZdrbox = ProgramPath("zdrbox");

// The clock most tests freeze: 7 March 1991, 10:11:12.35 (TZ=UTC).
inline constexpr const char kFrozenTime[] = "1991-03-07 10:11:12.35";

// One entry to put in the run's directory. A name may hold '/' for
// subdirectories, which are made as needed.
struct File {
  File(std::string bytes, mode_t mode = 0644) : bytes(std::move(bytes)), mode(mode) {}
  File(const char* bytes) : File(std::string(bytes)) {}
  std::string bytes;
  mode_t mode;
  bool directory = false;
};
// A file the program can run (mode 0755), such as a /bin/sh script.
File Executable(std::string bytes);
// An empty directory.
File Directory(mode_t mode = 0755);
// The Windows stand-in door of the cross build (tests/windows/door.cc): it
// records its command line in door.args and writes "door ran with
// MARK=<MARK>" on standard output.
File StandInDoor();
// A copy of a built program, to put where a program is looked for (zdrbox
// as a board's ZDR.EXE, say).
File CopyOfProgram(const std::string& path);

using Tree = std::map<std::string, File>;

enum class Terminal {
  // A new session without a controlling terminal; /dev/tty cannot be opened.
  kNone,
  // A new session whose controlling terminal is the slave of a fresh
  // pseudo-terminal. Before the program starts the slave is set to
  // TerminalSettingsAtStart(). Standard input and output are not the
  // terminal: keys reach the program only through /dev/tty.
  kPty,
};

struct Options {
  std::vector<std::string> args{};  // argv[1] onwards
  Tree files{};                     // written into the directory before the run
  // Runs the program with its clock standing still at this local time
  // ("YYYY-MM-DD hh:mm:ss.ff"), through Debian's faketime, found on PATH.
  // The harness takes faketime's settings (its preloaded library and
  // FAKETIME) and starts the program itself, so that the status, the
  // signals and the process are the program's own; the programs it starts
  // see the same clock. Fractions are parsed as floating point there: .35,
  // .50, .99 come out exact, .01 or .29 a hair below.
  std::optional<std::string> frozen_clock{};
  // Set in the program's environment, after the harness has put TZ=UTC there.
  std::map<std::string, std::string> env{};
  Terminal terminal = Terminal::kNone;
  // Standard input; /dev/null when not given.
  std::optional<std::string> stdin_bytes{};
  // Standard output goes to this file (such as /dev/full) instead of a pipe.
  std::optional<std::string> stdout_file{};
  // Standard output is the terminal (Terminal::kPty only): the program's
  // text is then in Result::terminal.
  bool stdout_on_terminal = false;
  // Standard input is the terminal too (Terminal::kPty only): a BBS's
  // caller on a terminal.
  bool stdin_on_terminal = false;
  // Descriptors of the test's that the program gets: {the program's number,
  // the test's descriptor}, such as a socket as standard input and output
  // (0 and 1, which then replace the above) or as a BBS's socket for the
  // door (any other number); the test's -1 closes that number. The test
  // keeps and closes its own.
  std::vector<std::pair<int, int>> descriptors{};
  // Signals the program is started with ignored, as `trap '' INT` or a BBS
  // starts it; the others have their default action.
  std::vector<int> ignored_signals{};
  std::chrono::milliseconds timeout{10000};
  // The directory the program runs in, inside the sandbox ("bbs/node 1"),
  // made when missing; empty: the sandbox's own.
  std::string directory{};
};

struct Result {
  std::string out;           // standard output, console lines ending with LF
  std::string raw_out;       // standard output as written
  std::string err;           // standard error
  std::string terminal;      // everything written to the terminal, echo included
  std::string raw_terminal;  // the same as the terminal got it
  int exit_code = -1;        // -1 when the program died of a signal
  int signal = 0;            // the signal it died of, or 0
  bool timed_out = false;
  // What the program left running when it ended: the other processes of
  // its session, as "name (pid)". The harness then kills them. (Linux.)
  std::vector<std::string> left_running;

  // The slave's settings before the program started and after it ended;
  // valid only with Terminal::kPty and when the terminal was not closed.
  bool has_terminal_settings = false;
  termios terminal_before{};
  termios terminal_after{};

  // The directory after the run: regular files by relative name ("a/b"),
  // the directories, and the permission bits of both.
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::map<std::string, mode_t> modes;

  bool TerminalRestored() const;
};

// The canonical mode with echo the pseudo-terminal starts in: ICANON, ECHO,
// ECHOE, ECHOK and ISIG; no input translation, no output processing (the
// captured bytes are exactly what was written), no flow control; Ctrl-C is
// VINTR, Ctrl-\ is VQUIT, and there is no suspend character, so Ctrl-Z is
// an ordinary key.
termios TerminalSettingsAtStart();
bool SameTerminalSettings(const termios& a, const termios& b);

// A temporary directory, removed with everything in it at the end of its
// scope. Several runs in one sandbox see each other's files.
class Sandbox {
 public:
  Sandbox();
  // One in the directory `parent` (a mounted volume, say) instead of TMPDIR.
  explicit Sandbox(const std::string& parent);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The absolute path of the directory the programs run in.
  const std::string& dir() const { return work_; }
  std::string PathOf(const std::string& name) const { return work_ + "/" + name; }

  void Put(const std::string& name, const File& file);
  void Put(const Tree& files);
  // Gives the directory and what is in it to that user, for a run as them.
  void GiveTo(uid_t user);

  // Runs a program here to its end.
  Result Run(const std::string& program, const Options& options);

 private:
  friend class Process;
  std::string root_;  // holds work_ and the harness's own files
  std::string work_;
  int runs_ = 0;
};

// Runs a program to its end in a fresh sandbox. (Inside a TEST body, name
// it e2e::Run: the test class has a Run() of its own.)
Result Run(const std::string& program, const Options& options);

// A program started in a sandbox, for a test that talks to it while it runs.
class Process {
 public:
  // Writes options.files into the sandbox and starts the program.
  Process(Sandbox& sandbox, const std::string& program, const Options& options);
  ~Process();  // kills the program if Finish() was not called
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until standard output, from the end of the previous match on,
  // holds `text`. Fails when the program ends first or the timeout passes.
  testing::AssertionResult WaitForOutput(std::string_view text);
  // Waits until the terminal, from its start, shows `text` (as written,
  // without the evening-out of Finish()). Fails when the program ends first
  // or the timeout passes.
  testing::AssertionResult WaitForTerminal(std::string_view text);
  // Types keys on the terminal (Terminal::kPty only); "\x03" is Ctrl-C.
  void SendKeys(std::string_view keys);
  // Waits until the program reads single keys: the terminal leaves its
  // canonical mode (Wine switches it at the first key read).
  testing::AssertionResult WaitForKeyInput();
  // Closes the terminal's master side: the terminal hangs up, as a modem
  // line would. Reads on it then give end of input or fail, the program (the
  // session leader) gets SIGHUP, and its final settings cannot be read.
  void CloseTerminal();
  void Signal(int signal_number);
  // The other processes of the program's session now, as "name (pid)":
  // what it started and what those started (Linux).
  std::vector<std::string> OthersRunning() const;
  // Waits until the program and every other process of its session have
  // ended. Fails when the timeout passes first.
  testing::AssertionResult WaitForAllToEnd(std::chrono::milliseconds timeout);

  const std::string& out() const { return result_.out; }
  const std::string& terminal() const { return result_.terminal; }

  // Waits for the program to end (killing it at the timeout), kills
  // anything it left running, and captures the result.
  Result Finish();

 private:
  void Pump(std::chrono::milliseconds slice);
  bool ChildEnded();
  void KillGroup();
  void Reap();
  void DrainPipes();
  void DrainTerminal();

  Sandbox& sandbox_;
  std::string program_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds timeout_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool finished_ = false;
  bool frozen_clock_ = false;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int master_fd_ = -1;
  int slave_fd_ = -1;  // kept open by the harness to read the settings at the end
  std::size_t matched_ = 0;
  Result result_;
};

}  // namespace e2e
