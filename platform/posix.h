// What the POSIX half of the seam shares inside platform/: the console
// keyboard's and the caller's terminal's state, which the break handler and
// the exit put back, the console text held for a terminal, which a call
// that may wait shows first, and the emulator's process.
#pragma once

namespace platform::posix {

// Whether the program was started with SIGINT ignored (InstallBreakHandling).
bool BreakIgnoredAtStart();

// Puts the terminal's settings back if key input changed them.
// Async-signal-safe.
void RestoreTerminal();

// Puts the caller's terminal's settings back if BeginRawTerminal changed
// them. Async-signal-safe.
void RestoreRawTerminal();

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

// The process number of the emulator StartEmulator started, while it runs;
// 0 otherwise.
long EmulatorProcess();
// The end of the pipe that a byte comes through when the emulator may have
// ended or a hang-up came, while the emulator runs.
int WakePipe();
// Whether the emulator has ended, once: true the first time it is found to
// have (its status kept for FinishEmulator).
bool TakeEmulatorEnd();
// Whether a caller's SIGHUP came since the last call.
bool TakeHangUp();

}  // namespace platform::posix
