// Starting the emulator on POSIX: an explicit argument list, a process
// group of its own, its output to the log or /dev/null, the signals that
// end this program passed on to it, and its end when this program ends;
// and the run's own directory for its settings. While it runs, its end
// (SIGCHLD) and a caller's hang-up wake WaitForLine through a pipe.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix.h"

extern char** environ;

namespace platform {

const char* const kDefaultEmulator = "dosbox";

bool StartsThroughTheShell(const Path&) {
  return false;
}

namespace {

// The emulator's process group while it runs, and the first signal passed
// on to it, shared with the handlers; whether it serves a caller's line,
// and whether the caller's terminal hung up.
volatile sig_atomic_t emulator_group = 0;
volatile sig_atomic_t signal_passed_on = 0;
volatile sig_atomic_t serves_line = 0;
volatile sig_atomic_t hung_up = 0;
// The pipe the handlers write a byte to, to wake WaitForLine.
int wake_pipe[2] = {-1, -1};

// The signals that end this program, which end the emulator too.
constexpr int kPassedOn[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kPassedOnCount = sizeof kPassedOn / sizeof kPassedOn[0];

// Everything here is async-signal-safe.
void Wake() {
  if (wake_pipe[1] < 0) return;
  char byte = 0;
  ssize_t ignored = write(wake_pipe[1], &byte, 1);  // a full pipe wakes anyway
  (void)ignored;
}

void PassOn(int signal_number) {
  int saved = errno;
  if (signal_number == SIGHUP && serves_line) {
    // The caller's terminal hung up: the line ends, and the door goes on
    // for its HANGUP seconds.
    hung_up = 1;
  } else {
    if (emulator_group > 0) kill(-static_cast<pid_t>(emulator_group), signal_number);
    if (signal_passed_on == 0) signal_passed_on = signal_number;
  }
  Wake();
  errno = saved;
}

void OnChild(int) {
  int saved = errno;
  Wake();
  errno = saved;
}

sigset_t PassedOnSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kPassedOn) sigaddset(&set, s);
  return set;
}

// The run's own directory, empty when there is none.
Path run_directory = {};

// How long the emulator has to end after a signal was passed on to it.
constexpr std::uint64_t kGraceMilliseconds = 3000;

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The environment the emulator gets: this program's, without an empty
// HOME and, when it may not open a window, with SDL's dummy drivers.
constexpr std::size_t kMaxVariables = 4096;

bool BuildEnvironment(bool window, const char** out) {
  std::size_t n = 0;
  for (char** p = environ; *p != nullptr; ++p) {
    if (std::strcmp(*p, "HOME=") == 0) continue;
    if (!window && (StartsWith(*p, "SDL_VIDEODRIVER=") || StartsWith(*p, "SDL_AUDIODRIVER=")))
      continue;
    if (window && std::strcmp(*p, "SDL_VIDEODRIVER=") == 0) continue;  // as if not set
    if (n == kMaxVariables) return false;
    out[n++] = *p;
  }
  if (!window) {
    out[n++] = "SDL_VIDEODRIVER=dummy";
    out[n++] = "SDL_AUDIODRIVER=dummy";
  } else if (const char* driver = std::getenv("SDL_VIDEODRIVER");
             driver == nullptr || *driver == 0) {
    // A display or none: never SDL's fallback to drawing in the terminal.
    const char* display = std::getenv("DISPLAY");
    out[n++] =
        display != nullptr && *display != 0 ? "SDL_VIDEODRIVER=x11" : "SDL_VIDEODRIVER=wayland";
  }
  out[n] = nullptr;
  return true;
}

}  // namespace

// A name with a slash as it is, another one looked up on PATH as the shell
// looks it up. ENOENT when there is none; EACCES when there is one that may
// not be run.
int FindProgram(const char* name, bool search, Path& found) {
  std::size_t n = std::strlen(name);
  if (n >= Path::kCapacity) return ENAMETOOLONG;
  if (!search || std::strchr(name, '/') != nullptr) {
    std::memcpy(found.text, name, n + 1);
    struct stat st;
    if (stat(found.text, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode) || access(found.text, X_OK) != 0) return EACCES;
    return 0;
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr || *path == 0) path = "/usr/local/bin:/usr/bin:/bin";
  int failure = ENOENT;
  for (const char* p = path;; ++p) {
    const char* end = std::strchr(p, ':');
    std::size_t length = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (length == 0) {
      p = ".";  // an empty entry is the current directory
      length = 1;
    }
    if (length + 1 + n < Path::kCapacity) {
      std::memcpy(found.text, p, length);
      found.text[length] = '/';
      std::memcpy(found.text + length + 1, name, n + 1);
      struct stat st;
      if (stat(found.text, &st) == 0 && S_ISREG(st.st_mode)) {
        if (access(found.text, X_OK) == 0) return 0;
        failure = EACCES;
      }
    }
    if (end == nullptr) return failure;
    p = end;
  }
}

bool IsThisProgram(const Path& name) {
  struct stat door, self;
  return stat(name.text, &door) == 0 && stat("/proc/self/exe", &self) == 0 &&
         door.st_dev == self.st_dev && door.st_ino == self.st_ino;
}

namespace {

// Whether a local X display (":N", "unix:N", with a screen after a dot or
// not) answers on its socket, as the file or, on Linux, in the abstract
// namespace. Another host's display is taken to be there.
bool XDisplayAnswers(const char* display) {
  const char* colon = std::strchr(display, ':');
  if (colon == nullptr) return false;
  std::size_t host = static_cast<std::size_t>(colon - display);
  if (host != 0 && !(host == 4 && std::strncmp(display, "unix", 4) == 0)) return true;
  char number[16];
  std::size_t n = 0;
  for (const char* p = colon + 1; *p >= '0' && *p <= '9' && n + 1 < sizeof number; ++p)
    number[n++] = *p;
  number[n] = 0;
  if (n == 0) return false;
  for (int abstract = 0; abstract < 2; ++abstract) {
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path + abstract, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%s",
                  number);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + abstract +
                                              std::strlen(address.sun_path + abstract));
    bool answered = connect(fd, reinterpret_cast<struct sockaddr*>(&address), length) == 0;
    close(fd);
    if (answered) return true;
  }
  return false;
}

}  // namespace

bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (display != nullptr && *display != 0) return XDisplayAnswers(display);
  return wayland != nullptr && *wayland != 0;
}

namespace {

// What the emulator's process does between fork and exec: only
// async-signal-safe calls. Any failure goes back through `report`.
[[noreturn]] void BecomeEmulator(const char* program, char* const* argv, char* const* env,
                                 const EmulatorStart& start, const bool* caught, pid_t parent,
                                 int report) {
  setpgid(0, 0);
#if defined(__linux__)
  // Killed by the system when this program ends, however it ends: no
  // emulator holds a node's ports after the run.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // this program has already gone
#else
  (void)parent;
#endif
  // The defaults for the signals this program catches or had set aside;
  // those it was started to ignore stay ignored.
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  for (int i = 0; i < kPassedOnCount; ++i)
    if (caught[i]) sigaction(kPassedOn[i], &by_default, nullptr);
  sigaction(SIGXFSZ, &by_default, nullptr);
  sigaction(SIGCHLD, &by_default, nullptr);
  sigaction(SIGPIPE, &by_default, nullptr);

  int error = 0;
  if (start.output != nullptr) {
    int fd = static_cast<int>(start.output->handle);
    if (dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) error = errno;
  } else {
    int fd = open("/dev/null", O_WRONLY);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) error = errno;
    if (fd > STDERR_FILENO) close(fd);
  }
  if (error == 0 && start.line) {
    // The caller's input is the line's to carry, not the emulator's.
    int fd = open("/dev/null", O_RDONLY);
    if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) error = errno;
    if (fd > STDERR_FILENO) close(fd);
  }
  if (error == 0 && start.directory != nullptr && chdir(start.directory) != 0) error = errno;
  if (error == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, env);
    error = errno;
  }
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Starts the emulator; 0 and its process, or the failure code.
int Spawn(const char* program, char* const* argv, char* const* env, const EmulatorStart& start,
          const bool* caught, pid_t& child) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    return error;
  }
  if (pid == 0) BecomeEmulator(program, argv, env, start, caught, parent, report[1]);
  close(report[1]);
  setpgid(pid, pid);  // as the child does, whichever comes first
  // The report pipe closes at the exec; before it, a failure comes back.
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return error != 0 ? error : ENOEXEC;
  }
  child = pid;
  return 0;
}

void SleepMilliseconds(long n) {
  struct timespec pause = {0, n * 1000000L};
  nanosleep(&pause, nullptr);  // a signal may cut it short: the loop looks again
}

// Waits for the emulator; once a signal has been passed on, for a few
// seconds more at most before it is killed.
int WaitFor(pid_t child) {
  int status = 0;
  std::uint64_t deadline = 0;
  bool killed = false;
  for (;;) {
    pid_t got = waitpid(child, &status, signal_passed_on ? WNOHANG : 0);
    if (got == child) return status;
    if (got < 0 && errno != EINTR) return 0;  // not ours to wait for: nothing to report
    if (!signal_passed_on) continue;
    if (deadline == 0) deadline = MonotonicMilliseconds() + kGraceMilliseconds;
    if (!killed && MonotonicMilliseconds() >= deadline) {
      kill(-child, SIGKILL);
      killed = true;
    }
    SleepMilliseconds(20);
  }
}

// Removes what is in the directory named in `path`, subdirectories a few
// levels deep included; `path` is as it was afterwards.
void RemoveEntries(Path& path, int depth) {
  DIR* directory = opendir(path.text);
  if (directory == nullptr) return;
  std::size_t length = std::strlen(path.text);
  while (struct dirent* entry = readdir(directory)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::size_t n = std::strlen(name);
    if (length + 1 + n >= Path::kCapacity) continue;
    path.text[length] = '/';
    std::memcpy(path.text + length + 1, name, n + 1);
    struct stat st;
    if (lstat(path.text, &st) == 0 && S_ISDIR(st.st_mode)) {
      if (depth > 0) RemoveEntries(path, depth - 1);
      rmdir(path.text);
    } else {
      unlink(path.text);
    }
    path.text[length] = 0;
  }
  closedir(directory);
}

// The emulator StartEmulator started, and what FinishEmulator puts back.
struct Running {
  pid_t child = 0;
  int error = 0;  // it could not be started
  bool ended = false;
  bool end_told = false;  // WaitForLine has told of its end
  int wait_status = 0;
  sigset_t passed, open, old_mask;
  struct sigaction old[kPassedOnCount];
  struct sigaction old_child, old_input, old_output;
};
Running running;

// Whether the emulator has ended (or never started); its status is kept
// for FinishEmulator.
bool Reap() {
  if (running.child <= 0) return true;
  if (running.ended) return true;
  int status = 0;
  pid_t got = waitpid(running.child, &status, WNOHANG);
  if (got == running.child) {
    running.ended = true;
    running.wait_status = status;
  } else if (got < 0 && errno == ECHILD) {
    running.ended = true;  // not ours to wait for: nothing to report
  }
  return running.ended;
}

}  // namespace

long posix::EmulatorProcess() {
  return running.ended ? 0 : running.child;
}

int posix::WakePipe() {
  return wake_pipe[0];
}

bool posix::TakeEmulatorEnd() {
  if (running.end_told || !Reap()) return false;
  running.end_told = true;
  return true;
}

bool posix::TakeHangUp() {
  if (!hung_up) return false;
  hung_up = 0;
  return true;
}

bool EmulatorText(const Path& name, Path& text) {
  std::memcpy(text.text, name.text, std::strlen(name.text) + 1);
  return true;
}

int MakeRunDirectory(Path& directory) {
  // Local to this machine and this user: the board directory may be on a
  // share that other hosts write, where no process number is unique.
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || base[0] != '/') base = "/tmp";
  std::size_t n = std::strlen(base);
  while (n > 1 && base[n - 1] == '/') --n;
  constexpr char kTemplate[] = "/zdrbox-XXXXXX";
  if (n + sizeof kTemplate > Path::kCapacity) return ENAMETOOLONG;
  Path name;
  std::memcpy(name.text, base, n);
  std::memcpy(name.text + n, kTemplate, sizeof kTemplate);
  // Held back before the directory exists, so that no signal comes between
  // its making and the note of its name.
  sigset_t passed = PassedOnSet(), old_mask;
  sigprocmask(SIG_BLOCK, &passed, &old_mask);
  if (mkdtemp(name.text) == nullptr) {
    int error = errno;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return error;
  }
  run_directory = name;
  directory = name;
  return 0;
}

void RemoveRunDirectory() {
  if (run_directory.text[0] == 0) return;
  RemoveEntries(run_directory, 4);
  rmdir(run_directory.text);
  run_directory.text[0] = 0;
}

int StartEmulator(const EmulatorStart& start) {
  running = Running{};
  hung_up = 0;
  // The program's own name leads its arguments.
  constexpr std::size_t kMaxArguments = 64;
  const char* words[kMaxArguments + 2];
  std::size_t count = 0;
  words[count++] = start.program;
  for (const char* const* a = start.arguments; *a != nullptr; ++a) {
    if (count > kMaxArguments) return E2BIG;
    words[count++] = *a;
  }
  words[count] = nullptr;
  const char* environment[kMaxVariables + 3];  // and SDL's drivers
  if (!BuildEnvironment(start.window, environment)) return E2BIG;
  Path program;
  if (int error = FindProgram(start.program, start.search, program); error != 0) return error;
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return errno;

  // The signals wait until the emulator's group is known, then reach it.
  running.passed = PassedOnSet();
  sigaddset(&running.passed, SIGCHLD);
  sigprocmask(SIG_BLOCK, &running.passed, &running.old_mask);
  running.open = running.old_mask;
  for (int s : kPassedOn) sigdelset(&running.open, s);
  sigdelset(&running.open, SIGCHLD);
  bool caught[kPassedOnCount];
  for (int i = 0; i < kPassedOnCount; ++i) {
    sigaction(kPassedOn[i], nullptr, &running.old[i]);
    caught[i] = running.old[i].sa_handler != SIG_IGN;  // under nohup, say: both ignore it
    if (!caught[i]) continue;
    struct sigaction pass = {};
    pass.sa_handler = PassOn;
    sigemptyset(&pass.sa_mask);
    sigaction(kPassedOn[i], &pass, nullptr);
  }
  // Its status is to be waited for, even where this program was started
  // with SIGCHLD ignored (which would have the system reap it unseen); its
  // end wakes WaitForLine.
  struct sigaction child_ended = {};
  child_ended.sa_handler = OnChild;
  child_ended.sa_flags = SA_NOCLDSTOP;
  sigemptyset(&child_ended.sa_mask);
  sigaction(SIGCHLD, &child_ended, &running.old_child);
  // Outside the terminal's foreground group, a read or a change of the
  // terminal would stop the emulator for good: it gets an error instead.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTIN, &ignore, &running.old_input);
  sigaction(SIGTTOU, &ignore, &running.old_output);

  // A signal held back before (MakeRunDirectory) is taken now: then the
  // emulator is not started at all.
  signal_passed_on = 0;
  sigprocmask(SIG_SETMASK, &running.open, nullptr);
  sigprocmask(SIG_BLOCK, &running.passed, nullptr);
  pid_t child = 0;
  if (signal_passed_on == 0) {
    running.error = Spawn(program.text, const_cast<char* const*>(words),
                          const_cast<char* const*>(environment), start, caught, child);
    if (running.error == 0) {
      emulator_group = child;
      running.child = child;
      // From now on a hang-up is the caller's leaving, on a line.
      serves_line = start.line ? 1 : 0;
    }
  }
  sigprocmask(SIG_SETMASK, &running.open, nullptr);
  if (running.error == 0 && child == 0) return kEndedBeforeStart;
  return running.error;
}

int FinishEmulator() {
  int wait_status = 0;
  if (running.child > 0) wait_status = running.ended ? running.wait_status : WaitFor(running.child);
  sigprocmask(SIG_BLOCK, &running.passed, nullptr);
  emulator_group = 0;
  serves_line = 0;
  for (int i = 0; i < kPassedOnCount; ++i) sigaction(kPassedOn[i], &running.old[i], nullptr);
  sigaction(SIGCHLD, &running.old_child, nullptr);
  sigaction(SIGTTIN, &running.old_input, nullptr);
  sigaction(SIGTTOU, &running.old_output, nullptr);
  int passed_on = signal_passed_on;
  sigprocmask(SIG_SETMASK, &running.old_mask, nullptr);
  running.child = 0;
  if (passed_on != 0) return 128 + passed_on;  // told to end, whatever the emulator then returned
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

void EndEmulator() {
  if (running.child > 0 && !running.ended) kill(-running.child, SIGKILL);
}

int RunEmulator(const EmulatorStart& start, int& status) {
  int error = StartEmulator(start);
  int finished = FinishEmulator();
  if (error == 0 || error == kEndedBeforeStart) status = finished;
  return error == kEndedBeforeStart ? 0 : error;
}

}  // namespace platform
