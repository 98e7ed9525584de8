#include "text/console.h"

#include <cstring>

#include "platform/platform.h"
#include "text/runtime_failure.h"

namespace text::console {
namespace {

constexpr std::size_t kBufferSize = 512;
unsigned char buffer[kBufferSize];
std::size_t used = 0;

}  // namespace

void Flush() {
  if (used == 0) return;
  std::size_t n = used;
  used = 0;  // a failure below must not be flushed again by the failure report
  if (int code = platform::WriteStandardOutput(buffer, n))
    RuntimeFailure(code, "write", "standard output");
}

void Discard() {
  used = 0;
}

void Write(const void* bytes, std::size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    if (used == kBufferSize) Flush();
    std::size_t take = kBufferSize - used < n ? kBufferSize - used : n;
    std::memcpy(buffer + used, p, take);
    used += take;
    p += take;
    n -= take;
  }
}

void WriteChar(char c) {
  if (used == kBufferSize) Flush();
  buffer[used++] = static_cast<unsigned char>(c);
}

void EndLine() {
  Write(platform::kLineEnd);
}

}  // namespace text::console
