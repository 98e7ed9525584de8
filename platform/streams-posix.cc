// The caller's byte streams on POSIX: standard input and output, or a
// socket a BBS handed zdrbox, read and written without waiting.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/platform.h"

namespace platform {
namespace {

// The kind of the open descriptor, or its failure code.
int KindOf(int fd, StreamKind& kind) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISSOCK(st.st_mode))
    kind = StreamKind::kSocket;
  else if (isatty(fd) == 1)
    kind = StreamKind::kTerminal;
  else
    kind = StreamKind::kPipe;
  return 0;
}

bool Gone(int error) {
  return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == EIO;
}

}  // namespace

int OpenStandardStreams(Stream& input, Stream& output) {
  int in = KindOf(STDIN_FILENO, input.kind);
  int out = KindOf(STDOUT_FILENO, output.kind);
  if (in != 0) input.kind = StreamKind::kClosed;
  if (out != 0) output.kind = StreamKind::kClosed;
  if (in != 0 || out != 0) return in != 0 ? in : out;
  input.handle = STDIN_FILENO;
  output.handle = STDOUT_FILENO;
  // A caller that closed its end fails the write instead of ending zdrbox.
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

int OpenInheritedSocket(std::uint64_t number, Stream& socket) {
  if (number > static_cast<std::uint64_t>(INT_MAX)) return EBADF;
  int fd = static_cast<int>(number);
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (!S_ISSOCK(st.st_mode)) return ENOTSOCK;
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return errno;
  if (type != SOCK_STREAM) return EPROTOTYPE;
  struct sockaddr_storage peer;
  length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &length) != 0) return errno;
  // The emulator must not hold the caller's socket: the BBS sees the
  // caller's end only when nobody holds it.
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) return errno;
  socket.handle = fd;
  socket.kind = StreamKind::kSocket;
  return 0;
}

int ReadStream(const Stream& stream, void* bytes, std::size_t n, std::size_t* got) {
  *got = 0;
  int fd = static_cast<int>(stream.handle);
  for (;;) {
    ssize_t r =
        stream.kind == StreamKind::kSocket ? recv(fd, bytes, n, MSG_DONTWAIT) : read(fd, bytes, n);
    if (r > 0) {
      *got = static_cast<std::size_t>(r);
      return 0;
    }
    if (r == 0) return kStreamEnded;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    // A terminal whose other side has closed says EIO.
    return Gone(errno) ? kStreamEnded : errno;
  }
}

int WriteStream(const Stream& stream, const void* bytes, std::size_t n, std::size_t* put) {
  *put = 0;
  int fd = static_cast<int>(stream.handle);
  // After poll said writable, a pipe takes PIPE_BUF bytes without waiting.
  if (stream.kind != StreamKind::kSocket && n > PIPE_BUF) n = PIPE_BUF;
  for (;;) {
    ssize_t w = stream.kind == StreamKind::kSocket ? send(fd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL)
                                                   : write(fd, bytes, n);
    if (w >= 0) {
      *put = static_cast<std::size_t>(w);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return Gone(errno) ? kStreamEnded : errno;
  }
}

void CloseStream(Stream& stream) {
  if (stream.handle >= 0) close(static_cast<int>(stream.handle));
  stream.handle = -1;
  stream.kind = StreamKind::kClosed;
}

void ReleaseStream(Stream& stream) {
  stream = Stream{};
}

}  // namespace platform
