// Files on POSIX: opened, written, synced, named anew and removed, with the
// failure codes the programs report.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/refusals-posix.h"

namespace platform {
namespace {

// A write the disk cannot take in full is reported as kDiskFull, whatever the
// system called it.
int FailureCode(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    default:
      return error != 0 ? error : EIO;
  }
}

int Failed() {
  return FailureCode(errno);
}

int Fd(File file) {
  return static_cast<int>(file.handle);
}

// Whether the file lives in memory (tmpfs, ramfs), where no read waits,
// though the system will not say so for each read.
bool InMemory(int fd) {
#if defined(__linux__)
  constexpr unsigned long kTmpfs = 0x01021994, kRamfs = 0x858458f6;
  struct statfs volume;
  if (fstatfs(fd, &volume) != 0) return false;
  unsigned long type = static_cast<unsigned long>(volume.f_type);
  return type == kTmpfs || type == kRamfs;
#else
  (void)fd;
  return false;
#endif
}

// Reads from `offset` (-1: the file's position, which moves on) what the
// system has at hand, without waiting: from a regular file what no disk
// must fetch first, from a pipe or a terminal what is there to read. -1
// with errno EAGAIN where the read would wait, and where the file system
// cannot tell (a share, FUSE): such a read is taken to wait.
ssize_t ReadAtHand(int fd, void* bytes, std::size_t n, off_t offset) {
#if defined(RWF_NOWAIT)
  struct iovec piece = {bytes, n};
  ssize_t r = preadv2(fd, &piece, 1, offset, RWF_NOWAIT);
  if (r >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)) return r;
#endif
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (S_ISREG(st.st_mode) && !InMemory(fd)) {
    errno = EAGAIN;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    struct pollfd ready = {fd, POLLIN, 0};
    int r = poll(&ready, 1, 0);
    if (r <= 0) {
      if (r == 0) errno = EAGAIN;
      return -1;
    }
  }
  return offset < 0 ? read(fd, bytes, n) : pread(fd, bytes, n, offset);
}

// A read as read(2) gives it (offset -1) or pread(2), where it would wait
// after the console's text for a terminal is shown.
ssize_t ReadShowingFirst(int fd, void* bytes, std::size_t n, off_t offset) {
  if (posix::TerminalTextHeld()) {
    ssize_t r = ReadAtHand(fd, bytes, n, offset);
    if (r >= 0 || errno != EAGAIN) return r;
    posix::ShowBeforeWaiting();
  }
  return offset < 0 ? read(fd, bytes, n) : pread(fd, bytes, n, offset);
}

}  // namespace

FailureText DescribeFailure(int code) {
  FailureText text;
  const char* said =
      code == kNotAFile ? "not a regular file" : std::strerror(code == kDiskFull ? ENOSPC : code);
  std::snprintf(text.text, sizeof text.text, "%s", said);
  return text;
}

bool IsMissing(int code) {
  return code == ENOENT || code == ENOTDIR;
}

int OpenForReading(const Path& name, File& file) {
  int fd = open(name.text, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failed();
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return EISDIR;
  }
  file.handle = fd;
  return 0;
}

int OpenRegularForReading(const Path& name, File& file) {
  // Without waiting: a FIFO would hold the open until a writer came.
  int fd = open(name.text, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Failed();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : kNotAFile;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.handle = fd;
  return 0;
}

int CreateForWriting(const Path& name, File& file) {
  // Always a new file: emptying the one of that name would empty whatever
  // else it is (a hard link of the data file, the target of a symbolic
  // link), and one that its mode keeps from being written (a read-only
  // BASE.NEW left by an interrupted run, a read-only earlier backup) is
  // replaced all the same where the directory lets it be removed.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(name.text, kFlags, 0666);
  if (fd < 0 && errno == EEXIST) {
    struct stat st;
    if (lstat(name.text, &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    if (unlink(name.text) != 0) return Failed();
    fd = open(name.text, kFlags, 0666);
  }
  if (fd < 0) return Failed();
  file.handle = fd;
  return 0;
}

int OpenForAppending(const Path& name, File& file) {
  // O_CREAT without O_TRUNC: a log that is there is never emptied.
  int fd = open(name.text, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return Failed();
  file.handle = fd;
  return 0;
}

int ReadBytes(File file, void* bytes, std::size_t n, std::size_t* got) {
  for (;;) {
    ssize_t r = ReadShowingFirst(Fd(file), bytes, n, -1);
    if (r >= 0) {
      *got = static_cast<std::size_t>(r);
      return 0;
    }
    if (errno != EINTR) return Failed();
  }
}

int WriteBytes(File file, const void* bytes, std::size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t w = write(Fd(file), p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Failed();
    }
    if (w == 0) return kDiskFull;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

int FileSize(File file, std::uint64_t* size) {
  struct stat st;
  if (fstat(Fd(file), &st) != 0) return Failed();
  *size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int ReadAt(File file, std::uint64_t offset, void* bytes, std::size_t n, std::size_t* got) {
  std::size_t total = 0;
  while (total < n) {
    ssize_t r = ReadShowingFirst(Fd(file), static_cast<char*>(bytes) + total, n - total,
                                 static_cast<off_t>(offset + total));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Failed();
    }
    if (r == 0) break;
    total += static_cast<std::size_t>(r);
  }
  *got = total;
  return 0;
}

int Truncate(File file, std::uint64_t size) {
  return ftruncate(Fd(file), static_cast<off_t>(size)) == 0 ? 0 : Failed();
}

int SyncFile(File file) {
  posix::ShowBeforeWaiting();
  if (fsync(Fd(file)) == 0 || errno == EINVAL) return 0;  // EINVAL: nothing to sync
  return Failed();
}

int CopyAttributes(File from, File to) {
  struct stat st;
  if (fstat(Fd(from), &st) != 0) return Failed();
  // Owner first: changing it may clear the set-id bits that fchmod then sets.
  (void)fchown(Fd(to), st.st_uid, st.st_gid);
  if (fchmod(Fd(to), st.st_mode & 07777) == 0) return 0;
  int error = errno;
  struct stat now;
  if (fstat(Fd(to), &now) != 0) return Failed();
  if (refusals::ModeRefusalIsHarmless(error, st.st_mode, now.st_mode)) return 0;
  return FailureCode(error);
}

int LockFile(File file) {
  posix::ShowBeforeWaiting();  // another program may hold the file
  while (flock(Fd(file), LOCK_EX) != 0) {
    switch (errno) {
      case EINTR:
        continue;
      case ENOLCK:  // a file system without locks: the program goes on without
      case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
      case ENOTSUP:
#endif
      case ENOSYS:
      case EINVAL:
        return 0;
      default:
        return Failed();
    }
  }
  return 0;
}

int CloseFile(File& file) {
  int fd = Fd(file);
  file.handle = -1;
  if (close(fd) == 0 || errno == EINTR) return 0;
  return Failed();
}

int RemoveFile(const Path& name) {
  return unlink(name.text) == 0 ? 0 : Failed();
}

int RenameFile(const Path& from, const Path& to) {
  return std::rename(from.text, to.text) == 0 ? 0 : Failed();
}

int LinkFile(const Path& existing, const Path& link) {
  if (::link(existing.text, link.text) == 0) return 0;
  return refusals::MeansNoLinks(errno) ? kNoLinks : Failed();
}

bool IsSameFile(const Path& a, const Path& b) {
  struct stat sa, sb;
  return lstat(a.text, &sa) == 0 && lstat(b.text, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

int SyncDirectoryOf(const Path& name) {
  Path dir;
  const char* slash = std::strrchr(name.text, '/');
  if (slash == nullptr) {
    std::strcpy(dir.text, ".");
  } else if (slash == name.text) {
    std::strcpy(dir.text, "/");
  } else {
    std::size_t n = static_cast<std::size_t>(slash - name.text);
    std::memcpy(dir.text, name.text, n);
    dir.text[n] = 0;
  }
  posix::ShowBeforeWaiting();
  int fd = open(dir.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed();
  int code = (fsync(fd) == 0 || errno == EINVAL) ? 0 : Failed();
  close(fd);
  return code;
}

}  // namespace platform
