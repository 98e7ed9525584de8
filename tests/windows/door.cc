// A stand-in ZDR.EXE for the tests of the Windows programs: it records the
// command line it was started with, as code-page 437 bytes, in door.args,
// says so on standard output with a variable of the environment it got, and
// fails (which nobody looks at). With ZDR_DOOR_WAIT set it says "ready" and
// waits for a Ctrl-C or a Ctrl-Break, which it notes in door.signal.
#include "platform/win32.h"

namespace {

volatile LONG signal_seen = 0;

void WriteTo(HANDLE h, const char* bytes, DWORD n) {
  DWORD written = 0;
  WriteFile(h, bytes, n, &written, nullptr);
}

void WriteFileNamed(const wchar_t* name, const char* bytes, DWORD n) {
  HANDLE h =
      CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  WriteTo(h, bytes, n);
  CloseHandle(h);
}

BOOL WINAPI OnControlEvent(DWORD event) {
  if (event == CTRL_C_EVENT) InterlockedExchange(&signal_seen, 1);
  if (event == CTRL_BREAK_EVENT) InterlockedExchange(&signal_seen, 2);
  return TRUE;
}

}  // namespace

int wmain() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  wchar_t value[64];
  if (GetEnvironmentVariableW(L"ZDR_DOOR_WAIT", value, 64) != 0) {
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
    WriteTo(out, "ready\r\n", 7);
    while (signal_seen == 0) Sleep(20);
    if (signal_seen == 1) WriteFileNamed(L"door.signal", "INT\n", 4);
    if (signal_seen == 2) WriteFileNamed(L"door.signal", "BREAK\n", 6);
    return 0;
  }

  char record[4096];
  DWORD length = 0;
  for (const wchar_t* p = GetCommandLineW(); *p != 0 && length + 2 < sizeof record; ++p) {
    int byte = platform::win32::ToCodePage437(*p);
    record[length++] = static_cast<char>(byte >= 0 ? byte : '?');
  }
  record[length++] = '\n';
  WriteFileNamed(L"door.args", record, length);

  char line[128] = "door ran with MARK=";
  DWORD n = 19;
  DWORD got = GetEnvironmentVariableA("MARK", line + n, 64);
  if (got < 64) n += got;
  line[n++] = '\r';
  line[n++] = '\n';
  WriteTo(out, line, n);
  return 3;
}
