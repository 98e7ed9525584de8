// The chunk pass: the whole lines at the start of the input's buffer
// converted straight into the output's buffer, written once for every way
// of finding the bytes that matter and every rule. A Finder (ways.h) gives,
// for 64 bytes, one bit a byte for the LFs, the CRs and the rule's marks,
// and copies 64 bytes with the first marks replaced; the rest is plain code
// on those bits, inlined into each way's own function for one rule's table,
// so that it gets that way's instructions too and the table's bytes as
// constants, and what the table has no rows for is left out.
//
// For each chunk of 64 bytes the bits say where every line ends (CR LF, a
// lone CR or a lone LF) and where the first of each of the rule's marks in
// every line stands, carried from chunk to chunk by additions. The chunk is
// copied into the output's buffer once, its first marks and replaced first
// bytes changed as it goes; then only the lines that ask for more are taken
// one by one: those the rule looks at closely or appends to, whose bytes
// go in by moving the rest of the copy up. The walk stops before the first
// line it cannot settle so (longer than 255 bytes, not ended by CR LF, past
// the output's room), which the rule's table then makes line by line, as
// it makes the line that goes on past the input's buffer. Nothing here
// writes to a file: the output's buffer takes every line it settles.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "converters/block_pass.h"
#include "run/console.h"

namespace converters::block_walk {

using text::kCR;
using text::kLF;
constexpr std::size_t kChunk = 64;
// The input's buffer holds at most this much.
constexpr std::size_t kMaxBytes = 64 * 1024;

// ---- What a Finder gives ------------------------------------------------------

// The bytes a Finder looks for besides those it always finds: the rule's
// marks, and where the rule asks for the lines of one first byte only,
// that byte.
constexpr std::size_t kMaxWanted = kMaxFirstOf + 1;
struct Marks {
  unsigned char bytes[kMaxWanted];
};

// What a Finder gives for a chunk: bit k for its byte k.
struct ChunkBits {
  std::uint64_t lf;
  std::uint64_t cr;
  std::uint64_t marks[kMaxWanted];
};

// The table's compiled form, a constant of the code of each walk for it.
template <const RuleTable& kTable>
inline constexpr CompiledRule kCompiled = Compile(kTable);

// How a rule's walk goes through the line starts.
enum class Starts {
  kNone,   // nothing at a line's start matters to the rule
  kOne,    // only the lines of one first byte are looked at: the Finder finds it
  kEvery,  // the starts are gone through one by one
};

template <const CompiledRule& kRule>
constexpr Starts kStartsOf = kRule.replaces_first || kRule.asking > 1 ? Starts::kEvery
                             : kRule.asking == 1                      ? Starts::kOne
                                                                      : Starts::kNone;

// The rule's marks, then (where its walk has the Finder find it) the one
// first byte whose lines are looked at.
template <const CompiledRule& kRule>
constexpr Marks MarksOf() {
  Marks marks{};
  for (std::size_t k = 0; k < kRule.mark_count; ++k) marks.bytes[k] = kRule.mark_from[k];
  marks.bytes[kRule.mark_count] = kRule.only;
  return marks;
}

// ---- Bits ---------------------------------------------------------------------

inline std::uint64_t BitsBelow(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

inline std::size_t LowestBit(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_ctzll(bits));
}

// The byte after the highest bit.
inline std::size_t AfterHighestBit(std::uint64_t bits) {
  return 64 - static_cast<std::size_t>(__builtin_clzll(bits));
}

// With the processor's own instruction where the way has one; else by
// adding neighbouring counts, which is what the compiler would call.
template <bool kNative>
inline std::size_t CountBits(std::uint64_t bits) {
  if constexpr (kNative) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
  } else {
    bits -= (bits >> 1) & 0x5555555555555555ULL;
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::size_t>((bits * 0x0101010101010101ULL) >> 56);
  }
}

// a + b + carry; carry becomes the carry out.
inline std::uint64_t AddWithCarry(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) {
  std::uint64_t sum;
  std::uint64_t total;
  const bool out = __builtin_add_overflow(a, b, &sum);
  const bool out_too = __builtin_add_overflow(sum, carry, &total);
  carry = static_cast<std::uint64_t>(out | out_too);
  return total;
}

// The bits of `from` moved each to the next bit of `ends` at or above it,
// with the carry of a line that goes on into the next chunk: a one added
// below a line's end carries up to it.
inline std::uint64_t ToLineEnds(std::uint64_t from, std::uint64_t ends, std::uint64_t& carry) {
  return (AddWithCarry(~ends, from & ~ends, carry) & ends) | (from & ends);
}

// The line ends of a chunk, and what carries into the next one.
struct LineEnds {
  std::uint64_t ends;    // each line's last byte: the LF of CR LF, a lone CR or LF
  std::uint64_t lone;    // ... of those a lone CR or LF
  std::uint64_t starts;  // each line's first byte
};
struct LineCarry {
  std::uint64_t cr_before = 0;    // the last chunk ended with a CR
  std::uint64_t line_before = 1;  // ... or with a line end
};

inline LineEnds FindLineEnds(std::uint64_t lf, std::uint64_t cr, std::uint64_t lf_after,
                             std::uint64_t valid, LineCarry& carry) {
  const std::uint64_t cr_of_pair = cr & ((lf >> 1) | (lf_after << 63));
  const std::uint64_t lf_of_pair = lf & ((cr << 1) | carry.cr_before);
  carry.cr_before = cr >> 63;
  LineEnds line;
  line.lone = (cr & ~cr_of_pair) | (lf & ~lf_of_pair);
  line.ends = lf | (cr & ~cr_of_pair);
  line.starts = ((line.ends << 1) | carry.line_before) & valid;
  carry.line_before = line.ends >> 63;
  return line;
}

// The first of each mark in every line: a mark whose nearest mark or line
// start before it is a line start, found by adding a one after each line
// start that is no mark, which carries up to the next mark or line start.
inline std::uint64_t FirstMarks(std::uint64_t mark, std::uint64_t starts, std::uint64_t& carry) {
  const std::uint64_t after_start = starts & ~mark;
  std::uint64_t add_carry = 0;
  const std::uint64_t sum = AddWithCarry(~(mark | starts), (after_start << 1) | carry, add_carry);
  carry = add_carry | (after_start >> 63);
  return (sum & mark) | (mark & starts);
}

// ---- The output ---------------------------------------------------------------

inline void WriteDots(std::size_t n) {
  static constexpr std::array<char, 512> kDots = [] {
    std::array<char, 512> dots{};
    dots.fill('.');
    return dots;
  }();
  while (n > 0) {
    std::size_t take = n < kDots.size() ? n : kDots.size();
    run::console::Write(kDots.data(), take);
    n -= take;
  }
}

// The lines converted, whose dots and counts wait until the walk ends,
// before anything is written to a file.
struct Tally {
  std::size_t lines = 0;
  std::size_t changed = 0;

  void WriteDotsAndCounts(LineCounts& counts) {
    WriteDots(lines);
    counts.read = static_cast<std::uint16_t>(counts.read + lines);
    counts.converted = static_cast<std::uint16_t>(counts.converted + changed);
    lines = changed = 0;
  }
};

// Copies 64 bytes, and puts replacements[k] where bit i of firsts[k] is set.
template <std::size_t kMarks>
inline void CopyReplacing(const unsigned char* from, unsigned char* to, const std::uint64_t* firsts,
                          const unsigned char* replacements) {
  std::memcpy(to, from, kChunk);
  for (std::size_t k = 0; k < kMarks; ++k)
    for (std::uint64_t left = firsts[k]; left != 0; left &= left - 1)
      to[LowestBit(left)] = replacements[k];
}

// Moves the bytes from `at` up to `end` up by k (none for 0), 64 at a time
// from the top down; it reads and writes up to 63 bytes past `end`, which
// are the output's spare room.
inline void MoveUp(unsigned char* at, const unsigned char* end, std::size_t k) {
  const std::size_t bytes = k != 0 ? static_cast<std::size_t>(end - at) : 0;
  for (std::size_t block = (bytes + kChunk - 1) / kChunk; block-- > 0;) {
    unsigned char moved[kChunk];
    std::memcpy(moved, at + kChunk * block, kChunk);
    std::memcpy(at + kChunk * block + k, moved, kChunk);
  }
}

// Room in the output's buffer, beyond the chunk's start, for every line
// that ends in it to go in without a check of its own: its 64 bytes, and
// up to three more for each of as many as 64 lines.
constexpr std::size_t kRoomForAChunk = kChunk * (1 + kMaxInserted + 1);
static_assert(kChunk + kRoomForAChunk + Line::kCapacity + 2 + kChunk <= text::TextWriter::kSpare,
              "the copy of a chunk, its insertions and moves stay in the output's spare room");

// ---- A close look at a line -----------------------------------------------------

// Bytes below 0x80 are upper-cased as in ASCII, so that eight of them can
// be upper-cased at once.
static_assert([] {
  for (unsigned c = 0; c < 0x80; ++c)
    if (chars::case_tables::kUpCase[c] != (c >= 'a' && c <= 'z' ? c - 0x20 : c)) return false;
  return true;
}());

// The first eight bytes of a line, upper-cased, byte i at bits 8i.
inline std::uint64_t UpperHead(const unsigned char* line, std::size_t length) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = kOnes * 0x80;
  std::uint64_t head = 0;
  if (length >= kMaxWord) {
    std::memcpy(&head, line, sizeof head);
    if constexpr (std::endian::native == std::endian::big) head = __builtin_bswap64(head);
    if ((head & kHigh) == 0) {
      // Bit 7 of each byte from a to z, moved to bit 5 and taken off.
      const std::uint64_t lower =
          (head + kOnes * (0x80 - 'a')) & ~(head + kOnes * (0x80 - 'z' - 1));
      return head - ((lower & kHigh) >> 2);
    }
    head = 0;
  }
  const std::size_t n = length < kMaxWord ? length : kMaxWord;
  for (std::size_t i = 0; i < n; ++i) head |= std::uint64_t{chars::UpCaseChar(line[i])} << (8 * i);
  return head;
}

// What the chunk pass changes in a CR LF line of `length` bytes (at most
// 255; read no further) besides its first byte and its first marks: as the
// table's head rows, its appended byte and its empty line say.
template <const CompiledRule& rule>
inline LineEdit LookAt(const unsigned char* line, std::size_t length) {
  if (length == 0) return rule.empty_line;
  LineEdit edit;
  edit.append = rule.append[line[0]];
  if constexpr (rule.head_count == 0) return edit;
  const std::uint64_t head = UpperHead(line, length);
  // The first row that matches, chosen without a branch for each: which
  // command a line holds, and whether a tilde follows it, are as good as
  // random.
  std::size_t pick = kMaxHeads;
  for (std::size_t h = rule.head_count; h-- > 0;) {
    const HeadWord& word = rule.heads[h];
    const bool match = ((head & word.mask) == word.word) & (length >= word.size);
    pick ^= (pick ^ h) & (0 - static_cast<std::size_t>(match));
  }
  if (pick == kMaxHeads) return edit;
  const HeadWord& word = rule.heads[pick];
  // The byte after the word is the CR when the line ends there.
  const bool present = (length > word.size) & (line[word.size] == word.present);
  const auto keep = static_cast<unsigned char>(present ? 0 : 0xFF);  // as a mask, for no branch
  edit.at = word.size;
  edit.replaces = present;
  edit.inserted = static_cast<std::uint8_t>(word.inserted & keep);
  edit.bytes[0] = static_cast<unsigned char>((word.bytes[0] & keep) | (word.replacement & ~keep));
  edit.bytes[1] = word.bytes[1];
  return edit;
}

// Makes the edit in a CR LF line of `length` bytes copied to `line`, whose
// chunk's copy ends at `copied_end`; returns how many bytes went in. Both
// the replacement or insertion and the append, without a branch on which:
// a move by 0 moves nothing, and a byte not changed is written back as it
// is (a line has its CR LF at least).
inline std::size_t MakeEdit(const LineEdit& edit, unsigned char* line, std::size_t length,
                            const unsigned char* copied_end) {
  const std::size_t inserted = edit.inserted;
  unsigned char* const at = line + edit.at;
  MoveUp(at, copied_end, inserted);
  const unsigned char second = inserted >= 2 ? edit.bytes[1] : at[1];
  at[0] = inserted > 0 || edit.replaces ? edit.bytes[0] : at[0];
  at[1] = second;
  const std::size_t appended = edit.append != 0 ? 1 : 0;
  unsigned char* const end = line + length + inserted;
  MoveUp(end, copied_end + inserted, appended);
  end[0] = appended != 0 ? edit.append : end[0];
  return inserted + appended;
}

// ---- The walk -----------------------------------------------------------------

// Converts the whole lines at the start of the input's buffer, up to the
// first that it cannot settle or that does not end inside the buffer (nor,
// after a CR at its very end, does the byte that might be its LF), which
// ends before any end mark. The way's whole function for one table.
template <class Finder, const RuleTable& kTable>
[[gnu::always_inline]] inline void Walk(text::TextReader& input, text::TextWriter& output,
                                        LineCounts& counts) {
  constexpr const CompiledRule& rule = kCompiled<kTable>;
  constexpr Starts kStarts = kStartsOf<kCompiled<kTable>>;
  constexpr std::size_t kMarks = rule.mark_count;
  // The marks, then (where the Finder finds it) the one first byte.
  constexpr bool kFindsFirst = kStarts == Starts::kOne && rule.only != kCR;
  constexpr std::size_t kWanted = kMarks + (kFindsFirst ? 1 : 0);
  static constexpr Marks kMarkBytes = MarksOf<kCompiled<kTable>>();
  constexpr bool kCounts = Finder::kCountsBits;

  const std::span<const unsigned char> buffered = input.Buffered();
  const unsigned char* in = buffered.data();
  // The buffer ends before an end mark: the reader looks for it once a read.
  std::size_t size = buffered.size() < kMaxBytes ? buffered.size() : kMaxBytes;
  if (size > 0 && in[size - 1] == kCR) --size;  // its LF may be in the next read
  if (size == 0) return;

  // The input's byte i goes to out[i + shift]: shift is what was inserted
  // before it.
  unsigned char* const out = output.Free();
  const std::size_t room = output.Room();
  std::size_t shift = 0;

  Tally tally;
  std::size_t line = 0;  // where the line being read began
  LineCarry line_carry;
  std::uint64_t mark_carry[kMarks > 0 ? kMarks : 1] = {};
  std::uint64_t marked_carry = 0;    // the line being read has a first mark
  std::uint64_t replaced_carry = 0;  // ... its first byte replaced
  std::uint64_t looked_carry = 0;    // ... is looked at, or gets a byte appended
  for (std::size_t base = 0; base < size; base += kChunk) {
    // A line not ended after 256 bytes is longer than any the walk settles.
    if (base - line > Line::kCapacity + 1) break;
    const std::size_t n = size - base < kChunk ? size - base : kChunk;
    const unsigned char* chunk = in + base;
    unsigned char tail[kChunk];
    if (n < kChunk) {
      std::memset(tail, 0, kChunk);
      std::memcpy(tail, chunk, n);
      chunk = tail;
    }
    ChunkBits bits;
    Finder::template Find<kWanted>(chunk, kMarkBytes, bits);
    const std::uint64_t valid = BitsBelow(n);
    const std::uint64_t lf_after = base + kChunk < size && in[base + kChunk] == kLF ? 1 : 0;
    const LineEnds lines =
        FindLineEnds(bits.lf & valid, bits.cr & valid, lf_after, valid, line_carry);
    const std::uint64_t ends = lines.ends;

    // The chunk into the output, its first marks replaced.
    std::uint64_t changed_ends = 0;
    std::uint64_t firsts[kMarks > 0 ? kMarks : 1] = {};
    if constexpr (kMarks > 0) {
      std::uint64_t first = 0;
      for (std::size_t k = 0; k < kMarks; ++k) {
        firsts[k] = FirstMarks(bits.marks[k] & valid, lines.starts, mark_carry[k]);
        first |= firsts[k];
      }
      changed_ends |= ToLineEnds(first, ends, marked_carry);
    }
    unsigned char* const to = out + base + shift;
    Finder::template CopyReplacing<kMarks>(chunk, to, firsts, rule.mark_to);

    // What each line's first byte asks for.
    std::uint64_t looked = 0;
    if constexpr (kStarts == Starts::kEvery) {
      std::uint64_t replaced = 0;
      for (std::uint64_t left = lines.starts; left != 0; left &= left - 1) {
        const std::size_t at = LowestBit(left);
        const unsigned char first = chunk[at];
        const std::uint64_t ask = rule.asks[first];
        // Not a read of the copy just stored: a first mark there becomes its
        // replacement by first_to as well.
        to[at] = rule.first_to[first];
        replaced |= (ask & 1) << at;
        looked |= (ask >> 1) << at;
      }
      changed_ends |= ToLineEnds(replaced, ends, replaced_carry);
    } else if constexpr (kStarts == Starts::kOne) {
      // An empty line's first byte is its CR.
      looked = lines.starts & (kFindsFirst ? bits.marks[kWanted - 1] : bits.cr);
    }
    looked = ToLineEnds(looked, ends, looked_carry);

    // The lines taken one by one: those looked at, those the walk leaves
    // (a lone line end, the first if it is longer than 255 bytes), and all
    // near the end of the output's room.
    std::uint64_t one_by_one = looked | lines.lone;
    if (ends != 0 && base + LowestBit(ends) - line > Line::kCapacity + 1)
      one_by_one |= ends & (0 - ends);
    const bool near_end = base + shift + kRoomForAChunk > room;
    if (near_end) one_by_one = ends;
    std::uint64_t taken = ends;  // the lines of the chunk the walk settles
    for (std::uint64_t left = one_by_one; left != 0; left &= left - 1) {
      const std::size_t at = LowestBit(left);
      const std::uint64_t bit = left & (0 - left);
      const std::uint64_t before = ends & BitsBelow(at);
      const std::size_t from = before != 0 ? base + AfterHighestBit(before) : line;
      if ((lines.lone & bit) != 0) {
        taken = before;
        break;
      }
      const std::size_t length = base + at - from - 1;  // without its CR LF
      LineEdit edit;
      if ((looked & bit) != 0 && length <= Line::kCapacity)
        edit = LookAt<kCompiled<kTable>>(in + from, length);
      const std::size_t grown = length + edit.grows();
      if (grown > Line::kCapacity || (near_end && from + shift + grown + 2 > room)) {
        taken = before;
        break;
      }
      shift += MakeEdit(edit, out + from + shift, length, out + base + n + shift);
      if (edit.changes()) changed_ends |= bit;
    }
    tally.lines += CountBits<kCounts>(taken);
    tally.changed += CountBits<kCounts>(changed_ends & taken);
    if (taken != 0) line = base + AfterHighestBit(taken);
    if (taken != ends) break;
  }
  output.Commit(line + shift);
  tally.WriteDotsAndCounts(counts);
  input.Take(line);
}

}  // namespace converters::block_walk
