// The line's wait on POSIX: poll() on the streams, the listener and the
// pipe the signal handlers wake it through.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix.h"

namespace platform {

int WaitForLine(StreamWatch* watches, std::size_t n, const Listener* listener,
                std::uint32_t milliseconds, LineEvents& events) {
  posix::ShowBeforeWaiting();
  events = LineEvents{};
  struct pollfd fds[8];
  nfds_t count = 0;
  for (std::size_t i = 0; i < n && count < 6; ++i) {
    StreamWatch& w = watches[i];
    w.readable = w.writable = w.gone = false;
    fds[count].fd = static_cast<int>(w.stream->handle);
    fds[count].events = static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0));
    fds[count].revents = 0;
    ++count;
  }
  nfds_t listener_at = count;
  if (listener != nullptr) fds[count++] = {static_cast<int>(listener->handle), POLLIN, 0};
  nfds_t wake_at = count;
  int wake = posix::WakePipe();
  if (wake >= 0) fds[count++] = {wake, POLLIN, 0};

  // The emulator's end and a hang-up each write to the wake pipe, which
  // the wait sees; only then is it worth asking after them.
  int timeout = milliseconds >= 0x7FFFFFFFu ? -1 : static_cast<int>(milliseconds);
  int r = poll(fds, count, timeout);
  if (r < 0 && errno != EINTR) return errno;
  if (r > 0) {
    for (std::size_t i = 0; i < n && i < 6; ++i) {
      short got = fds[i].revents;
      StreamWatch& w = watches[i];
      bool hung = (got & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      // The read or the write that follows finds out what the end was.
      w.readable = w.read && ((got & POLLIN) != 0 || hung);
      w.writable = w.write && ((got & POLLOUT) != 0 || hung);
      // A write end whose reader has gone, a terminal hung up: told even
      // when nothing waits to be written.
      w.gone = hung && !w.read;
    }
    if (listener != nullptr) events.connection = (fds[listener_at].revents & POLLIN) != 0;
    if (wake >= 0 && (fds[wake_at].revents & POLLIN) != 0) {
      char bytes[64];
      while (read(wake, bytes, sizeof bytes) > 0) {
      }
      events.emulator_ended = posix::TakeEmulatorEnd();
    }
  }
  events.hang_up = posix::TakeHangUp();
  return 0;
}

}  // namespace platform
