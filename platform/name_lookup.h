// How a formed name is found on a POSIX volume, one path component at a
// time, written once for the POSIX half and for the tests' fake half; each
// hands in its volume:
//
//   struct Volume {
//     // Whether an entry of that name is there: kThere, kMissing (no such
//     // entry), or kUnknown (the volume would not say).
//     platform::Entry Probe(const char* name);
//     // Offers every entry of the directory to the match; false when the
//     // directory cannot be read.
//     bool List(const char* directory, chars::NameMatch& match);
//   };
//
// A component is the entry of exactly that name, the first one equal to it
// in upper case, or the component as formed (chars/name_match.h). Where an
// entry of the exact name is there, that is usually the end of it; but a
// case-insensitive volume (exFAT, FAT, NTFS through Windows, an SMB share,
// an ext4 directory that folds case) finds `MAIN.DAT` for a file stored as
// `main.dat`, so a name found is proof of its spelling only where the same
// name with its letters in the other case is missing. Otherwise the
// directory is read, for the name as it is stored there.
#pragma once

#include <cstddef>
#include <cstring>

#include "chars/name_match.h"
#include "platform/platform.h"

namespace platform {

enum class Entry { kThere, kMissing, kUnknown };

namespace name_lookup {

inline bool IsDots(const char* component, std::size_t n) {
  return (n == 1 && component[0] == '.') || (n == 2 && component[0] == '.' && component[1] == '.');
}

// Whether the n bytes from `at` in `name` are spelt as the entry found under
// them is stored: no letters to be spelt otherwise, or the other spelling
// is missing. `name` is changed and put back.
template <class Volume>
bool SpellingProven(Volume& volume, char* name, std::size_t at, std::size_t n) {
  bool letters = false;
  for (std::size_t i = at; i < at + n; ++i) {
    char c = name[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      name[i] = static_cast<char>(c ^ 0x20);
      letters = true;
    }
  }
  if (!letters) return true;
  bool proven = volume.Probe(name) == Entry::kMissing;
  for (std::size_t i = at; i < at + n; ++i) {
    char c = name[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) name[i] = static_cast<char>(c ^ 0x20);
  }
  return proven;
}

// Appends to `out` (already `length` long, the directory so far) the entry
// of that directory that the component stands for; returns the new length.
template <class Volume>
std::size_t AppendComponent(Volume& volume, Path& out, std::size_t length, const char* component,
                            std::size_t n) {
  if (length + n + 1 > Path::kCapacity) n = Path::kCapacity - 1 - length;
  std::memcpy(out.text + length, component, n);
  out.text[length + n] = 0;
  if (IsDots(component, n)) return length + n;
  Entry probe = volume.Probe(out.text);
  if (probe == Entry::kUnknown) return length + n;
  if (probe == Entry::kThere && SpellingProven(volume, out.text, length, n)) return length + n;

  chars::NameMatch match(component, n);
  out.text[length] = 0;
  bool listed = volume.List(length == 0 ? "." : out.text, match);
  std::memcpy(out.text + length, listed && match.Found() ? match.Best() : component, n);
  out.text[length + n] = 0;
  return length + n;
}

}  // namespace name_lookup

template <class Volume>
void LookUpNameOn(Volume& volume, const char* formed, Path& actual) {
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
    length = name_lookup::AppendComponent(volume, actual, length, p, n);
    p += n;
    if (*p == '/') {
      if (length + 1 < Path::kCapacity) actual.text[length++] = '/';
      actual.text[length] = 0;
      while (*p == '/') ++p;
    }
  }
}

}  // namespace platform
