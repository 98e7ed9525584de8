// The loopback line on Windows: the listener the emulator's modem dials,
// and the check, in the system's table of connections, that the connection
// is the emulator's. Windows has no network of a program's own.
#include <winsock2.h>
#include <ws2tcpip.h>
// After <winsock2.h>, which it needs.
#include <iphlpapi.h>

#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {
namespace {

bool AddressOf(SOCKET s, bool peer, sockaddr_in& address) {
  int length = sizeof address;
  sockaddr* a = reinterpret_cast<sockaddr*>(&address);
  int r = peer ? getpeername(s, a, &length) : getsockname(s, a, &length);
  return r == 0 && address.sin_family == AF_INET;
}

// The system's table of TCP connections with their processes; a busy
// system's table may not fit, and then no connection is taken for the
// emulator's.
alignas(8) unsigned char connections[1 << 20];

}  // namespace

int ListenOnLoopback(Listener& listener) {
  int failure = win32::StartSockets();
  if (failure != 0) return failure;
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (s == INVALID_SOCKET) return WSAGetLastError();
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  // No other program may bind the same port and take the connection.
  BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 4) != 0 ||
      !AddressOf(s, false, address)) {
    failure = WSAGetLastError();
    closesocket(s);
    return failure != 0 ? failure : WSAEINVAL;
  }
  failure = win32::WatchSocket(s, FD_ACCEPT, listener.event);
  if (failure != 0) {
    closesocket(s);
    return failure;
  }
  listener.handle = static_cast<std::intptr_t>(s);
  listener.port = ntohs(address.sin_port);
  return 0;
}

int AcceptConnection(const Listener& listener, Stream& connection) {
  connection = Stream{};
  SOCKET s = accept(static_cast<SOCKET>(listener.handle), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAECONNRESET ? 0 : error;
  }
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  // It took the listener's events; it gets its own.
  int failure = win32::WatchSocket(s, FD_READ | FD_WRITE | FD_CLOSE, connection.event);
  if (failure != 0) {
    closesocket(s);
    return failure;
  }
  connection.handle = static_cast<std::intptr_t>(s);
  connection.kind = StreamKind::kSocket;
  return 0;
}

void CloseListener(Listener& listener) {
  if (listener.handle != -1) closesocket(static_cast<SOCKET>(listener.handle));
  if (listener.event != 0) WSACloseEvent(reinterpret_cast<WSAEVENT>(listener.event));
  listener = Listener{};
}

bool IsEmulatorsConnection(const Stream& connection, const Listener& listener) {
  SOCKET s = static_cast<SOCKET>(connection.handle);
  sockaddr_in peer, here;
  HANDLE process = win32::EmulatorProcess();
  if (process == nullptr || !AddressOf(s, true, peer) || !AddressOf(s, false, here) ||
      ntohs(here.sin_port) != listener.port)
    return false;
  DWORD size = sizeof connections;
  if (GetExtendedTcpTable(connections, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) !=
      NO_ERROR)
    return false;
  const MIB_TCPTABLE_OWNER_PID* table =
      reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(connections);
  DWORD emulator = GetProcessId(process);
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    // The ports are in the table's low 16 bits, in network order.
    if (row.dwLocalAddr == peer.sin_addr.s_addr &&
        static_cast<u_short>(row.dwLocalPort) == peer.sin_port &&
        row.dwRemoteAddr == here.sin_addr.s_addr &&
        static_cast<u_short>(row.dwRemotePort) == here.sin_port)
      return row.dwOwningPid == emulator;
  }
  return false;
}

int KeepOffTheNetwork() {
  return kSharedNetwork;
}

}  // namespace platform
