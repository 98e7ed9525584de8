// The confirmation key on POSIX: single keys from the controlling terminal,
// without echo and without Enter, its settings put back on every way out.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix.h"

namespace platform {
namespace {

// Key input state, shared with the signal handlers.
int terminal = -1;
struct termios saved_settings;
volatile sig_atomic_t key_input_on = 0;

// SIGTERM, SIGHUP or SIGQUIT at the question: put the terminal back, then
// die of the signal as if we had never caught it.
void OnTermination(int signal_number) {
  posix::RestoreTerminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// SIGTERM, SIGHUP and SIGQUIT as they were before the question; a signal
// the program was started to ignore (under nohup, say) stays ignored.
struct sigaction old_termination, old_hangup, old_quit;

void CatchTermination(int signal_number, struct sigaction& old) {
  sigaction(signal_number, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void posix::RestoreTerminal() {
  if (key_input_on) {
    tcsetattr(terminal, TCSANOW, &saved_settings);
    key_input_on = 0;
  }
}

void posix::EndKeyInputAtBreak() {
  if (!key_input_on) return;
  tcflush(terminal, TCIFLUSH);
  ssize_t ignored = write(terminal, "^C\n", 3);
  (void)ignored;
  RestoreTerminal();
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
  posix::RestoreTerminal();
  sigaction(SIGTERM, &old_termination, nullptr);
  sigaction(SIGHUP, &old_hangup, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (terminal >= 0) close(terminal);
  terminal = -1;
}

}  // namespace platform
