// Starting the emulator on POSIX: an explicit argument list, a process
// group of its own, its output to the log or /dev/null, and the signals
// that end this program passed on to it. While it runs, SIGCHLD (and a
// caller's SIGHUP) wake WaitForLine through a pipe of its own.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/posix.h"

extern char** environ;

namespace platform {

const char* const kDefaultEmulator = "dosbox";

namespace {

// The emulator's process group while it runs, shared with the handlers.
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
    // The caller's terminal hung up: the line ends, the door goes on.
    hung_up = 1;
  } else {
    if (emulator_group > 0) kill(-static_cast<pid_t>(emulator_group), signal_number);
    signal_passed_on = 1;
  }
  Wake();
  errno = saved;
}

void OnChild(int) {
  int saved = errno;
  Wake();
  errno = saved;
}

// The emulator's process, its status once it has ended, and the signal
// handling in place while it runs.
struct Running {
  pid_t child = 0;
  bool ended = false;
  bool end_taken = false;  // WaitForLine has told of the end
  int wait_status = 0;
  struct sigaction old[kPassedOnCount];
  struct sigaction old_input, old_output, old_child;
};
Running running;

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
    if (n == kMaxVariables) return false;
    out[n++] = *p;
  }
  if (!window) {
    out[n++] = "SDL_VIDEODRIVER=dummy";
    out[n++] = "SDL_AUDIODRIVER=dummy";
  }
  out[n] = nullptr;
  return true;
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
    if (running.ended) return running.wait_status;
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

// Whether the emulator has ended; its status is kept for FinishEmulator.
bool ReapEmulator() {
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

// The signal handling as it was before StartEmulator.
void RestoreSignals() {
  emulator_group = 0;
  serves_line = 0;
  for (int i = 0; i < kPassedOnCount; ++i) sigaction(kPassedOn[i], &running.old[i], nullptr);
  sigaction(SIGTTIN, &running.old_input, nullptr);
  sigaction(SIGTTOU, &running.old_output, nullptr);
  sigaction(SIGCHLD, &running.old_child, nullptr);
  running.child = 0;
}

}  // namespace

bool EmulatorText(const Path& name, Path& text) {
  std::memcpy(text.text, name.text, std::strlen(name.text) + 1);
  return true;
}

long posix::EmulatorProcess() {
  return running.ended ? 0 : running.child;
}

int posix::WakePipe() {
  return wake_pipe[0];
}

bool posix::TakeEmulatorEnd() {
  if (running.child <= 0 || running.end_taken) return false;
  running.end_taken = ReapEmulator();
  return running.end_taken;
}

bool posix::TakeHangUp() {
  if (!hung_up) return false;
  hung_up = 0;
  return true;
}

int StartEmulator(const EmulatorStart& start) {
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
  const char* environment[kMaxVariables + 3];
  if (!BuildEnvironment(start.window, environment)) return E2BIG;

  // Its standard output and error: the log, or nothing.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (start.output != nullptr) {
    int fd = static_cast<int>(start.output->handle);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  // The caller's input is the line's, not the emulator's.
  if (start.line)
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  // A group of its own, every signal unblocked, and the defaults for those
  // this program catches or had set aside (the file-size limit, a broken
  // pipe, a child's end).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t passed, defaults, none, old_mask;
  sigemptyset(&passed);
  for (int s : kPassedOn) sigaddset(&passed, s);
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attributes, &none);

  // The signals wait until the emulator's group is known, then reach it.
  sigaddset(&passed, SIGCHLD);
  sigprocmask(SIG_BLOCK, &passed, &old_mask);
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    int error = errno;
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
  }
  running = Running{};
  hung_up = 0;
  serves_line = start.line ? 1 : 0;
  struct sigaction* old = running.old;
  for (int i = 0; i < kPassedOnCount; ++i) {
    sigaction(kPassedOn[i], nullptr, &old[i]);
    if (old[i].sa_handler == SIG_IGN) continue;  // under nohup, say: both ignore it
    struct sigaction pass = {};
    pass.sa_handler = PassOn;
    sigemptyset(&pass.sa_mask);
    sigaction(kPassedOn[i], &pass, nullptr);
    sigaddset(&defaults, kPassedOn[i]);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Outside the terminal's foreground group, a read or a change of the
  // terminal would stop the emulator for good: it gets an error instead.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTIN, &ignore, &running.old_input);
  sigaction(SIGTTOU, &ignore, &running.old_output);
  struct sigaction child_ended = {};
  child_ended.sa_handler = OnChild;
  child_ended.sa_flags = SA_NOCLDSTOP;
  sigemptyset(&child_ended.sa_mask);
  sigaction(SIGCHLD, &child_ended, &running.old_child);

  signal_passed_on = 0;
  pid_t child = 0;
  char* const* argv = const_cast<char* const*>(words);
  char* const* env = const_cast<char* const*>(environment);
  int error = start.search ? posix_spawnp(&child, start.program, &actions, &attributes, argv, env)
                           : posix_spawn(&child, start.program, &actions, &attributes, argv, env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error == 0) {
    emulator_group = child;
    running.child = child;
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  if (error != 0) RestoreSignals();
  return error;
}

int FinishEmulator() {
  int status = 0;
  if (running.child > 0) {
    int wait_status = WaitFor(running.child);
    status = WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
  }
  RestoreSignals();
  return status;
}

void EndEmulator() {
  if (running.child > 0 && !running.ended) kill(-running.child, SIGKILL);
}

int RunEmulator(const EmulatorStart& start, int& status) {
  int error = StartEmulator(start);
  if (error == 0) status = FinishEmulator();
  return error;
}

}  // namespace platform
