// Command-line words.
//
// The command line is split into words at every byte up to 0x20, the way a
// DOS command line is split. ZDRPICK and the converters look only at the
// first word; zdrbox reads its words by a rule of its own
// (zdrbox/dos_words.h), which refuses a control byte inside a word.
#pragma once

#include <cstddef>

#include "chars/short_string.h"

namespace chars {

inline bool IsWordBreak(unsigned char c) {
  return c <= 0x20;
}

// The next word of the command line, cut to the capacity of `word`: the
// breaks before it are skipped, and the whole word is read with the break
// after it, so that the next call gives the word after it. The source gives
// the line a byte at a time through Next(), -1 at its end. Returns false
// when no word is left.
template <typename ByteSource, std::size_t N>
bool NextWord(ByteSource& line, ShortString<N>& word) {
  word.Clear();
  int c = line.Next();
  while (c >= 0 && IsWordBreak(static_cast<unsigned char>(c))) c = line.Next();
  if (c < 0) return false;
  do {
    word.Append(static_cast<unsigned char>(c));
    c = line.Next();
  } while (c >= 0 && !IsWordBreak(static_cast<unsigned char>(c)));
  return true;
}

// Splits `line` into words for a program that takes its arguments as a list:
// each word is copied NUL-terminated into `storage` (at least line's length
// plus one bytes) and pointed to from `words`, which ends with a null
// pointer and so needs room for line's length / 2 + 2 pointers.
inline void SplitWords(const unsigned char* line, std::size_t n, char* storage,
                       const char** words) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < n) {
    while (i < n && IsWordBreak(line[i])) ++i;
    if (i == n) break;
    words[count++] = storage;
    while (i < n && !IsWordBreak(line[i])) *storage++ = static_cast<char>(line[i++]);
    *storage++ = 0;
  }
  words[count] = nullptr;
}

}  // namespace chars
