// Finding the bytes the block pass has to look at, 64 at a time: the
// bytes below 0x1B (the line ends CR and LF, the end mark Ctrl-Z, and the
// other control characters), and two bytes of the rule's choosing.
//
// There is a portable way, and on x86 processors one with SSE2 vectors;
// both give the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace converters {

struct ScanMarks {
  unsigned char bytes[2];
};

// For every c below `chunks`, sets bit k of controls[c] where the byte
// bytes[64 * c + k] is below 0x1B, and bit k of marks[c] where it is one of
// the marks; clears the other bits. `bytes` holds 64 * chunks bytes.
using ScanFunction = void (*)(const unsigned char* bytes, std::size_t chunks,
                              const ScanMarks& marks, std::uint64_t* controls,
                              std::uint64_t* marks_found);

struct ByteScan {
  const char* name;
  ScanFunction find;
};

// Every way this processor can run, the portable one first.
std::span<const ByteScan> ByteScansHere();

// The fastest of them.
ScanFunction FastestByteScan();

}  // namespace converters
