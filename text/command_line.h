// Command-line words.
//
// The arguments are joined with single blanks and split again at every byte
// up to 0x20, the way a DOS command line is split; the programs look only at
// the first word.
#pragma once

#include <cstddef>

#include "text/short_string.h"

namespace text {

// The first word of the command line, cut to the capacity of `word`.
// Returns false when the command line holds no word at all.
template <std::size_t N>
bool FirstWord(int argc, const char* const* argv, ShortString<N>& word);

// Splits `line` into words for a program that takes its arguments as a list:
// each word is copied NUL-terminated into `storage` (at least line's length
// plus one bytes) and pointed to from `words`, which ends with a null
// pointer and so needs room for line's length / 2 + 2 pointers.
void SplitWords(const unsigned char* line, std::size_t n, char* storage, const char** words);

inline bool IsWordBreak(unsigned char c) {
  return c <= 0x20;
}

template <std::size_t N>
bool FirstWord(int argc, const char* const* argv, ShortString<N>& word) {
  word.Clear();
  bool found = false;
  for (int i = 1; i < argc; ++i) {
    // The blank that joins argument i to the one before ends a word.
    if (found) return true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(argv[i]); *p; ++p) {
      if (IsWordBreak(*p)) {
        if (found) return true;
      } else {
        found = true;
        word.Append(*p);
      }
    }
  }
  return found;
}

}  // namespace text
