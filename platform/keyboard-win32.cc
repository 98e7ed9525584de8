// The confirmation key on Windows: key-down events from the console
// keyboard, without line input, echo or processed input, its mode put back
// on every way out.
#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {
namespace {

// Shared with the control-event thread.
HANDLE keyboard = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;
volatile LONG key_input_on = 0;
volatile LONG break_noted = 0;  // a Ctrl-Break since the program started

}  // namespace

// The Ctrl-Break way out of the question: typed-ahead keys are dropped and
// "^C" goes to the screen, not to standard output.
void win32::BreakAtQuestion() {
  FlushConsoleInputBuffer(keyboard);
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteConsoleW(screen, L"^C\r\n", 4, &written, nullptr);
    CloseHandle(screen);
  }
  win32::RestoreKeyboard();
  ExitProcess(255);
}

void win32::RestoreKeyboard() {
  if (InterlockedExchange(&key_input_on, 0)) SetConsoleMode(keyboard, saved_mode);
}

bool win32::KeyInputOn() {
  return key_input_on != 0;
}

void win32::NoteCtrlBreak() {
  InterlockedExchange(&break_noted, 1);
}

bool BeginKeyInput() {
  keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (keyboard == INVALID_HANDLE_VALUE) return false;
  if (!GetConsoleMode(keyboard, &saved_mode)) {
    CloseHandle(keyboard);
    keyboard = INVALID_HANDLE_VALUE;
    return false;
  }
  // No line input, no echo, no processed input: a Ctrl-C is key 3.
  InterlockedExchange(&key_input_on, 1);
  SetConsoleMode(keyboard, 0);
  return true;
}

int ReadKey() {
  for (;;) {
    if (break_noted) win32::BreakAtQuestion();
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(keyboard, &record, 1, &got) || got == 0) return -1;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
    if (c == 0) continue;  // a key without a character, such as Shift
    int key = win32::ToCodePage437(c);
    if (key >= 0) return key;
  }
}

void EndKeyInput() {
  win32::RestoreKeyboard();
  if (keyboard != INVALID_HANDLE_VALUE) CloseHandle(keyboard);
  keyboard = INVALID_HANDLE_VALUE;
}

}  // namespace platform
