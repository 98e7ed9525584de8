// File names on Windows.
//
// Names are formed by the programs in code page 437 and handed to the
// system's wide calls through an explicit conversion, so nothing depends on
// the system's own code pages. The system matches names without regard to
// case; a name is still looked up on disk so that a file given a new name
// keeps the exact name its predecessor had. A Path holds the name as the
// disk has it, in UTF-8, so that every name on disk survives the trip.
#include <cstring>

#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {

using win32::kWideCapacity;

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

std::size_t WideLength(const wchar_t* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

void StoreWide(const wchar_t* wide, Path& path) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, path.text, static_cast<int>(Path::kCapacity),
                              nullptr, nullptr);
  if (n <= 0) path.text[0] = 0;
}

bool HasWildcard(const wchar_t* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (s[i] == L'*' || s[i] == L'?') return true;
  return false;
}

// Replaces the last component of `name` (from `start` on, `name` holding
// `length` characters) by the name the disk gives the entry, if there is one.
std::size_t UseNameOnDisk(wchar_t* name, std::size_t start, std::size_t length) {
  std::size_t n = length - start;
  bool dots =
      (n == 1 && name[start] == L'.') || (n == 2 && name[start] == L'.' && name[start + 1] == L'.');
  if (n == 0 || dots || HasWildcard(name + start, n)) return length;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(name, &found);
  if (search == INVALID_HANDLE_VALUE) return length;
  FindClose(search);
  std::size_t on_disk = WideLength(found.cFileName);
  if (start + on_disk + 1 > kWideCapacity) return length;
  std::memcpy(name + start, found.cFileName, on_disk * sizeof(wchar_t));
  name[start + on_disk] = 0;
  return start + on_disk;
}

}  // namespace

const char kDirectorySeparator = '\\';

// "/V" is an option as under DOS; a path begins with a drive or a backslash.
const bool kSlashBeginsAbsoluteNames = false;

void LookUpName(const char* formed, Path& actual) {
  wchar_t name[kWideCapacity];
  std::size_t length = 0;
  std::size_t start = 0;  // where the component being formed begins
  const unsigned char* p = reinterpret_cast<const unsigned char*>(formed);
  // A drive ("C:") is taken as it is; each component after it is looked up
  // in the directory before it.
  if (p[0] != 0 && p[1] == ':') {
    name[length++] = win32::FromCodePage437(*p++);
    name[length++] = win32::FromCodePage437(*p++);
    start = length;
  }
  for (; *p != 0 && length + 1 < kWideCapacity; ++p) {
    wchar_t c = win32::FromCodePage437(*p);
    if (IsSeparator(c)) {
      name[length] = 0;
      length = UseNameOnDisk(name, start, length);
      name[length++] = c;
      start = length;
    } else {
      name[length++] = c;
    }
  }
  name[length] = 0;
  UseNameOnDisk(name, start, length);
  StoreWide(name, actual);
}

int AbsoluteName(const Path& name, Path& absolute) {
  wchar_t wide[kWideCapacity], full[kWideCapacity];
  if (!win32::Widen(name.text, wide, kWideCapacity)) return ERROR_INVALID_NAME;
  DWORD n = GetFullPathNameW(wide, kWideCapacity, full, nullptr);
  if (n == 0) return win32::LastFailure();
  if (n >= kWideCapacity || !win32::Narrow(full, absolute)) return ERROR_FILENAME_EXCED_RANGE;
  return 0;
}

}  // namespace platform
