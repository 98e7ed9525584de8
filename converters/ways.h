// Each way of making the chunk pass, built for one rule's table: RuleOf
// gives a rule's walk in every way the build has, each its own function
// with the table's bytes, rows and words as constants in its code, so that
// a program carries the walks of its own rule only. A Finder (the part of
// a way that differs) gives, for 64 bytes, one bit a byte for the LFs, the
// CRs and the bytes the rule looks for, and copies 64 bytes with the first
// marks replaced; block_walk.h is the rest.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "converters/block_pass.h"
#include "converters/block_walk.h"
#include "converters/line_rule.h"
#include "converters/processor.h"

namespace converters {
namespace ways {

using block_walk::ChunkBits;
using block_walk::Marks;

// ---- The portable way: eight bytes in a 64-bit word at a time --------------
//
// Each test leaves bit 7 of a byte set where the byte is the one looked
// for and never lets one byte's sum carry into the next, so every bit is
// exact.
struct FindPortable {
  static constexpr bool kCountsBits = false;
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr std::uint64_t kLow7 = kOnes * 0x7F;
  static constexpr std::uint64_t kHigh = kOnes * 0x80;

  // Byte 0 of the word is the first of the eight in memory, on any machine.
  static std::uint64_t LoadWord(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }

  static constexpr std::uint64_t Equal(std::uint64_t word, unsigned char c) {
    std::uint64_t x = word ^ (kOnes * c);
    return ~(((x & kLow7) + kLow7) | x) & kHigh;
  }

  // The eight bit 7s, packed into the low eight bits, byte 0 lowest.
  static constexpr std::uint64_t Pack(std::uint64_t bits) {
    return ((bits >> 7) * 0x0102040810204080ULL) >> 56;
  }

  template <std::size_t kWanted>
  static void Find(const unsigned char* bytes, const Marks& marks, ChunkBits& bits) {
    bits = {};
    for (unsigned k = 0; k < 8; ++k) {
      const std::uint64_t word = LoadWord(bytes + 8 * k);
      bits.lf |= Pack(Equal(word, block_walk::kLF)) << (8 * k);
      bits.cr |= Pack(Equal(word, block_walk::kCR)) << (8 * k);
      for (std::size_t m = 0; m < kWanted; ++m)
        bits.marks[m] |= Pack(Equal(word, marks.bytes[m])) << (8 * k);
    }
  }

  template <std::size_t kMarks>
  static void CopyReplacing(const unsigned char* from, unsigned char* to,
                            const std::uint64_t* firsts, const unsigned char* replacements) {
    block_walk::CopyReplacing<kMarks>(from, to, firsts, replacements);
  }
};

template <const RuleTable& kTable>
[[gnu::flatten]] void WalkPortable(text::TextReader& input, text::TextWriter& output,
                                   LineCounts& counts) {
  block_walk::Walk<FindPortable, kTable>(input, output, counts);
}

#if ZDR_X86_VECTORS

constexpr std::uint64_t Bits16(int movemask) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(movemask) & 0xFFFF);
}
constexpr std::uint64_t Bits32(int movemask) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(movemask));
}

// ---- SSE2: sixteen bytes at a time ------------------------------------------
struct FindSse2 {
  static constexpr bool kCountsBits = false;

  template <std::size_t kMarks>
  __attribute__((target("sse2"))) static void CopyReplacing(const unsigned char* from,
                                                            unsigned char* to,
                                                            const std::uint64_t* firsts,
                                                            const unsigned char* replacements) {
    block_walk::CopyReplacing<kMarks>(from, to, firsts, replacements);
  }
  template <std::size_t kWanted>
  __attribute__((target("sse2"))) static void Find(const unsigned char* bytes, const Marks& marks,
                                                   ChunkBits& bits) {
    const __m128i lf = _mm_set1_epi8(block_walk::kLF);
    const __m128i cr = _mm_set1_epi8(block_walk::kCR);
    bits = {};
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
      bits.lf |= Bits16(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf))) << (16 * k);
      bits.cr |= Bits16(_mm_movemask_epi8(_mm_cmpeq_epi8(x, cr))) << (16 * k);
      for (std::size_t m = 0; m < kWanted; ++m) {
        const __m128i mark = _mm_set1_epi8(static_cast<char>(marks.bytes[m]));
        bits.marks[m] |= Bits16(_mm_movemask_epi8(_mm_cmpeq_epi8(x, mark))) << (16 * k);
      }
    }
  }
};

// ---- AVX2: thirty-two bytes at a time ---------------------------------------

// The 32 bits of a mask as 32 bytes, 0xFF where a bit is set.
__attribute__((target("avx2"))) inline __m256i BytesOfBits(std::uint32_t bits) {
  const __m256i each =
      _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                          _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                           2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
  const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
  return _mm256_cmpeq_epi8(_mm256_and_si256(each, bit), bit);
}
struct FindAvx2 {
  static constexpr bool kCountsBits = true;

  // Blended rather than put in one by one: a loop over the few marks
  // would be mispredicted about every other chunk.
  template <std::size_t kMarks>
  __attribute__((target("avx2"))) static void CopyReplacing(const unsigned char* from,
                                                            unsigned char* to,
                                                            const std::uint64_t* firsts,
                                                            const unsigned char* replacements) {
    for (unsigned half = 0; half < 2; ++half) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 * half));
      for (std::size_t k = 0; k < kMarks; ++k)
        x = _mm256_blendv_epi8(x, _mm256_set1_epi8(static_cast<char>(replacements[k])),
                               BytesOfBits(static_cast<std::uint32_t>(firsts[k] >> (32 * half))));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32 * half), x);
    }
  }
  template <std::size_t kWanted>
  __attribute__((target("avx2"))) static void Find(const unsigned char* bytes, const Marks& marks,
                                                   ChunkBits& bits) {
    const __m256i lf = _mm256_set1_epi8(block_walk::kLF);
    const __m256i cr = _mm256_set1_epi8(block_walk::kCR);
    bits = {};
    for (unsigned k = 0; k < 2; ++k) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * k));
      bits.lf |= Bits32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, lf))) << (32 * k);
      bits.cr |= Bits32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, cr))) << (32 * k);
      for (std::size_t m = 0; m < kWanted; ++m) {
        const __m256i mark = _mm256_set1_epi8(static_cast<char>(marks.bytes[m]));
        bits.marks[m] |= Bits32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, mark))) << (32 * k);
      }
    }
  }
};

// ---- AVX-512: the whole chunk at once ---------------------------------------
struct FindAvx512 {
  static constexpr bool kCountsBits = true;

  template <std::size_t kMarks>
  __attribute__((target("avx512f,avx512bw"))) static void CopyReplacing(
      const unsigned char* from, unsigned char* to, const std::uint64_t* firsts,
      const unsigned char* replacements) {
    __m512i x = _mm512_loadu_si512(from);
    for (std::size_t k = 0; k < kMarks; ++k)
      x = _mm512_mask_mov_epi8(x, firsts[k], _mm512_set1_epi8(static_cast<char>(replacements[k])));
    _mm512_storeu_si512(to, x);
  }
  template <std::size_t kWanted>
  __attribute__((target("avx512f,avx512bw"))) static void Find(const unsigned char* bytes,
                                                               const Marks& marks,
                                                               ChunkBits& bits) {
    const __m512i x = _mm512_loadu_si512(bytes);
    bits.lf = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(block_walk::kLF));
    bits.cr = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(block_walk::kCR));
    for (std::size_t m = 0; m < kWanted; ++m)
      bits.marks[m] =
          _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(marks.bytes[m])));
  }
};

// Each way's whole walk, built for the instructions of that way (BMI for
// counting the bits with the wider ones, and POPCNT).
template <const RuleTable& kTable>
__attribute__((target("sse2"), flatten)) void WalkSse2(text::TextReader& input,
                                                       text::TextWriter& output,
                                                       LineCounts& counts) {
  block_walk::Walk<FindSse2, kTable>(input, output, counts);
}

template <const RuleTable& kTable>
__attribute__((target("avx2,bmi,bmi2,popcnt"), flatten)) void WalkAvx2(text::TextReader& input,
                                                                       text::TextWriter& output,
                                                                       LineCounts& counts) {
  block_walk::Walk<FindAvx2, kTable>(input, output, counts);
}

template <const RuleTable& kTable>
__attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt"), flatten)) void WalkAvx512(
    text::TextReader& input, text::TextWriter& output, LineCounts& counts) {
  block_walk::Walk<FindAvx512, kTable>(input, output, counts);
}

#endif

}  // namespace ways

// The rule of a table, with its walk in every way the build has. The
// table must be a constant the program keeps for its whole run.
template <const RuleTable& kTable>
constexpr Rule RuleOf() {
#if ZDR_X86_VECTORS
  return {&kTable,
          {ways::WalkPortable<kTable>, ways::WalkSse2<kTable>, ways::WalkAvx2<kTable>,
           ways::WalkAvx512<kTable>}};
#else
  return {&kTable, {ways::WalkPortable<kTable>, nullptr, nullptr, nullptr}};
#endif
}

}  // namespace converters
