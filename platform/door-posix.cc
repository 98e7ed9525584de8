// Starting the door on POSIX: the program file itself, never a shell or a
// search, with the words of the door's command line as its arguments.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "chars/command_line.h"
#include "platform/platform.h"
#include "platform/posix.h"

extern char** environ;

namespace platform {
namespace {

// The door while it runs, and the first signal passed on to it, shared
// with the handler.
volatile sig_atomic_t door_process = 0;
volatile sig_atomic_t signal_passed_on = 0;

// What a BBS sends the program it started to end it: passed on to the door,
// so that no door outlives the ZDRPICK that started it.
constexpr int kPassedOn[] = {SIGHUP, SIGTERM};
constexpr int kPassedOnCount = sizeof kPassedOn / sizeof kPassedOn[0];

// Async-signal-safe.
void PassOn(int signal_number) {
  int saved = errno;
  if (door_process > 0) kill(static_cast<pid_t>(door_process), signal_number);
  if (signal_passed_on == 0) signal_passed_on = signal_number;
  errno = saved;
}

// Ends this program by the signal, as the one who sent it expects.
[[noreturn]] void EndBy(int signal_number) {
  posix::RestoreTerminal();
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // not reached: the signal ends the program
}

}  // namespace

bool RunProgram(const char* name, const unsigned char* command_line, std::size_t n) {
  Path program;
  LookUpName(name, program);
  // The program gets the words of the line as its arguments, after its name.
  constexpr std::size_t kMaxLine = 255;
  if (n > kMaxLine) n = kMaxLine;
  char storage[kMaxLine + 1];
  const char* words[kMaxLine / 2 + 3];
  words[0] = program.text;
  chars::SplitWords(command_line, n, storage, words + 1);

  // The door gets the breaks while it runs; we only wait for it.
  struct sigaction ignore = {}, old_interrupt, old_quit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // The signals that end this program wait until the door is known, then
  // reach it; those this program was started to ignore stay ignored.
  sigset_t passed, old_mask;
  sigemptyset(&passed);
  for (int s : kPassedOn) sigaddset(&passed, s);
  sigprocmask(SIG_BLOCK, &passed, &old_mask);
  struct sigaction old[kPassedOnCount];
  signal_passed_on = 0;
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (int i = 0; i < kPassedOnCount; ++i) {
    sigaction(kPassedOn[i], nullptr, &old[i]);
    if (old[i].sa_handler == SIG_IGN) continue;
    struct sigaction pass = {};
    pass.sa_handler = PassOn;
    sigemptyset(&pass.sa_mask);
    sigaction(kPassedOn[i], &pass, nullptr);
    sigaddset(&defaults, kPassedOn[i]);
  }
  // Its status is waited for even where this program was started with
  // SIGCHLD ignored, and the door gets the default.
  struct sigaction by_default = {}, old_child;
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(SIGCHLD, &by_default, &old_child);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The door gets the breaks as this program was started with them: a BBS
  // that has them ignored has them ignored by the door too.
  if (!posix::BreakIgnoredAtStart()) sigaddset(&defaults, SIGINT);
  if (old_quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGXFSZ);
  sigaddset(&defaults, SIGCHLD);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  int error = posix_spawn(&child, program.text, nullptr, &attributes,
                          const_cast<char* const*>(words), environ);
  posix_spawnattr_destroy(&attributes);
  if (error == 0) door_process = child;
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigprocmask(SIG_UNBLOCK, &passed, nullptr);
  if (error == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigprocmask(SIG_BLOCK, &passed, nullptr);
  door_process = 0;
  for (int i = 0; i < kPassedOnCount; ++i) sigaction(kPassedOn[i], &old[i], nullptr);
  sigaction(SIGCHLD, &old_child, nullptr);
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  int passed_on = signal_passed_on;
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  // Told to end while the door ran: now that it has ended, so does this
  // program.
  if (passed_on != 0) EndBy(passed_on);
  return error == 0;
}

}  // namespace platform
