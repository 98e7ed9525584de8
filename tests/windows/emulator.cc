// A stand-in DOSBox for the tests of ZDRBOX.EXE: it records, in
// emulator.args in the directory ZDR_EMULATOR_RECORD names (its current
// directory without it, which zdrbox removes after the run), the command
// line it was started with (UTF-8, byte for byte), its current directory,
// how it was asked to show its window, and the bytes of each file named
// after a -conf, as CommandLineToArgvW splits the line; it writes a line on
// its standard output and ends with the status in ZDR_EMULATOR_STATUS (0
// without it). With ZDR_EMULATOR_WAIT set it leaves its console, as DOSBox
// does with -noconsole, writes emulator.ready beside emulator.args and
// waits until it is ended from outside.
#include <string>

#include "platform/win32.h"
// After <windows.h>, which it needs.
#include <shellapi.h>

namespace {

std::string Utf8(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  return text;
}

std::string Contents(const wchar_t* name) {
  HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(cannot be opened)";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}

void WriteFileNamed(const wchar_t* name, const std::string& bytes) {
  HANDLE h =
      CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

// The name of a file of the record's directory.
std::wstring RecordFile(const wchar_t* name) {
  wchar_t directory[1024];
  DWORD n = GetEnvironmentVariableW(L"ZDR_EMULATOR_RECORD", directory, 1024);
  if (n == 0 || n >= 1024) return name;
  return std::wstring(directory) + L"\\" + name;
}

int wmain() {
  const wchar_t* line = GetCommandLineW();
  std::string record = "line: " + Utf8(line) + "\n";
  wchar_t here[1024];
  if (GetCurrentDirectoryW(1024, here) > 0) record += "directory: " + Utf8(here) + "\n";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  record += (startup.dwFlags & STARTF_USESHOWWINDOW)
                ? "show: " + std::to_string(startup.wShowWindow) + "\n"
                : std::string("show: as it likes\n");
  int count = 0;
  wchar_t** args = CommandLineToArgvW(line, &count);
  for (int i = 1; args != nullptr && i + 1 < count; ++i) {
    if (std::wstring(args[i]) != L"-conf") continue;
    record += "conf " + Utf8(args[i + 1]) + ":\n" + Contents(args[i + 1]);
  }
  WriteFileNamed(RecordFile(L"emulator.args").c_str(), record);

  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "emulator output\r\n", 17, &written, nullptr);

  wchar_t value[64];
  if (GetEnvironmentVariableW(L"ZDR_EMULATOR_WAIT", value, 64) != 0) {
    // As DOSBox does with -noconsole: no console, so no Ctrl-C and no
    // closing of it reaches it either.
    FreeConsole();
    WriteFileNamed(RecordFile(L"emulator.ready").c_str(), "");
    for (;;) Sleep(1000);
  }
  if (GetEnvironmentVariableW(L"ZDR_EMULATOR_STATUS", value, 64) != 0) return _wtoi(value);
  return 0;
}
