#include "converters/byte_scan.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZDR_X86 1
#endif

namespace converters {
namespace {

constexpr unsigned char kFirstNonControl = 0x1B;  // Ctrl-Z is the highest stop below it

// ---- Portable: eight bytes in a 64-bit word at a time ----------------------
//
// Each test leaves bit 7 of a byte set where the byte passes and never lets
// one byte's sum carry into the next, so every bit is exact.

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = kOnes * 0x7F;
constexpr std::uint64_t kHigh = kOnes * 0x80;

// Byte 0 of the word is the first of the eight in memory, on any machine.
std::uint64_t LoadWord(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Bytes below `limit` (at most 0x80).
constexpr std::uint64_t Below(std::uint64_t word, unsigned limit) {
  return ~(((word & kLow7) + kOnes * (0x80 - limit)) | word) & kHigh;
}

constexpr std::uint64_t Equal(std::uint64_t word, unsigned char c) {
  std::uint64_t x = word ^ (kOnes * c);
  return ~(((x & kLow7) + kLow7) | x) & kHigh;
}

// The eight bit 7s, packed into the low eight bits, byte 0 lowest.
constexpr std::uint64_t Pack(std::uint64_t bits) {
  return ((bits >> 7) * 0x0102040810204080ULL) >> 56;
}

void ScanPortable(const unsigned char* bytes, std::size_t chunks, const ScanMarks& marks,
                  std::uint64_t* controls, std::uint64_t* marks_found) {
  for (std::size_t c = 0; c < chunks; ++c, bytes += 64) {
    std::uint64_t control = 0, mark = 0;
    for (unsigned k = 0; k < 8; ++k) {
      std::uint64_t word = LoadWord(bytes + 8 * k);
      control |= Pack(Below(word, kFirstNonControl)) << (8 * k);
      mark |= Pack(Equal(word, marks.bytes[0]) | Equal(word, marks.bytes[1])) << (8 * k);
    }
    controls[c] = control;
    marks_found[c] = mark;
  }
}

#ifdef ZDR_X86
constexpr std::uint64_t Bits16(int movemask) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(movemask) & 0xFFFF);
}

// ---- SSE2: sixteen bytes at a time -----------------------------------------
//
// Always there on x86-64; a 32-bit x86 program asks the processor first.
// Wider vectors do not pay for a path of their own: AVX2 halves the time
// of the scan, but the scan is a few per cent of a conversion's.

__attribute__((target("sse2"))) void ScanSse2(const unsigned char* bytes, std::size_t chunks,
                                              const ScanMarks& marks, std::uint64_t* controls,
                                              std::uint64_t* marks_found) {
  const __m128i highest_control = _mm_set1_epi8(kFirstNonControl - 1);
  const __m128i a = _mm_set1_epi8(static_cast<char>(marks.bytes[0]));
  const __m128i b = _mm_set1_epi8(static_cast<char>(marks.bytes[1]));
  for (std::size_t c = 0; c < chunks; ++c, bytes += 64) {
    std::uint64_t control = 0, mark = 0;
    for (unsigned k = 0; k < 4; ++k) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
      __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(x, highest_control), x);
      __m128i either = _mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b));
      control |= Bits16(_mm_movemask_epi8(below)) << (16 * k);
      mark |= Bits16(_mm_movemask_epi8(either)) << (16 * k);
    }
    controls[c] = control;
    marks_found[c] = mark;
  }
}
#endif

struct Scans {
  std::array<ByteScan, 2> all;
  std::size_t count = 0;
};

Scans FindScans() {
  Scans scans;
  scans.all[scans.count++] = {"portable", ScanPortable};
#ifdef ZDR_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) scans.all[scans.count++] = {"sse2", ScanSse2};
#endif
  return scans;
}

// Found once, before main runs.
const Scans kScans = FindScans();

}  // namespace

std::span<const ByteScan> ByteScansHere() {
  return {kScans.all.data(), kScans.count};
}

ScanFunction FastestByteScan() {
  return kScans.all[kScans.count - 1].find;
}

}  // namespace converters
