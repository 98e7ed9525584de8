// A stand-in BBS for the tests of ZDRBOX.EXE's caller line on Windows: it
// connects a caller to itself over the loopback interface, hands the
// door the BBS's end of that connection as an inherited SOCKET handle
// named on line 2 of DOOR32.SYS (written in its current directory), starts
// the door with the rest of its command line, and plays the caller: it
// waits for the test door's known block, sends every byte value but Q and
// then Q, and writes what it received in caller.got. Its status is the
// door's; the BBS keeps its socket, as a BBS does.
//
//   BBS.EXE <door program> [arguments...]
//   BBS.EXE --inherits: whether a child process gets a socket handle it
//     inherits as a socket (status 0), as Windows gives it and Wine 8 does
//     not.
#include <winsock2.h>

#include <string>

#include "platform/win32.h"
// After <windows.h>, which it needs.
#include <shellapi.h>

namespace {

// The known block: the 256 byte values, then 64 lines of 72 bytes.
constexpr std::size_t kBlock = 256 + 64 * 72;

bool Readable(SOCKET s, long milliseconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
  return select(0, &set, nullptr, nullptr, &wait) > 0;
}

// Reads until `got` holds n bytes, the line ends, or the time is up.
void ReadUntil(SOCKET s, std::string& got, std::size_t n, long milliseconds) {
  DWORD until = GetTickCount() + static_cast<DWORD>(milliseconds);
  while (got.size() < n) {
    long left = static_cast<long>(until - GetTickCount());
    if (left <= 0 || !Readable(s, left)) return;
    char bytes[4096];
    int r = recv(s, bytes, sizeof bytes, 0);
    if (r <= 0) return;
    got.append(bytes, static_cast<std::size_t>(r));
  }
}

// The caller's end and the BBS's of a connection over the loopback interface.
bool Connect(SOCKET& caller, SOCKET& door) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  door = accept(listener, nullptr, nullptr);
  closesocket(listener);
  if (door == INVALID_SOCKET) return false;
  SetHandleInformation(reinterpret_cast<HANDLE>(door), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, 0);
  return true;
}

DWORD Run(const wchar_t* program, std::wstring line) {
  STARTUPINFOW startup = platform::win32::WithStandardHandles();
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return 125;
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 126;
  GetExitCodeProcess(process.hProcess, &status);
  return status;
}

}  // namespace

int wmain() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 2) return 120;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 121;
  if (count == 3 && std::wstring(args[1]) == L"--check") {
    int type = 0, length = sizeof type;
    SOCKET s = static_cast<SOCKET>(_wtoi(args[2]));
    return getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0 ? 0 : 1;
  }
  if (std::wstring(args[1]) == L"--inherits") {
    SOCKET caller, door;
    if (!Connect(caller, door)) return 122;
    wchar_t self[1024];
    GetModuleFileNameW(nullptr, self, 1024);
    return static_cast<int>(Run(self, L"\"" + std::wstring(self) + L"\" --check " +
                                          std::to_wstring(static_cast<unsigned long long>(door))));
  }

  SOCKET caller, door;
  if (!Connect(caller, door)) return 122;

  std::string drop = "2\r\n" + std::to_string(static_cast<unsigned long long>(door)) +
                     "\r\n115200\r\nTest BBS 1.0\r\n1\r\nA Caller\r\n";
  HANDLE file = CreateFileW(L"DOOR32.SYS", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, drop.data(), static_cast<DWORD>(drop.size()), &written, nullptr);
  CloseHandle(file);

  std::wstring line = L"\"" + std::wstring(args[1]) + L"\"";
  for (int i = 2; i < count; ++i) line += L" " + std::wstring(args[i]);
  STARTUPINFOW startup = platform::win32::WithStandardHandles();
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(args[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return 125;

  std::string got;
  ReadUntil(caller, got, kBlock, 60000);
  std::string keys;
  for (int b = 0; b < 256; ++b)
    if (b != 'Q') keys += static_cast<char>(b);
  keys += 'Q';
  send(caller, keys.data(), static_cast<int>(keys.size()), 0);
  // The echo and the door's last line.
  ReadUntil(caller, got, kBlock + keys.size() + 70, 60000);
  WaitForSingleObject(process.hProcess, 60000);
  ReadUntil(caller, got, got.size() + 1, 500);  // nothing more should come
  DWORD status = 126;
  GetExitCodeProcess(process.hProcess, &status);
  file = CreateFileW(L"caller.got", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
  WriteFile(file, got.data(), static_cast<DWORD>(got.size()), &written, nullptr);
  CloseHandle(file);
  return static_cast<int>(status);
}
