// Starting the emulator on POSIX: an explicit argument list, a process
// group of its own, its output to the log or /dev/null, and the signals
// that end this program passed on to it.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

extern char** environ;

namespace platform {

const char* const kDefaultEmulator = "dosbox";

namespace {

// The emulator's process group while it runs, shared with the handler.
volatile sig_atomic_t emulator_group = 0;
volatile sig_atomic_t signal_passed_on = 0;

// The signals that end this program, which end the emulator too.
constexpr int kPassedOn[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kPassedOnCount = sizeof kPassedOn / sizeof kPassedOn[0];

// Async-signal-safe.
void PassOn(int signal_number) {
  int saved = errno;
  if (emulator_group > 0) kill(-static_cast<pid_t>(emulator_group), signal_number);
  signal_passed_on = 1;
  errno = saved;
}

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

}  // namespace

bool EmulatorText(const Path& name, Path& text) {
  std::memcpy(text.text, name.text, std::strlen(name.text) + 1);
  return true;
}

int RunEmulator(const EmulatorStart& start, int& status) {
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

  // A group of its own, every signal unblocked, and the defaults for those
  // this program catches or had set aside (the file-size limit).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t passed, defaults, none, old_mask;
  sigemptyset(&passed);
  for (int s : kPassedOn) sigaddset(&passed, s);
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);

  // The signals wait until the emulator's group is known, then reach it.
  sigprocmask(SIG_BLOCK, &passed, &old_mask);
  struct sigaction old[kPassedOnCount];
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
  struct sigaction ignore = {}, old_input, old_output;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTIN, &ignore, &old_input);
  sigaction(SIGTTOU, &ignore, &old_output);

  signal_passed_on = 0;
  pid_t child = 0;
  char* const* argv = const_cast<char* const*>(words);
  char* const* env = const_cast<char* const*>(environment);
  int error = start.search ? posix_spawnp(&child, start.program, &actions, &attributes, argv, env)
                           : posix_spawn(&child, start.program, &actions, &attributes, argv, env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error == 0) emulator_group = child;
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);

  if (error == 0) {
    int wait_status = WaitFor(child);
    status = WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
  }
  emulator_group = 0;
  for (int i = 0; i < kPassedOnCount; ++i) sigaction(kPassedOn[i], &old[i], nullptr);
  sigaction(SIGTTIN, &old_input, nullptr);
  sigaction(SIGTTOU, &old_output, nullptr);
  return error;
}

}  // namespace platform
