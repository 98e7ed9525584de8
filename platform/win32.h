// What the Windows half of the seam shares inside platform/: the system
// header with its name-changing macros undone, the code-page 437 conversion
// at the edges, and the failure codes.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "chars/code_page_437.h"
#include "platform/platform.h"

namespace platform::win32 {

// Longer names than this the system refuses without a prefix anyway.
constexpr std::size_t kWideCapacity = 1024;

// A Path's UTF-8 name as the wide name the system calls take.
struct WideName {
  explicit WideName(const Path& path) {
    int n = MultiByteToWideChar(CP_UTF8, 0, path.text, -1, text, static_cast<int>(kWideCapacity));
    if (n <= 0) text[0] = 0;  // too long: the call that uses it fails
  }
  wchar_t text[kWideCapacity];
};

// A UTF-8 text as a wide one; false when it is no UTF-8 or too long.
inline bool Widen(const char* utf8, wchar_t* wide, std::size_t capacity) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide,
                             static_cast<int>(capacity)) > 0;
}

// A wide text as a Path's UTF-8; false when it does not fit.
inline bool Narrow(const wchar_t* wide, Path& path) {
  return WideCharToMultiByte(CP_UTF8, 0, wide, -1, path.text, static_cast<int>(Path::kCapacity),
                             nullptr, nullptr) > 0;
}

inline wchar_t FromCodePage437(unsigned char c) {
  return static_cast<wchar_t>(chars::UnicodeOf(c));
}

// The code-page 437 byte of a character, or -1 when the code page has none.
inline int ToCodePage437(wchar_t c) {
  return chars::CodePage437Of(static_cast<std::uint16_t>(c));
}

// The code a runtime failure reports for a system error: the error itself,
// a device failure (write-protected, not ready, ... general failure) as 150
// plus its number among them, and a full disk as kDiskFull.
inline int FailureCode(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return platform::kDiskFull;
    case 0:
      error = ERROR_GEN_FAILURE;  // a failure the system gave no reason for
      break;
    default:
      break;
  }
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE)
    return 150 + static_cast<int>(error - ERROR_WRITE_PROTECT);
  return static_cast<int>(error);
}

inline int LastFailure() {
  return FailureCode(GetLastError());
}

// Writes all n bytes to the handle, or fails: kDiskFull for a write the disk
// cannot take in full. With `at_end` every piece goes to the file's end as
// it is at that moment, whoever else writes to it; otherwise to the
// handle's position.
int WriteAll(HANDLE handle, const void* bytes, std::size_t n, bool at_end);

// Start-up information that hands a program this program's standard
// handles (made inheritable for it), as the door gets them.
inline STARTUPINFOW WithStandardHandles() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const HANDLE standard[] = {startup.hStdInput, startup.hStdOutput, startup.hStdError};
  for (HANDLE h : standard)
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
      SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return startup;
}

// Shows the console text held for a console, if any (NoteBeforeWaiting):
// first thing in a call that may wait. Every read counts as one, since
// this half cannot ask whether a read would wait without waiting.
void ShowBeforeWaiting();

// Restores the console keyboard's mode if key input changed it; safe to
// call from the console's control-event thread.
void RestoreKeyboard();
// Whether the question is reading its key now.
bool KeyInputOn();
// The Ctrl-Break way out of the question: typed-ahead keys are dropped,
// "^C" goes to the screen (not to standard output), status 255.
[[noreturn]] void BreakAtQuestion();
// Notes a Ctrl-Break, which the question acts on when it reads its key.
void NoteCtrlBreak();
// Whether the door runs now: the breaks are then the door's.
bool DoorRunning();

// Appends one argument to a command line that holds `length` characters,
// as CommandLineToArgvW and simpler splitters (SDL's, DOSBox's) read it
// back alike: as it is, or quoted as a whole where it is empty or holds a
// blank, a tab or a quotation mark, with an inner quotation mark as \" and
// its trailing backslashes dropped (a directory's), so that no backslash
// stands right before a quotation mark. False when it does not fit, or
// holds a backslash right before a quotation mark.
bool AppendQuoted(const wchar_t* argument, wchar_t* line, std::size_t& length,
                  std::size_t capacity);

// Puts the process, started suspended, in a job object that ends it when
// this program ends, however it ends (the job's last handle closes).
// Returns the job, or null where the system makes none or puts no job
// inside another.
HANDLE EndingJobFor(HANDLE process);

// Ends the emulator that RunEmulator waits for, if one runs, and says
// whether one did; safe to call from the console's control-event thread.
bool EndEmulator();

// Starts Windows Sockets once: 0, or the failure code.
int StartSockets();
// Has the event set on the socket's network events: 0, or the failure code.
int WatchSocket(std::uintptr_t socket, long events, std::intptr_t& event);
// The emulator's process while it runs; null otherwise.
HANDLE EmulatorProcess();
// Puts the console's modes and code pages back if BeginRawTerminal changed
// them; safe to call from the console's control-event thread.
void RestoreRawTerminal();

// What the console's control events do: Ctrl-C, Ctrl-Break, closing the
// window, logging off. Installed by InstallBreakHandling.
BOOL WINAPI OnControlEvent(DWORD event);

}  // namespace platform::win32
