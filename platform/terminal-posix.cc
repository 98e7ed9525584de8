// The caller's terminal in raw mode on POSIX, its settings put back on
// every way out.
#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix.h"

namespace platform {
namespace {

// Shared with the handlers that put it back.
int raw_terminal = -1;
struct termios saved;
volatile sig_atomic_t raw_on = 0;

}  // namespace

void posix::RestoreRawTerminal() {
  if (!raw_on) return;
  tcsetattr(raw_terminal, TCSANOW, &saved);
  raw_on = 0;
}

int BeginRawTerminal(const Stream& terminal) {
  int fd = static_cast<int>(terminal.handle);
  if (tcgetattr(fd, &saved) != 0) return errno;
  struct termios raw = saved;
  raw.c_iflag &= static_cast<tcflag_t>(
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF));
  raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
  raw.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB));
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_terminal = fd;
  raw_on = 1;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    int error = errno;
    posix::RestoreRawTerminal();
    return error;
  }
  return 0;
}

void EndRawTerminal() {
  posix::RestoreRawTerminal();
}

}  // namespace platform
