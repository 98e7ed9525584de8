// Standard output, exit and breaks on Windows.
//
// Ctrl-C and Ctrl-Break arrive as console control events, on a thread of
// their own. Ctrl-Break is only noted, until the question reads a key; a
// Ctrl-C outside the question is the break that ends a program at once.
// While the door runs both are the door's; while zdrbox's emulator runs
// they end it.
#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {

const char kLineEnd[] = "\r\n";

namespace {

// The console text not written yet, shared with the control-event thread.
const unsigned char* unwritten = nullptr;
const volatile std::size_t* unwritten_size = nullptr;
// Shows it on a console before a call that may wait.
void (*show_before_waiting)() = nullptr;

void WriteUnwritten() {
  if (unwritten != nullptr) (void)WriteStandardOutput(unwritten, *unwritten_size);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void NoteUnwrittenOutput(const unsigned char* bytes, const volatile std::size_t* size) {
  unwritten_size = size;
  unwritten = bytes;
}

void NoteBeforeWaiting(void (*show)()) {
  show_before_waiting = show;
}

void win32::ShowBeforeWaiting() {
  if (show_before_waiting != nullptr && unwritten_size != nullptr && *unwritten_size > 0)
    show_before_waiting();
}

BOOL WINAPI win32::OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (win32::EndEmulator()) return TRUE;  // zdrbox goes on to its end
      if (win32::DoorRunning()) return TRUE;  // the door's to act on
      if (win32::KeyInputOn()) win32::BreakAtQuestion();
      if (event == CTRL_BREAK_EVENT) {
        win32::NoteCtrlBreak();
        return TRUE;
      }
      // The system's break: at once, without a word of its own, after the
      // console text not written yet.
      WriteUnwritten();
      ExitProcess(255);
    default:
      // The console window closes, or the user logs off: the system ends
      // the program once the keyboard is as it was, and the emulator too.
      win32::EndEmulator();
      win32::RestoreKeyboard();
      win32::RestoreRawTerminal();
      RemoveRunDirectory();
      return FALSE;
  }
}

// Bytes for a file or a pipe pass unchanged; a console shows them as the
// code-page 437 characters they are, whatever the console's own code page.
int WriteStandardOutput(const void* bytes, std::size_t n) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(out)) return win32::WriteAll(out, bytes, n, false);
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    wchar_t wide[512];
    DWORD count = n < 512 ? static_cast<DWORD>(n) : 512;
    for (DWORD i = 0; i < count; ++i) wide[i] = win32::FromCodePage437(p[i]);
    DWORD written = 0;
    if (!WriteConsoleW(out, wide, count, &written, nullptr)) return win32::LastFailure();
    if (written == 0) return kDiskFull;
    p += written;
    n -= written;
  }
  return 0;
}

bool StandardOutputIsTerminal() {
  return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

void Exit(int status) {
  win32::RestoreKeyboard();
  win32::RestoreRawTerminal();
  RemoveRunDirectory();
  ExitProcess(static_cast<UINT>(status));
}

void InstallBreakHandling(IgnoredBreak) {
  SetConsoleCtrlHandler(win32::OnControlEvent, TRUE);
}

}  // namespace platform
