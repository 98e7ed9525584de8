// The command line on Windows, where a program gets it whole: the raw
// line, with the program's own name skipped by the system's rule and the
// rest read as code-page 437, quotes being ordinary characters as under DOS.
#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {
namespace {

// The program's own name at the start of the raw command line: quoted, or
// up to the first blank or tab.
std::size_t ProgramNameLength(const wchar_t* line) {
  std::size_t i = 0;
  if (line[0] == L'"') {
    for (i = 1; line[i] != 0 && line[i] != L'"'; ++i) {
    }
    return line[i] == L'"' ? i + 1 : i;
  }
  while (line[i] != 0 && line[i] != L' ' && line[i] != L'\t') ++i;
  return i;
}

}  // namespace

int CommandLine::Next() {
  const wchar_t* line = GetCommandLineW();
  if (!started_) {
    offset_ = ProgramNameLength(line);
    started_ = true;
  }
  wchar_t c = line[offset_];
  if (c == 0) return -1;
  ++offset_;
  // A character beyond the first plane comes in two halves; it is one
  // character, which code page 437 does not have.
  if (c >= 0xD800 && c <= 0xDBFF && line[offset_] >= 0xDC00 && line[offset_] <= 0xDFFF) ++offset_;
  int byte = win32::ToCodePage437(c);
  return byte >= 0 ? byte : '?';
}

}  // namespace platform
