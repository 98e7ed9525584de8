// The line's wait on Windows: WaitForMultipleObjects on the sockets'
// events, the input thread's event and the emulator's process. A socket's
// event only says that something happened: whether it can be read or
// written is asked of the socket itself, before the wait and after it.
#include <winsock2.h>

#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {
namespace {

// The emulator whose end has been told: it is told once.
HANDLE told_end = nullptr;

// What can be done now, without waiting; true when anything can.
bool LookNow(StreamWatch* watches, std::size_t n, const Listener* listener, LineEvents& events) {
  fd_set readable, writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  bool sockets = false;
  for (std::size_t i = 0; i < n; ++i) {
    StreamWatch& w = watches[i];
    SOCKET s = static_cast<SOCKET>(w.stream->handle);
    if (w.stream->kind != StreamKind::kSocket) continue;
    if (w.read) FD_SET(s, &readable);
    if (w.write) FD_SET(s, &writable);
    sockets = sockets || w.read || w.write;
  }
  if (listener != nullptr) {
    FD_SET(static_cast<SOCKET>(listener->handle), &readable);
    sockets = true;
  }
  if (sockets) {
    timeval now = {0, 0};
    if (select(0, &readable, &writable, nullptr, &now) == SOCKET_ERROR) {
      FD_ZERO(&readable);
      FD_ZERO(&writable);
    }
  }
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    StreamWatch& w = watches[i];
    SOCKET s = static_cast<SOCKET>(w.stream->handle);
    if (w.stream->kind == StreamKind::kSocket) {
      w.readable = w.read && FD_ISSET(s, &readable);
      w.writable = w.write && FD_ISSET(s, &writable);
    } else {
      HANDLE ready = reinterpret_cast<HANDLE>(w.stream->event);
      w.readable = w.read && ready != nullptr && WaitForSingleObject(ready, 0) == WAIT_OBJECT_0;
      w.writable = w.write;  // a pipe or the console takes bytes in its own time
    }
    any = any || w.readable || w.writable;
  }
  if (listener != nullptr)
    events.connection = FD_ISSET(static_cast<SOCKET>(listener->handle), &readable) != 0;
  HANDLE process = win32::EmulatorProcess();
  if (process != nullptr && process != told_end &&
      WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
    told_end = process;
    events.emulator_ended = true;
  }
  return any || events.connection || events.emulator_ended;
}

// A socket's event goes back to unset, and is set again by what happens
// from now on.
void Reset(std::intptr_t socket, std::intptr_t event) {
  WSANETWORKEVENTS happened;
  WSAEnumNetworkEvents(static_cast<SOCKET>(socket), reinterpret_cast<WSAEVENT>(event), &happened);
}

}  // namespace

int WaitForLine(StreamWatch* watches, std::size_t n, const Listener* listener,
                std::uint32_t milliseconds, LineEvents& events) {
  win32::ShowBeforeWaiting();
  events = LineEvents{};
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  DWORD count = 0;
  for (std::size_t i = 0; i < n && count < 8; ++i) {
    StreamWatch& w = watches[i];
    w.readable = w.writable = w.gone = false;
    if (!w.read && !w.write) continue;
    if (w.stream->kind == StreamKind::kSocket) Reset(w.stream->handle, w.stream->event);
    if (w.stream->kind == StreamKind::kSocket || w.read)
      handles[count++] = reinterpret_cast<HANDLE>(w.stream->event);
  }
  if (listener != nullptr) {
    Reset(listener->handle, listener->event);
    handles[count++] = reinterpret_cast<HANDLE>(listener->event);
  }
  HANDLE process = win32::EmulatorProcess();
  if (process != nullptr && process != told_end) handles[count++] = process;

  if (LookNow(watches, n, listener, events)) return 0;
  DWORD timeout = milliseconds >= 0x7FFFFFFFu ? INFINITE : milliseconds;
  if (count == 0) {
    Sleep(timeout == INFINITE ? 1000 : timeout);
  } else if (WaitForMultipleObjects(count, handles, FALSE, timeout) == WAIT_FAILED) {
    return win32::LastFailure();
  }
  LookNow(watches, n, listener, events);
  return 0;
}

}  // namespace platform
