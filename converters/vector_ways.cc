#include "converters/vector_ways.h"

#include <cstdint>

#include "converters/block_walk.h"
#include "converters/processor.h"

namespace converters {

#if ZDR_X86_VECTORS
namespace {

using block_walk::ChunkBits;
using block_walk::Marks;

constexpr std::uint64_t Bits16(int movemask) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(movemask) & 0xFFFF);
}
constexpr std::uint64_t Bits32(int movemask) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(movemask));
}

// ---- SSE2: sixteen bytes at a time ------------------------------------------
//
// Always there on x86-64; a 32-bit x86 program asks the processor first.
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
__attribute__((target("sse2"), flatten)) void WalkSse2(const Rule& rule, text::TextReader& input,
                                                       text::TextWriter& output,
                                                       LineCounts& counts) {
  block_walk::Walk<FindSse2>(rule, input, output, counts);
}

__attribute__((target("avx2,bmi,bmi2,popcnt"), flatten)) void WalkAvx2(const Rule& rule,
                                                                       text::TextReader& input,
                                                                       text::TextWriter& output,
                                                                       LineCounts& counts) {
  block_walk::Walk<FindAvx2>(rule, input, output, counts);
}

__attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt"), flatten)) void WalkAvx512(
    const Rule& rule, text::TextReader& input, text::TextWriter& output, LineCounts& counts) {
  block_walk::Walk<FindAvx512>(rule, input, output, counts);
}

}  // namespace

std::size_t AddVectorWays(Way* ways) {
  std::size_t count = 0;
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) ways[count++] = {"sse2", WalkSse2};
  const bool bits = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                    __builtin_cpu_supports("popcnt");
  if (bits && __builtin_cpu_supports("avx2")) ways[count++] = {"avx2", WalkAvx2};
  if (bits && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
    ways[count++] = {"avx512", WalkAvx512};
  return count;
}

#else

std::size_t AddVectorWays(Way*) {
  return 0;
}

#endif

}  // namespace converters
