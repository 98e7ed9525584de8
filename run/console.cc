#include "run/console.h"

#include <cstring>

#include "platform/platform.h"
#include "run/runtime_failure.h"

namespace run::console {
namespace {

// To a file or a pipe text waits in a large buffer, so that a long
// conversion costs no system call per line of dots. On a terminal text is
// for a person: what comes after a pause shows at once, and what comes
// faster is gathered and shows when it has waited about 50 ms, or sooner
// when the program is about to wait (for a key, the door, a read, a sync,
// a lock) or ends. What reaches standard output, and in what order, is the
// same either way.
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint64_t kTerminalDelay = 50;  // milliseconds
// A terminal takes some kilobytes at once; a larger write waits until the
// person's side has read the rest. Text gathered faster than that goes in
// pieces of this size, which a pseudo-terminal takes without waiting.
constexpr std::size_t kTerminalPiece = 8 * 1024;
constexpr std::size_t kCharsBetweenClocks = 256;

// Standard output is the process's, so its buffer is too; each run makes
// it fresh (Begin).
struct Buffer {
  bool terminal;
  std::uint64_t written_at;   // on a terminal: when text last went out
  volatile std::size_t used;  // a break writes what it counts (platform)
  unsigned char bytes[kBufferSize];
};
Buffer buffer;

std::size_t Capacity() {
  return buffer.terminal ? kTerminalPiece : kBufferSize;
}

// On a terminal, text held shows once the last write is kTerminalDelay
// old: the first text after a pause at once, then in gathered pieces.
void KeepTerminalCurrent() {
  if (buffer.terminal && buffer.used > 0 &&
      platform::MonotonicMilliseconds() - buffer.written_at >= kTerminalDelay)
    Flush();
}

}  // namespace

void Begin() {
  buffer.terminal = platform::StandardOutputIsTerminal();
  buffer.written_at = 0;
  buffer.used = 0;
  platform::NoteUnwrittenOutput(buffer.bytes, &buffer.used);
  // Before the program waits on something outside it, a person sees
  // everything it has written so far.
  platform::NoteBeforeWaiting(buffer.terminal ? Flush : nullptr);
}

void Flush() {
  if (buffer.used == 0) return;
  std::size_t n = buffer.used;
  buffer.used = 0;  // a failure below must not be flushed again by the failure report
  FailOnError(platform::WriteStandardOutput(buffer.bytes, n), "write", "standard output");
  if (buffer.terminal) buffer.written_at = platform::MonotonicMilliseconds();
}

void ShowOnTerminal() {
  KeepTerminalCurrent();
}

void Write(const void* bytes, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  const std::size_t capacity = Capacity();
  while (n > 0) {
    if (buffer.used >= capacity) Flush();
    std::size_t used = buffer.used;
    std::size_t take = capacity - used < n ? capacity - used : n;
    std::memcpy(buffer.bytes + used, p, take);
    buffer.used = used + take;  // counted once the bytes are there
    p += take;
    n -= take;
  }
  KeepTerminalCurrent();
}

void WriteChar(char c) {
  if (buffer.used >= Capacity()) Flush();
  std::size_t used = buffer.used;
  buffer.bytes[used] = static_cast<unsigned char>(c);
  buffer.used = used + 1;
  // A dot a line: the clock is asked every so many of them, not for each.
  if ((used + 1) % kCharsBetweenClocks == 0) KeepTerminalCurrent();
}

void EndLine() {
  Write(platform::kLineEnd);
}

}  // namespace run::console
