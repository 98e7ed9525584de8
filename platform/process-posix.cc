// Standard output, exit, breaks, the door and the confirmation key on POSIX.
//
// Ctrl-C (SIGINT) stands for the PC's break keys. Outside the question it
// ends a program at once with status 255; at the question it ends it the
// Ctrl-Break way, with "^C" on the terminal. Keys come from the controlling
// terminal, whose settings are put back on every way out.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "chars/command_line.h"
#include "platform/platform.h"

extern char** environ;

namespace platform {

const char kLineEnd[] = "\n";

namespace {

// Key input state, shared with the signal handlers.
int terminal = -1;
// The console text not written yet, shared with the break handler.
const unsigned char* unwritten = nullptr;
const volatile std::size_t* unwritten_size = nullptr;
struct termios saved_settings;
volatile sig_atomic_t key_input_on = 0;

void RestoreTerminal() {
  if (key_input_on) {
    tcsetattr(terminal, TCSANOW, &saved_settings);
    key_input_on = 0;
  }
}

// Everything here is async-signal-safe.
void WriteUnwritten() {
  if (unwritten == nullptr) return;
  const unsigned char* p = unwritten;
  std::size_t n = *unwritten_size;
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void OnBreak(int) {
  if (key_input_on) {
    tcflush(terminal, TCIFLUSH);
    ssize_t ignored = write(terminal, "^C\n", 3);
    (void)ignored;
    RestoreTerminal();
  }
  int saved = errno;
  WriteUnwritten();
  errno = saved;
  _exit(255);
}

// SIGTERM, SIGHUP or SIGQUIT at the question: put the terminal back, then
// die of the signal as if we had never caught it.
void OnTermination(int signal_number) {
  RestoreTerminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void SetHandler(int signal_number, void (*handler)(int), struct sigaction* old = nullptr) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, old);
}

// SIGTERM, SIGHUP and SIGQUIT as they were before the question; a signal
// the program was started to ignore (under nohup, say) stays ignored.
struct sigaction old_termination, old_hangup, old_quit;

void CatchTermination(int signal_number, struct sigaction& old) {
  sigaction(signal_number, nullptr, &old);
  if (old.sa_handler != SIG_IGN) SetHandler(signal_number, OnTermination);
}

}  // namespace

// Standard output is written like any file, with the same failure codes.
int WriteStandardOutput(const void* bytes, std::size_t n) {
  return WriteBytes(File{STDOUT_FILENO}, bytes, n);
}

void NoteUnwrittenOutput(const unsigned char* bytes, const volatile std::size_t* size) {
  unwritten_size = size;
  unwritten = bytes;
}

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void Exit(int status) {
  RestoreTerminal();
  std::exit(status);
}

void InstallBreakHandling() {
  SetHandler(SIGINT, OnBreak);
  // A file grown past the size limit is a write the disk cannot take in
  // full: the write fails with EFBIG and is reported, instead of the
  // signal killing the program halfway.
  SetHandler(SIGXFSZ, SIG_IGN);
}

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

bool BeginKeyInput() {
  terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return false;
  if (tcgetattr(terminal, &saved_settings) != 0) {
    close(terminal);
    terminal = -1;
    return false;
  }
  struct termios keys = saved_settings;
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // ISIG stays: Ctrl-C is the break
  // Only Ctrl-C is special at the question: Ctrl-\ and Ctrl-Z are keys
  // like any other, as they were on the PC, not signals.
  keys.c_cc[VQUIT] = _POSIX_VDISABLE;
  keys.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  keys.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  CatchTermination(SIGTERM, old_termination);
  CatchTermination(SIGHUP, old_hangup);
  CatchTermination(SIGQUIT, old_quit);
  key_input_on = 1;
  if (tcsetattr(terminal, TCSANOW, &keys) != 0) {
    // A terminal that cannot read single keys without echo is no keyboard
    // for the question: it counts as none.
    EndKeyInput();
    return false;
  }
  return true;
}

int ReadKey() {
  for (;;) {
    unsigned char key = 0;
    ssize_t r = read(terminal, &key, 1);
    if (r == 1) return key;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

void EndKeyInput() {
  RestoreTerminal();
  sigaction(SIGTERM, &old_termination, nullptr);
  sigaction(SIGHUP, &old_hangup, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (terminal >= 0) close(terminal);
  terminal = -1;
}

}  // namespace platform
