#include "converters/block_pass.h"

#include <array>
#include <bit>
#include <cstring>

#include "converters/block_walk.h"
#include "converters/vector_ways.h"
#include "run/console.h"

namespace converters {
namespace {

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
  static void Find(const unsigned char* bytes, const block_walk::Marks& marks,
                   block_walk::ChunkBits& bits) {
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

[[gnu::flatten]] void WalkPortable(const Rule& rule, text::TextReader& input,
                                   text::TextWriter& output, LineCounts& counts) {
  block_walk::Walk<FindPortable>(rule, input, output, counts);
}

struct Ways {
  std::array<Way, 1 + kMaxVectorWays> all;
  std::size_t count = 0;
};

Ways FindWays() {
  Ways ways;
  ways.all[ways.count++] = {"portable", WalkPortable};
  ways.count += AddVectorWays(ways.all.data() + ways.count);
  return ways;
}

// Found once, before main runs.
const Ways kWays = FindWays();

// One line through the rule's table.
void ConvertOne(const Rule& rule, Line& line, text::TextWriter& output, LineCounts& counts) {
  bool changed = ConvertLine(*rule.table, line);
  run::console::WriteChar('.');
  output.WriteLine(line);
  ++counts.read;
  if (changed) ++counts.converted;
}

// The loop of both: the walk (if any) takes the lines it can settle, and
// the table makes each line it leaves.
LineCounts ConvertWith(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                       const Line* first_line, ChunkWalk walk) {
  LineCounts counts;
  Line line;
  if (first_line != nullptr) {
    line = *first_line;
    ConvertOne(rule, line, output, counts);
  }
  while (!input.AtEnd()) {
    if (walk != nullptr) {
      walk(rule, input, output, counts);
      if (input.AtEnd()) break;
    }
    input.ReadLine(line);  // a line the walk leaves, or one that goes on past the buffer
    ConvertOne(rule, line, output, counts);
  }
  return counts;
}

}  // namespace

std::span<const Way> WaysHere() {
  return {kWays.all.data(), kWays.count};
}

LineCounts ConvertLines(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line) {
  return ConvertLines(rule, input, output, first_line, kWays.all[kWays.count - 1]);
}

LineCounts ConvertLines(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line, const Way& way) {
  return ConvertWith(rule, input, output, first_line, way.walk);
}

LineCounts ConvertLinesOneByOne(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                                const Line* first_line) {
  return ConvertWith(rule, input, output, first_line, nullptr);
}

}  // namespace converters
