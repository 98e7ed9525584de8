// Console text: everything goes to standard output through a small buffer.
//
// The buffer is emptied when it fills, before the programs wait for the door
// or for a key, and at exit, so progress dots still show on a terminal while
// a long conversion runs without a system call for every line.
#pragma once

#include <cstddef>

#include "chars/short_string.h"

namespace text::console {

void Write(const void* bytes, std::size_t n);
inline void Write(const char* s) {
  Write(s, __builtin_strlen(s));
}
template <std::size_t N>
void Write(const chars::ShortString<N>& s) {
  Write(s.data(), s.size());
}
void WriteChar(char c);
// Ends the current line with the system's line end.
void EndLine();
template <typename T>
void WriteLine(const T& s) {
  Write(s);
  EndLine();
}
inline void WriteLine() {
  EndLine();
}
void Flush();
// Forgets what is not written yet: for a program run again in the same
// process (as the tests do) after a run that stopped without flushing.
void Discard();

}  // namespace text::console
