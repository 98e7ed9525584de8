// The loopback line on POSIX: the listener the emulator's modem dials, the
// check that the connection is the emulator's, and the network of its own.
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix.h"

namespace platform {
namespace {

bool LocalAddress(int fd, bool peer, struct sockaddr_in& address) {
  socklen_t length = sizeof address;
  struct sockaddr* a = reinterpret_cast<struct sockaddr*>(&address);
  int r = peer ? getpeername(fd, a, &length) : getsockname(fd, a, &length);
  return r == 0 && address.sin_family == AF_INET;
}

bool WriteSmallFile(const char* name, const char* text) {
  int fd = open(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t n = std::strlen(text);
  bool good = write(fd, text, n) == static_cast<ssize_t>(n);
  return close(fd) == 0 && good;
}

// The socket inode of the connection from `from` to `to` in the system's
// table of TCP connections (this network's /proc/net/tcp), or 0.
unsigned long ConnectionInode(const struct sockaddr_in& from, const struct sockaddr_in& to) {
  // In a network of its own the table holds the line alone; on the
  // system's network it may be long, and is read a piece at a time.
  int fd = open("/proc/self/net/tcp", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[8192];
  std::size_t held = 0;
  unsigned long found = 0;
  bool header = true;
  for (;;) {
    ssize_t r = read(fd, buffer + held, sizeof buffer - 1 - held);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    held += static_cast<std::size_t>(r);
    buffer[held] = 0;
    char* line = buffer;
    for (char* end; (end = std::strchr(line, '\n')) != nullptr; line = end + 1) {
      *end = 0;
      if (header) {
        header = false;
        continue;
      }
      unsigned local_address = 0, local_port = 0, remote_address = 0, remote_port = 0;
      unsigned long inode = 0;
      // sl local rem st tx:rx tr:when retransmits uid timeout inode
      if (std::sscanf(line, " %*s %x:%x %x:%x %*s %*s %*s %*s %*s %*s %lu", &local_address,
                      &local_port, &remote_address, &remote_port, &inode) != 5)
        continue;
      // The table shows each address as the bytes it holds in memory.
      if (local_address == from.sin_addr.s_addr && local_port == ntohs(from.sin_port) &&
          remote_address == to.sin_addr.s_addr && remote_port == ntohs(to.sin_port))
        found = inode;
    }
    held = static_cast<std::size_t>(buffer + held - line);
    std::memmove(buffer, line, held);
    if (held == sizeof buffer - 1) held = 0;  // no line is that long
    if (found != 0) break;
  }
  close(fd);
  return found;
}

// Whether one of the process's descriptors is the socket of that inode.
bool HoldsSocket(long process, unsigned long inode) {
  char directory[64], name[64 + 256], target[64], expected[64];
  std::snprintf(directory, sizeof directory, "/proc/%ld/fd", process);
  std::snprintf(expected, sizeof expected, "socket:[%lu]", inode);
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(8) char entries[4096];
  bool holds = false;
  for (;;) {
    ssize_t n = getdents64(fd, entries, sizeof entries);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n && !holds;) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      at += entry->d_reclen;
      if (entry->d_name[0] == '.') continue;
      std::snprintf(name, sizeof name, "%s/%s", directory, entry->d_name);
      ssize_t length = readlink(name, target, sizeof target - 1);
      if (length <= 0) continue;
      target[length] = 0;
      holds = std::strcmp(target, expected) == 0;
    }
    if (holds) break;
  }
  close(fd);
  return holds;
}

// Puts this process in a network of its own with its loopback interface
// up: 0, kSharedNetwork when the system refuses the namespaces (nothing
// has changed), or the failure code of a step after them.
int Isolate() {
  uid_t user = geteuid();
  gid_t group = getegid();
  // As root a network of its own; otherwise in a user namespace of its own
  // too, in one step, so that a system that refuses either changes nothing.
  int kinds = user == 0 ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET;
  if (unshare(kinds) != 0) return kSharedNetwork;
  if (user != 0) {
    // The same user and group inside, so that files are made and read as
    // before; the supplementary groups still count.
    char map[64];
    if (!WriteSmallFile("/proc/self/setgroups", "deny")) return errno != 0 ? errno : EIO;
    std::snprintf(map, sizeof map, "%lu %lu 1", static_cast<unsigned long>(user),
                  static_cast<unsigned long>(user));
    if (!WriteSmallFile("/proc/self/uid_map", map)) return errno != 0 ? errno : EIO;
    std::snprintf(map, sizeof map, "%lu %lu 1", static_cast<unsigned long>(group),
                  static_cast<unsigned long>(group));
    if (!WriteSmallFile("/proc/self/gid_map", map)) return errno != 0 ? errno : EIO;
  }
  // A new network's loopback interface starts down.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  struct ifreq request = {};
  std::memcpy(request.ifr_name, "lo", 3);
  int failure = 0;
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) failure = errno;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (failure == 0 && ioctl(fd, SIOCSIFFLAGS, &request) != 0) failure = errno;
  close(fd);
  return failure;
}

}  // namespace

int ListenOnLoopback(Listener& listener) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0 || !LocalAddress(fd, false, address)) {
    int error = errno;
    close(fd);
    return error;
  }
  listener.handle = fd;
  listener.port = ntohs(address.sin_port);
  return 0;
}

int AcceptConnection(const Listener& listener, Stream& connection) {
  connection = Stream{};
  for (;;) {
    int fd =
        accept4(static_cast<int>(listener.handle), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      // A key the caller types goes out at once, not with the next one.
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      connection.handle = fd;
      connection.kind = StreamKind::kSocket;
      return 0;
    }
    if (errno == EINTR) continue;
    // A connection that went away before it was taken is none.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return 0;
    return errno;
  }
}

void CloseListener(Listener& listener) {
  if (listener.handle >= 0) close(static_cast<int>(listener.handle));
  listener.handle = -1;
  listener.port = 0;
}

bool IsEmulatorsConnection(const Stream& connection, const Listener& listener) {
  struct sockaddr_in peer, here;
  int fd = static_cast<int>(connection.handle);
  if (!LocalAddress(fd, true, peer) || !LocalAddress(fd, false, here)) return false;
  long process = posix::EmulatorProcess();
  if (process <= 0 || ntohs(here.sin_port) != listener.port) return false;
  unsigned long inode = ConnectionInode(peer, here);
  return inode != 0 && HoldsSocket(process, inode);
}

int KeepOffTheNetwork() {
  // A system may allow the namespaces and then refuse what is to be done in
  // them (a confinement that leaves no capability there, as Ubuntu's for
  // unprivileged user namespaces), which cannot be undone: a child tries
  // first, and this process follows only where the child could.
  pid_t trial = fork();
  if (trial < 0) return kSharedNetwork;
  if (trial == 0) _exit(Isolate() == 0 ? 0 : 1);
  int status = 0;
  while (waitpid(trial, &status, 0) < 0) {
    if (errno != EINTR) return kSharedNetwork;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return kSharedNetwork;
  int failure = Isolate();
  return failure == kSharedNetwork ? EPERM : failure;  // what the child could, this one must
}

}  // namespace platform
