// The caller's byte streams on Windows: standard input and output, or a
// socket a BBS handed zdrbox. A socket is waited on through an event of
// its own; a pipe or the console, which cannot be, is read by a thread that
// reads a piece at a time and sets an event when it has one.
#include <winsock2.h>

#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {
namespace {

// The thread that reads standard input when it is no socket. Shared with it.
struct InputThread {
  HANDLE input = nullptr;
  HANDLE ready = nullptr;  // manual reset: a piece, or the end, waits in `bytes`
  HANDLE go = nullptr;     // auto reset: read the next piece
  DWORD held = 0, taken = 0;
  DWORD failure = 0;  // ERROR_HANDLE_EOF at the end
  unsigned char bytes[4096];
};
InputThread reader;

DWORD WINAPI ReadInput(void*) {
  for (;;) {
    WaitForSingleObject(reader.go, INFINITE);
    DWORD got = 0;
    BOOL read = ReadFile(reader.input, reader.bytes, sizeof reader.bytes, &got, nullptr);
    reader.failure = !read ? GetLastError() : got == 0 ? ERROR_HANDLE_EOF : 0;
    reader.held = got;
    reader.taken = 0;
    SetEvent(reader.ready);
    if (reader.failure != 0) return 0;
  }
}

bool StartReader(HANDLE input, Stream& stream) {
  reader.input = input;
  reader.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  reader.go = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  if (reader.ready == nullptr || reader.go == nullptr) return false;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, ReadInput, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  stream.event = reinterpret_cast<std::intptr_t>(reader.ready);
  return true;
}

bool Ended(int error) {
  return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN ||
         error == WSAESHUTDOWN || error == WSAENETRESET;
}

bool IsSocket(std::uintptr_t handle) {
  int type = 0;
  int length = sizeof type;
  return getsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_TYPE,
                    reinterpret_cast<char*>(&type), &length) == 0;
}

}  // namespace

int win32::StartSockets() {
  static bool started = false;
  if (started) return 0;
  WSADATA data;
  int failure = WSAStartup(MAKEWORD(2, 2), &data);
  started = failure == 0;
  return failure;
}

int win32::WatchSocket(std::uintptr_t socket, long events, std::intptr_t& event) {
  WSAEVENT e = WSACreateEvent();
  if (e == WSA_INVALID_EVENT) return WSAGetLastError();
  if (WSAEventSelect(static_cast<SOCKET>(socket), e, events) != 0) {
    int failure = WSAGetLastError();
    WSACloseEvent(e);
    return failure;
  }
  event = reinterpret_cast<std::intptr_t>(e);
  return 0;
}

int OpenStandardStreams(Stream& input, Stream& output) {
  int failure = win32::StartSockets();
  if (failure != 0) return failure;
  Stream* streams[] = {&input, &output};
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE};
  failure = 0;
  for (int i = 0; i < 2; ++i) {
    HANDLE h = GetStdHandle(which[i]);
    Stream& stream = *streams[i];
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
      stream.kind = StreamKind::kClosed;
      failure = ERROR_INVALID_HANDLE;
      continue;
    }
    stream.handle = reinterpret_cast<std::intptr_t>(h);
    DWORD mode = 0;
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
      stream.kind = StreamKind::kClosed;
      failure = ERROR_INVALID_HANDLE;
      continue;
    }
    if (type == FILE_TYPE_PIPE && IsSocket(reinterpret_cast<std::uintptr_t>(h)))
      stream.kind = StreamKind::kSocket;
    else if (type == FILE_TYPE_CHAR && GetConsoleMode(h, &mode))
      stream.kind = StreamKind::kTerminal;
    else
      stream.kind = StreamKind::kPipe;
  }
  if (failure != 0) return failure;
  // The one socket serves both ways.
  if (input.kind == StreamKind::kSocket) {
    failure = win32::WatchSocket(static_cast<std::uintptr_t>(input.handle),
                                 FD_READ | FD_WRITE | FD_CLOSE, input.event);
    if (failure != 0) return failure;
    if (output.handle == input.handle) output.event = input.event;
  } else if (!StartReader(reinterpret_cast<HANDLE>(input.handle), input)) {
    return win32::LastFailure();
  }
  if (output.kind == StreamKind::kSocket && output.event == 0) {
    failure = win32::WatchSocket(static_cast<std::uintptr_t>(output.handle),
                                 FD_READ | FD_WRITE | FD_CLOSE, output.event);
    if (failure != 0) return failure;
  }
  return 0;
}

int OpenInheritedSocket(std::uint64_t number, Stream& socket) {
  int failure = win32::StartSockets();
  if (failure != 0) return failure;
  SOCKET s = static_cast<SOCKET>(number);
  int type = 0;
  int length = sizeof type;
  if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) != 0)
    return WSAGetLastError();
  if (type != SOCK_STREAM) return WSAEPROTOTYPE;
  sockaddr_storage peer;
  length = sizeof peer;
  if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return WSAGetLastError();
  // The emulator must not hold the caller's socket.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  failure = win32::WatchSocket(s, FD_READ | FD_WRITE | FD_CLOSE, socket.event);
  if (failure != 0) return failure;
  socket.handle = static_cast<std::intptr_t>(s);
  socket.kind = StreamKind::kSocket;
  return 0;
}

int ReadStream(const Stream& stream, void* bytes, std::size_t n, std::size_t* got) {
  *got = 0;
  if (stream.kind == StreamKind::kSocket) {
    int length = n > 65536 ? 65536 : static_cast<int>(n);
    int r = recv(static_cast<SOCKET>(stream.handle), static_cast<char*>(bytes), length, 0);
    if (r > 0) *got = static_cast<std::size_t>(r);
    if (r >= 0) return r == 0 ? kStreamEnded : 0;
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return 0;
    return Ended(error) ? kStreamEnded : error;
  }
  if (WaitForSingleObject(reader.ready, 0) != WAIT_OBJECT_0) return 0;
  if (reader.taken == reader.held) {
    if (reader.failure == ERROR_HANDLE_EOF || reader.failure == ERROR_BROKEN_PIPE)
      return kStreamEnded;
    return win32::FailureCode(reader.failure);
  }
  DWORD take = reader.held - reader.taken;
  if (take > n) take = static_cast<DWORD>(n);
  CopyMemory(bytes, reader.bytes + reader.taken, take);
  reader.taken += take;
  *got = take;
  if (reader.taken == reader.held && reader.failure == 0) {
    ResetEvent(reader.ready);
    SetEvent(reader.go);
  }
  return 0;
}

int WriteStream(const Stream& stream, const void* bytes, std::size_t n, std::size_t* put) {
  *put = 0;
  if (stream.kind == StreamKind::kSocket) {
    int length = n > 65536 ? 65536 : static_cast<int>(n);
    int w = send(static_cast<SOCKET>(stream.handle), static_cast<const char*>(bytes), length, 0);
    if (w >= 0) {
      *put = static_cast<std::size_t>(w);
      return 0;
    }
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return 0;
    return Ended(error) ? kStreamEnded : error;
  }
  // The console shows the door's bytes as the code-page 437 characters
  // they are; a pipe or the console takes them all, in its own time.
  if (stream.kind == StreamKind::kTerminal) {
    int failure = WriteStandardOutput(bytes, n);
    if (failure == 0) *put = n;
    return failure;
  }
  DWORD length = n > 65536 ? 65536 : static_cast<DWORD>(n);
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(stream.handle), bytes, length, &written, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) return kStreamEnded;
    return win32::FailureCode(error);
  }
  *put = written;
  return 0;
}

void CloseStream(Stream& stream) {
  if (stream.kind == StreamKind::kSocket) {
    closesocket(static_cast<SOCKET>(stream.handle));
    if (stream.event != 0) WSACloseEvent(reinterpret_cast<WSAEVENT>(stream.event));
  }
  stream = Stream{};
}

void ReleaseStream(Stream& stream) {
  if (stream.kind == StreamKind::kSocket && stream.event != 0) {
    SOCKET s = static_cast<SOCKET>(stream.handle);
    WSAEventSelect(s, nullptr, 0);
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    WSACloseEvent(reinterpret_cast<WSAEVENT>(stream.event));
  }
  stream = Stream{};
}

}  // namespace platform
