// Starts a Windows program with exactly the command line a test asks for,
// since Wine builds a command line of its own from a Linux program's
// arguments (it quotes empty arguments and those with blanks). The
// command line comes as hexadecimal UTF-8, so nothing on the way changes
// it:
//
//   LAUNCH.EXE <program path> <command line as hex UTF-8>
//
// The program inherits the standard handles, the console and the
// environment; its exit status is the launcher's. The launcher itself lets
// Ctrl-C and Ctrl-Break pass: they are the program's.
#include "platform/win32.h"

namespace {

BOOL WINAPI IgnoreControlEvent(DWORD) {
  return TRUE;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 120;
  static char utf8[65536];
  int n = 0;
  for (const wchar_t* p = argv[2]; p[0] != 0 && p[1] != 0 && n < 65535; p += 2) {
    int high = HexDigit(p[0]), low = HexDigit(p[1]);
    if (high < 0 || low < 0) return 121;
    utf8[n++] = static_cast<char>(high * 16 + low);
  }
  static wchar_t line[65536];
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8, n, line, 65535);
  if (n > 0 && length <= 0) return 122;
  line[length] = 0;

  SetConsoleCtrlHandler(IgnoreControlEvent, TRUE);
  STARTUPINFOW startup = platform::win32::WithStandardHandles();
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(argv[1], line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return 123;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 124;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
