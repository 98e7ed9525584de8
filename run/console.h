// Console text: everything goes to standard output through a buffer.
//
// The buffer is emptied when it fills, before the programs wait for the door
// or for a key, and at exit. On a terminal it holds text for about 50 ms at
// most: what comes after a pause shows at once, what comes faster (the
// progress dots, a run of lines) is gathered into one write, and before the
// program waits on something outside it (a read that cannot be served at
// once, a sync, a lock) the seam has everything shown.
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
// Before a read: on a terminal, shows what has waited about 50 ms. A read
// that must wait (a slow disk, a stalled share, a pipe) shows all the rest
// first, through the seam (platform::NoteBeforeWaiting).
void ShowOnTerminal();
// Makes the buffer fresh for a run (run::BeginRun), for standard output
// as it is now: a terminal, or a file or a pipe.
void Begin();

}  // namespace run::console
