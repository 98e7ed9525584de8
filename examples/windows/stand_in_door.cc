// ZDR.EXE for the example board directory of the Windows package: a
// stand-in for the door that only shows the command line ZDRPICK started it
// with, so the example can be tried anywhere. On a live board ZDR.EXE is
// the door itself (32-bit Windows), or a Windows program that starts the
// DOS door under an emulator (64-bit Windows).
#include <windows.h>

int wmain() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  const wchar_t* lines[] = {L"ZDR.EXE (stand-in) started with the command line:\r\n  [",
                            GetCommandLineW(), L"]\r\n"};
  for (const wchar_t* line : lines) {
    DWORD n = 0;
    while (line[n] != 0) ++n;
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
      WriteConsoleW(out, line, n, &written, nullptr);
    } else {
      char bytes[1024];
      int length = WideCharToMultiByte(CP_OEMCP, 0, line, static_cast<int>(n), bytes, sizeof bytes,
                                       nullptr, nullptr);
      if (length > 0) WriteFile(out, bytes, static_cast<DWORD>(length), &written, nullptr);
    }
  }
  return 0;
}
