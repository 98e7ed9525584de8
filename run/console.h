// Console text: everything goes to standard output through a buffer.
//
// The buffer is emptied when it fills, before the programs wait for the door
// or for a key, and at exit. On a terminal it is also emptied at every line
// end, and at least once a second while a line (the progress dots) grows.
#pragma once

#include <cstddef>

#include "chars/short_string.h"

namespace run::console {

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
// On a terminal, shows what is held now: before a read that may wait (a
// slow disk, a stalled share), so that the dots so far are on the screen.
void ShowOnTerminal();
// Makes the buffer fresh for a run (run::BeginRun), for standard output
// as it is now: a terminal, or a file or a pipe.
void Begin();

}  // namespace run::console
