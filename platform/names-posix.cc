// File names on POSIX.
//
// The programs form their file names in upper case, as MS-DOS did, while the
// files on a POSIX disk may be named in any case; every name is therefore
// looked up one component at a time without regard to case.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "chars/name_match.h"
#include "platform/name_lookup.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The names of the volume the programs run on, as the name look-up asks
// about them.
struct PosixVolume {
  Entry Probe(const char* name) {
    struct stat st;
    if (fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return Entry::kThere;
    return errno == ENOENT ? Entry::kMissing : Entry::kUnknown;
  }
  bool List(const char* directory, chars::NameMatch& match) {
    DIR* dir = opendir(directory);
    if (dir == nullptr) return false;
    while (struct dirent* entry = readdir(dir)) match.Offer(entry->d_name);
    closedir(dir);
    return true;
  }
};

}  // namespace

const char kDirectorySeparator = '/';

const bool kSlashBeginsAbsoluteNames = true;

void LookUpName(const char* formed, Path& actual) {
  PosixVolume volume;
  LookUpNameOn(volume, formed, actual);
}

int AbsoluteName(const Path& name, Path& absolute) {
  if (name.text[0] == '/') {
    std::memcpy(absolute.text, name.text, std::strlen(name.text) + 1);
    return 0;
  }
  if (getcwd(absolute.text, Path::kCapacity) == nullptr) return errno != 0 ? errno : EIO;
  if (std::strcmp(name.text, ".") == 0) return 0;
  std::size_t length = std::strlen(absolute.text);
  std::size_t n = std::strlen(name.text);
  if (length > 0 && absolute.text[length - 1] != '/') {
    if (length + 1 >= Path::kCapacity) return ENAMETOOLONG;
    absolute.text[length++] = '/';
  }
  if (length + n >= Path::kCapacity) return ENAMETOOLONG;
  std::memcpy(absolute.text + length, name.text, n + 1);
  return 0;
}

}  // namespace platform
