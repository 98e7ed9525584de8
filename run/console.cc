#include "run/console.h"

#include <cstring>

#include "platform/platform.h"
#include "run/runtime_failure.h"

namespace run::console {
namespace {

// To a file or a pipe text waits in a large buffer, so that a long
// conversion costs no system call per line of dots. On a terminal each line
// shows as it ends, and an unfinished line (the dots) at least once a
// second. What reaches standard output, and in what order, is the same
// either way.
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::uint64_t kTerminalInterval = 1000;  // milliseconds
constexpr std::size_t kCharsBetweenClocks = 256;

// Standard output is the process's, so its buffer is too; each run makes
// it fresh (Begin).
struct Buffer {
  bool terminal;
  std::uint64_t flushed_at;
  volatile std::size_t used;  // a break writes what it counts (platform)
  unsigned char bytes[kBufferSize];
};
Buffer buffer;

// On a terminal, the unfinished line shows once a second has passed.
void KeepTerminalCurrent() {
  if (buffer.terminal && buffer.used > 0 &&
      platform::MonotonicMilliseconds() - buffer.flushed_at >= kTerminalInterval)
    Flush();
}

}  // namespace

void Begin() {
  buffer.terminal = platform::StandardOutputIsTerminal();
  buffer.flushed_at = buffer.terminal ? platform::MonotonicMilliseconds() : 0;
  buffer.used = 0;
  platform::NoteUnwrittenOutput(buffer.bytes, &buffer.used);
}

void Flush() {
  if (buffer.used == 0) return;
  std::size_t n = buffer.used;
  buffer.used = 0;  // a failure below must not be flushed again by the failure report
  if (buffer.terminal) buffer.flushed_at = platform::MonotonicMilliseconds();
  FailOnError(platform::WriteStandardOutput(buffer.bytes, n), "write", "standard output");
}

void ShowOnTerminal() {
  if (buffer.terminal) Flush();
}

void Write(const void* bytes, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    if (buffer.used == kBufferSize) Flush();
    std::size_t used = buffer.used;
    std::size_t take = kBufferSize - used < n ? kBufferSize - used : n;
    std::memcpy(buffer.bytes + used, p, take);
    buffer.used = used + take;  // counted once the bytes are there
    p += take;
    n -= take;
  }
  KeepTerminalCurrent();
}

void WriteChar(char c) {
  if (buffer.used == kBufferSize) Flush();
  std::size_t used = buffer.used;
  buffer.bytes[used] = static_cast<unsigned char>(c);
  buffer.used = used + 1;
  // A dot a line: the clock is asked every so many of them, not for each.
  if ((used + 1) % kCharsBetweenClocks == 0) KeepTerminalCurrent();
}

void EndLine() {
  Write(platform::kLineEnd);
  if (buffer.terminal) Flush();
}

}  // namespace run::console
