// The command line, standard output, exit, breaks, the door and the
// confirmation key on Windows.
//
// Ctrl-C and Ctrl-Break arrive as console control events, on a thread of
// their own. Ctrl-Break is only noted, until the question reads a key; a
// Ctrl-C outside the question is the break that ends a program at once.
// While the door runs both are the door's; while zdrbox's emulator runs
// they end it. Keys come from the console keyboard, whose mode is put back
// on every way out.
#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {

const char kLineEnd[] = "\r\n";

namespace {

// Shared with the control-event thread.
HANDLE keyboard = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;
volatile LONG key_input_on = 0;
volatile LONG break_noted = 0;  // a Ctrl-Break since the program started
volatile LONG door_running = 0;
// The console text not written yet, shared with the control-event thread.
const unsigned char* unwritten = nullptr;
const volatile std::size_t* unwritten_size = nullptr;

// The Ctrl-Break way out of the question: typed-ahead keys are dropped and
// "^C" goes to the screen, not to standard output.
[[noreturn]] void BreakAtQuestion() {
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

void WriteUnwritten() {
  if (unwritten != nullptr) (void)WriteStandardOutput(unwritten, *unwritten_size);
}

}  // namespace

void NoteUnwrittenOutput(const unsigned char* bytes, const volatile std::size_t* size) {
  unwritten_size = size;
  unwritten = bytes;
}

BOOL WINAPI win32::OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (win32::EndEmulator()) return TRUE;  // zdrbox goes on to its end
      if (door_running) return TRUE;          // the door's to act on
      if (key_input_on) BreakAtQuestion();
      if (event == CTRL_BREAK_EVENT) {
        InterlockedExchange(&break_noted, 1);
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
      return FALSE;
  }
}

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void win32::RestoreKeyboard() {
  if (InterlockedExchange(&key_input_on, 0)) SetConsoleMode(keyboard, saved_mode);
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
  ExitProcess(static_cast<UINT>(status));
}

void InstallBreakHandling() {
  SetConsoleCtrlHandler(win32::OnControlEvent, TRUE);
}

bool RunProgram(const char* name, const unsigned char* command_line, std::size_t n) {
  Path program;
  LookUpName(name, program);
  wchar_t application[1024];
  if (MultiByteToWideChar(CP_UTF8, 0, program.text, -1, application, 1024) <= 0) return false;

  // Its command line: the formed name, then a blank and the line.
  constexpr std::size_t kMaxLine = 255;
  if (n > kMaxLine) n = kMaxLine;
  wchar_t line[64 + kMaxLine + 1];
  std::size_t length = 0;
  for (const char* p = name; *p != 0 && length < 64; ++p)
    line[length++] = win32::FromCodePage437(static_cast<unsigned char>(*p));
  if (n > 0) line[length++] = L' ';
  for (std::size_t i = 0; i < n; ++i) line[length++] = win32::FromCodePage437(command_line[i]);
  line[length] = 0;

  // The door gets the standard handles and the console as they are.
  STARTUPINFOW startup = win32::WithStandardHandles();

  InterlockedExchange(&door_running, 1);
  PROCESS_INFORMATION door = {};
  bool started = CreateProcessW(application, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &door) != 0;
  if (started) {
    WaitForSingleObject(door.hProcess, INFINITE);
    CloseHandle(door.hThread);
    CloseHandle(door.hProcess);
  }
  InterlockedExchange(&door_running, 0);
  return started;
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
    if (break_noted) BreakAtQuestion();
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
