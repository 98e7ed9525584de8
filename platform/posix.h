// What the POSIX half of the seam shares inside platform/: the console
// keyboard's state, which the break handler and the exit put back, and the
// console text held for a terminal, which a call that may wait shows first.
#pragma once

namespace platform::posix {

// Puts the terminal's settings back if key input changed them.
// Async-signal-safe.
void RestoreTerminal();

// A break while key input is on: the typed-ahead keys are dropped, "^C" and
// a line end go to the terminal, and its settings are put back; nothing
// otherwise. Async-signal-safe.
void EndKeyInputAtBreak();

// Whether the console holds text for a terminal (NoteBeforeWaiting): only
// then does a read first look whether it would wait.
bool TerminalTextHeld();

// Shows the console text held for a terminal, if any: first thing in a
// call that may wait.
void ShowBeforeWaiting();

}  // namespace platform::posix
