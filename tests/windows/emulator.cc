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
//
// Given a caller's line (a "ZDRDIAL.COM <port> 127.0.0.1:<tcp port>" line in
// a -conf file) it plays DOSBox's modem and the DOS test door's caller mode
// instead: it dials zdrbox's line, writes the test door's known block (the
// 256 byte values, then 64 lines), echoes what it receives through the
// modem's telnet filter until Q, writes its goodbye line and hangs up; it
// records in line.out "DCD=1", then "KEY" or, when zdrbox hangs up first,
// "LOST". With ZDR_EMULATOR_FOREIGN set, another process first connects to
// the line as a stranger would, and foreign.out says whether zdrbox closed
// that connection ("CLOSED") or not ("KEPT").
#include <winsock2.h>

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

// The port of the caller's line the -conf file's dial line names, or 0.
int DialedPort(const std::string& conf) {
  std::size_t at = conf.find("ZDRDIAL.COM ");
  if (at == std::string::npos) return 0;
  at = conf.find("127.0.0.1:", at);
  return at == std::string::npos ? 0 : std::atoi(conf.c_str() + at + 10);
}

SOCKET Dial(int port) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return INVALID_SOCKET;
  return s;
}

// Whether a byte (or the end) comes within the milliseconds.
bool Readable(SOCKET s, long milliseconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &wait) > 0;
}

void SendAll(SOCKET s, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    int w = send(s, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
    if (w <= 0) return;
    at += static_cast<std::size_t>(w);
  }
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789\r\n";

// The modem and the door on the line; the record of what the door saw.
std::string PlayTheLine(int port) {
  SOCKET s = Dial(port);
  if (s == INVALID_SOCKET) return "NO LINE\r\n";
  std::string record = "DCD=1\r\n";
  std::string block;
  for (int b = 0; b < 256; ++b) block += static_cast<char>(b);
  for (int line = 0; line < 64; ++line) {
    char number[16];
    wsprintfA(number, "LINE %02d ", line);
    block += std::string(number) + kAlphabet;
  }
  SendAll(s, block);
  // The telnet filter: IAC IAC is a 0xFF, IAC GA is nothing, IAC WILL x is
  // an option the modem takes.
  int command = 0;  // 0: data; 0xFF: after IAC; 0xFB: after IAC WILL
  for (;;) {
    if (!Readable(s, 60000)) return record + "TIMEOUT\r\n";
    char bytes[4096];
    int n = recv(s, bytes, sizeof bytes, 0);
    if (n <= 0) {
      closesocket(s);
      return record + "LOST\r\n";
    }
    std::string echo;
    bool key = false;
    for (int i = 0; i < n && !key; ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (command == 0xFB) {
        command = 0;
      } else if (command == 0xFF) {
        command = c == 0xFB ? 0xFB : 0;
        if (c == 0xFF) echo += static_cast<char>(c);
      } else if (c == 0xFF) {
        command = 0xFF;
      } else {
        echo += static_cast<char>(c);
        key = c == 'Q';
      }
    }
    SendAll(s, echo);
    if (key) break;
  }
  SendAll(s, std::string("BYE ") + kAlphabet);
  // The hang-up step: the last bytes out, then the line closes.
  shutdown(s, SD_SEND);
  Sleep(100);
  closesocket(s);
  return record + "KEY\r\n";
}

// As another program on the machine: connects to the line and waits to
// see whether zdrbox closes the connection.
std::string Stranger(int port) {
  SOCKET s = Dial(port);
  if (s == INVALID_SOCKET) return "NO LINE";
  if (!Readable(s, 5000)) return "KEPT";
  char byte;
  return recv(s, &byte, 1, 0) <= 0 ? "CLOSED" : "KEPT";
}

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
  if (count == 3 && std::wstring(args[1]) == L"--stranger") {
    WriteFileNamed(RecordFile(L"foreign.out").c_str(), Stranger(_wtoi(args[2])));
    return 0;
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
  if (int port = DialedPort(record); port != 0) {
    if (GetEnvironmentVariableW(L"ZDR_EMULATOR_FOREIGN", value, 64) != 0) {
      // The stranger is a process of its own: this one, started again.
      wchar_t self[1024];
      GetModuleFileNameW(nullptr, self, 1024);
      std::wstring command = L"\"" + std::wstring(self) + L"\" --stranger " + std::to_wstring(port);
      STARTUPINFOW info = {};
      info.cb = sizeof info;
      PROCESS_INFORMATION stranger = {};
      if (CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &info,
                         &stranger)) {
        WaitForSingleObject(stranger.hProcess, 20000);
        CloseHandle(stranger.hProcess);
        CloseHandle(stranger.hThread);
      }
    }
    WriteFileNamed(RecordFile(L"line.out").c_str(), PlayTheLine(port));
  }
  if (GetEnvironmentVariableW(L"ZDR_EMULATOR_STATUS", value, 64) != 0) return _wtoi(value);
  return 0;
}
