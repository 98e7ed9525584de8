// The caller's console in raw mode on Windows: keys as they come, none
// echoed, Ctrl-C a key like any other; the door's escape sequences shown.
// Its modes come back on every way out.
#include "platform/platform.h"
#include "platform/win32.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace platform {
namespace {

// Shared with the control-event thread.
HANDLE raw_input = nullptr;
HANDLE raw_output = nullptr;
DWORD saved_input_mode = 0, saved_output_mode = 0;
volatile LONG raw_on = 0;

}  // namespace

void win32::RestoreRawTerminal() {
  if (InterlockedExchange(&raw_on, 0) == 0) return;
  SetConsoleMode(raw_input, saved_input_mode);
  if (raw_output != nullptr) SetConsoleMode(raw_output, saved_output_mode);
}

int BeginRawTerminal(const Stream& terminal) {
  raw_input = reinterpret_cast<HANDLE>(terminal.handle);
  if (!GetConsoleMode(raw_input, &saved_input_mode)) return win32::LastFailure();
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  raw_output = GetConsoleMode(out, &saved_output_mode) ? out : nullptr;
  InterlockedExchange(&raw_on, 1);
  // Older consoles know no escape sequences: then the keys come as they are.
  if (!SetConsoleMode(raw_input, ENABLE_VIRTUAL_TERMINAL_INPUT) && !SetConsoleMode(raw_input, 0)) {
    int failure = win32::LastFailure();
    win32::RestoreRawTerminal();
    return failure;
  }
  if (raw_output != nullptr)
    SetConsoleMode(raw_output, saved_output_mode | ENABLE_PROCESSED_OUTPUT |
                                   ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return 0;
}

void EndRawTerminal() {
  win32::RestoreRawTerminal();
}

}  // namespace platform
