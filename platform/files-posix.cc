// Files and their names on POSIX.
//
// The programs form their file names in upper case, as MS-DOS did, while the
// files on a POSIX disk may be named in any case; every name is therefore
// looked up one component at a time without regard to case.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "chars/case_map.h"
#include "platform/platform.h"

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

bool SameUpperCase(const char* a, const char* b, std::size_t b_length) {
  std::size_t i = 0;
  for (; i < b_length; ++i) {
    if (a[i] == 0) return false;
    if (chars::UpCaseChar(static_cast<unsigned char>(a[i])) !=
        chars::UpCaseChar(static_cast<unsigned char>(b[i])))
      return false;
  }
  return a[i] == 0;
}

// Appends to `out` (already `length` long) the entry of directory `out`
// (or "." when length is 0) that stands for the component.
std::size_t AppendComponent(Path& out, std::size_t length, const char* component, std::size_t n) {
  if (length + n + 1 > Path::kCapacity) n = Path::kCapacity - 1 - length;
  std::memcpy(out.text + length, component, n);
  out.text[length + n] = 0;
  struct stat st;
  bool dots =
      (n == 1 && component[0] == '.') || (n == 2 && component[0] == '.' && component[1] == '.');
  if (dots || fstatat(AT_FDCWD, out.text, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    return length + n;

  out.text[length] = 0;
  DIR* dir = opendir(length == 0 ? "." : out.text);
  if (dir == nullptr) {
    out.text[length + n] = 0;
    std::memcpy(out.text + length, component, n);
    return length + n;
  }
  char best[256] = {};
  bool found = false;
  while (struct dirent* entry = readdir(dir)) {
    if (!SameUpperCase(entry->d_name, component, n)) continue;
    if (!found || std::strcmp(entry->d_name, best) < 0) {
      std::memcpy(best, entry->d_name, n);  // equal in upper case, so of the same length
      found = true;
    }
  }
  closedir(dir);
  if (found) {
    std::memcpy(out.text + length, best, n);
  } else {
    std::memcpy(out.text + length, component, n);
  }
  out.text[length + n] = 0;
  return length + n;
}

}  // namespace

const bool kSlashBeginsAbsoluteNames = true;

void LookUpName(const char* formed, Path& actual) {
  std::size_t length = 0;
  const char* p = formed;
  if (*p == '/') {
    actual.text[length++] = '/';
    while (*p == '/') ++p;
  }
  actual.text[length] = 0;
  while (*p != 0) {
    const char* end = std::strchr(p, '/');
    std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    length = AppendComponent(actual, length, p, n);
    p += n;
    if (*p == '/') {
      if (length + 1 < Path::kCapacity) actual.text[length++] = '/';
      actual.text[length] = 0;
      while (*p == '/') ++p;
    }
  }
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

int CreateForWriting(const Path& name, File& file) {
  int fd = open(name.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
    ssize_t r = read(Fd(file), bytes, n);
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
    ssize_t r = pread(Fd(file), static_cast<char*>(bytes) + total, n - total,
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
  if (fsync(Fd(file)) == 0 || errno == EINVAL) return 0;  // EINVAL: nothing to sync
  return Failed();
}

int CopyAttributes(File from, File to) {
  struct stat st;
  if (fstat(Fd(from), &st) != 0) return Failed();
  // Owner first: changing it may clear the set-id bits that fchmod then sets.
  (void)fchown(Fd(to), st.st_uid, st.st_gid);
  if (fchmod(Fd(to), st.st_mode & 07777) != 0) return Failed();
  return 0;
}

int LockFile(File file) {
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

int DeleteFile(const Path& name) {
  return unlink(name.text) == 0 ? 0 : Failed();
}

int RenameFile(const Path& from, const Path& to) {
  return std::rename(from.text, to.text) == 0 ? 0 : Failed();
}

int LinkFile(const Path& existing, const Path& link) {
  if (::link(existing.text, link.text) == 0) return 0;
  switch (errno) {
    case EPERM:  // FAT and the like refuse any link this way
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EXDEV:
    case EMLINK:
      return kNoLinks;
    default:
      return Failed();
  }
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
  int fd = open(dir.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed();
  int code = (fsync(fd) == 0 || errno == EINVAL) ? 0 : Failed();
  close(fd);
  return code;
}

}  // namespace platform
