// Starting the door on POSIX: the program file itself, never a shell or a
// search, with the words of the door's command line as its arguments.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "chars/command_line.h"
#include "platform/platform.h"

extern char** environ;

namespace platform {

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

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  int error = posix_spawn(&child, program.text, nullptr, &attributes,
                          const_cast<char* const*>(words), environ);
  posix_spawnattr_destroy(&attributes);
  if (error == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return error == 0;
}

}  // namespace platform
