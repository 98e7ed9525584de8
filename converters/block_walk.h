// The conversion of one buffer of whole lines, written once for every way
// of finding the bytes that matter. A Finder gives, for 64 bytes, one bit
// a byte for the LFs, the CRs, the end marks and the rule's marks; the rest
// is plain code on those bits, inlined into each way's own function so
// that it gets that way's instructions too.
//
// For each chunk of 64 bytes the bits say where every line ends (CR LF, a
// lone CR or a lone LF) and where the first of each of the rule's marks in
// every line stands, carried from chunk to chunk by additions. The chunk
// is copied, and its first marks and replaced first bytes changed in the
// copy; then only the lines that ask for more are taken one by one: those
// the rule looks at closely or appends to, whose insertions go in between
// the runs of the copy that are staged for the output, and the lines the
// rule makes itself (longer than 255 bytes, not ended by CR LF, near the
// end of the output's buffer). The staged bytes go into the output's
// buffer in one piece before anything is written to the file.
#pragma once

#include <array>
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

// The bytes a Finder looks for besides those it always finds: the rule's
// marks, and where the rule asks for the lines of one first byte only,
// that byte.
constexpr std::size_t kMaxWanted = RuleData::kMaxFirstOf + 1;
struct Marks {
  unsigned char bytes[kMaxWanted];
};

// What a Finder gives for a chunk: bit k for its byte k.
struct ChunkBits {
  std::uint64_t lf;
  std::uint64_t cr;
  std::uint64_t end_mark;
  std::uint64_t marks[kMaxWanted];
};

// What the rule's first bytes ask for: whether any is replaced, and how
// many bytes make the rule look at the line or append to it (the last of
// them in `only`).
struct FirstBytesAsk {
  bool replaced = false;
  std::size_t asking = 0;  // how many bytes are looked at or appended to
  unsigned char only = 0;
};

inline FirstBytesAsk AskOf(const RuleData& rule) {
  FirstBytesAsk ask;
  for (std::size_t c = 0; c < rule.first_byte.size(); ++c) {
    const FirstByte& how = rule.first_byte[c];
    if (how.to != c) ask.replaced = true;
    if (!how.look && how.append == 0) continue;
    ++ask.asking;
    ask.only = static_cast<unsigned char>(c);
  }
  return ask;
}

inline Marks MarksOf(const RuleData& rule, const FirstBytesAsk& ask) {
  Marks marks{};
  for (std::size_t k = 0; k < RuleData::kMaxFirstOf; ++k)
    marks.bytes[k] = rule.first_of[k < rule.first_of_count ? k : 0].from;
  marks.bytes[RuleData::kMaxFirstOf] = ask.only;
  return marks;
}

inline std::uint64_t BitsBelow(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

inline std::size_t LowestBit(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_ctzll(bits));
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
  std::uint64_t sum = a + b;
  std::uint64_t out = sum < a ? 1 : 0;
  std::uint64_t total = sum + carry;
  carry = out | (total < sum ? 1 : 0);
  return total;
}

// The bits of `from` moved each to the next bit of `ends` at or above it,
// with the carry of a line that goes on into the next chunk: a one added
// below a line's end carries up to it.
inline std::uint64_t ToLineEnds(std::uint64_t from, std::uint64_t ends, std::uint64_t& carry) {
  return (AddWithCarry(~ends, from & ~ends, carry) & ends) | (from & ends);
}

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

// The lines converted, whose dots and counts wait until a write to a file
// might come.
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

// Copies n bytes, and puts replacements[k] where bit i of firsts[k] is set.
template <std::size_t kMarks>
inline void CopyReplacing(const unsigned char* from, unsigned char* to, std::size_t n,
                          const std::uint64_t* firsts, const unsigned char* replacements) {
  std::memcpy(to, from, n);
  for (std::size_t k = 0; k < kMarks; ++k)
    for (std::uint64_t left = firsts[k]; left != 0; left &= left - 1)
      to[LowestBit(left)] = replacements[k];
}

// Room in the output's buffer, beyond what is staged and what the line
// being read holds at a chunk's start, for every line that ends in the
// chunk to go in without a write: its 64 bytes, and up to three more for
// each of as many as 64 lines.
constexpr std::size_t kRoomForAChunk = kChunk * (2 + LineEdit::kMaxInserted);

// Converts the whole lines at the start of the input's buffer, up to the
// first that does not end inside it (nor, after a CR at its very end, does
// the byte that might be its LF) or that holds an end mark. Returns
// whether it took any.
// kFirstBytes: the line starts are gone through one by one, for first
// bytes replaced and the lines looked at; else the rule asks only for the
// lines of one first byte, whose bits the Finder gives after the marks.
template <class Finder, std::size_t kMarks, bool kFirstBytes>
[[gnu::always_inline]] inline bool ConvertBlock(const RuleData& rule, const Marks& marks,
                                                text::TextReader& input, text::TextWriter& output,
                                                LineCounts& counts) {
  const std::span<const unsigned char> buffered = input.Buffered();
  const unsigned char* in = buffered.data();
  std::size_t size = buffered.size() < kMaxBytes ? buffered.size() : kMaxBytes;
  if (size > 0 && in[size - 1] == kCR) --size;  // its LF may be in the next read
  if (size == 0) return false;

  constexpr std::size_t kWidth = Finder::kCopyWidth;
  // The marks, then (unless the starts are gone through) the one first byte.
  constexpr std::size_t kWanted = kFirstBytes ? kMarks : kMarks + 1;
  constexpr std::size_t kOnly = RuleData::kMaxFirstOf;
  static_assert(kFirstBytes || kMarks == kOnly, "the one first byte's bits follow all marks");
  // The input's bytes with their replacements made, and the lines as they
  // go into the output (no more than the output's buffer takes at a time);
  // both with room for the pieces copied past the end.
  unsigned char patched[kMaxBytes + kWidth];
  unsigned char staged[kMaxBytes + 2 * kWidth];
  unsigned char* out = staged;
  std::size_t done = 0;  // the input's bytes before it are staged
  // What each first byte asks for: 1, it is replaced; 2, the line is looked
  // at or gets a byte appended.
  std::array<unsigned char, 256> asks{};
  if constexpr (kFirstBytes) {
    for (std::size_t c = 0; c < asks.size(); ++c) {
      const FirstByte& how = rule.first_byte[c];
      asks[c] =
          static_cast<unsigned char>((how.to != c ? 1 : 0) | (how.look || how.append != 0 ? 2 : 0));
    }
  }
  Tally tally;

  // Stages the input's bytes up to `to`, as patched.
  auto stage_up_to = [&](std::size_t to) {
    if (to <= done) return;
    const std::size_t n = to - done;
    for (std::size_t i = 0; i < n; i += kWidth) std::memcpy(out + i, patched + done + i, kWidth);
    out += n;
    done = to;
  };

  unsigned char replacements[kMarks > 0 ? kMarks : 1] = {};
  for (std::size_t k = 0; k < kMarks; ++k)
    replacements[k] = rule.first_of[k < rule.first_of_count ? k : 0].to;  // as MarksOf

  std::size_t line = 0;           // where the line being read began
  std::uint64_t cr_before = 0;    // the last chunk ended with a CR
  std::uint64_t line_before = 1;  // ... or with a line end
  std::uint64_t mark_carry[kMarks > 0 ? kMarks : 1] = {};
  std::uint64_t marked_carry = 0;    // the line being read has a first mark
  std::uint64_t replaced_carry = 0;  // ... its first byte replaced
  std::uint64_t looked_carry = 0;    // ... is looked at, or gets a byte appended
  for (std::size_t base = 0; base < size; base += kChunk) {
    const std::size_t n = size - base < kChunk ? size - base : kChunk;
    ChunkBits bits;
    if (n == kChunk) {
      Finder::template Find<kWanted>(in + base, marks, bits);
    } else {
      unsigned char tail[kChunk] = {};
      std::memcpy(tail, in + base, n);
      Finder::template Find<kWanted>(tail, marks, bits);
    }
    std::uint64_t valid = BitsBelow(n);
    const bool at_mark = (bits.end_mark & valid) != 0;
    if (at_mark) valid = BitsBelow(LowestBit(bits.end_mark & valid));

    // The line ends: CR LF (its LF stands for it), a lone CR, a lone LF.
    const std::uint64_t lf = bits.lf & valid;
    const std::uint64_t cr = bits.cr & valid;
    const std::uint64_t lf_after =
        !at_mark && base + kChunk < size && in[base + kChunk] == kLF ? 1 : 0;
    const std::uint64_t cr_of_pair = cr & ((lf >> 1) | (lf_after << 63));
    const std::uint64_t lf_of_pair = lf & ((cr << 1) | cr_before);
    cr_before = cr >> 63;
    const std::uint64_t lone = (cr & ~cr_of_pair) | (lf & ~lf_of_pair);
    const std::uint64_t ends = lf | (cr & ~cr_of_pair);
    const std::uint64_t starts = ((ends << 1) | line_before) & valid;
    line_before = ends >> 63;

    // The first of each mark in every line: a mark whose nearest mark or
    // line start before it is a line start, found by adding a one after
    // each line start that is no mark, which carries up to the next mark
    // or line start.
    std::uint64_t changed_ends = 0;
    std::uint64_t firsts[kMarks > 0 ? kMarks : 1] = {};
    if constexpr (kMarks > 0) {
      std::uint64_t first = 0;
      for (std::size_t k = 0; k < kMarks; ++k) {
        const std::uint64_t mark = bits.marks[k] & valid;
        const std::uint64_t after_start = starts & ~mark;
        std::uint64_t carry = 0;
        const std::uint64_t sum =
            AddWithCarry(~(mark | starts), (after_start << 1) | mark_carry[k], carry);
        mark_carry[k] = carry | (after_start >> 63);
        firsts[k] = (sum & mark) | (mark & starts);
        first |= firsts[k];
      }
      changed_ends |= ToLineEnds(first, ends, marked_carry);
    }
    // The chunk into the copy, its first marks replaced.
    if (n == kChunk) {
      Finder::template CopyReplacing<kMarks>(in + base, patched + base, firsts, replacements);
    } else {
      CopyReplacing<kMarks>(in + base, patched + base, n, firsts, replacements);
    }

    // What each line's first byte asks for.
    std::uint64_t looked = 0;
    if constexpr (kFirstBytes) {
      std::uint64_t replaced = 0;
      for (std::uint64_t left = starts; left != 0; left &= left - 1) {
        const std::size_t at = LowestBit(left);
        const unsigned char first = in[base + at];
        patched[base + at] = rule.first_byte[first].to;
        const std::uint64_t ask = asks[first];
        replaced |= (ask & 1) << at;
        looked |= (ask >> 1) << at;
      }
      changed_ends |= ToLineEnds(replaced, ends, replaced_carry);
    } else {
      // An empty line's first byte is its CR.
      looked = starts & (marks.bytes[kOnly] == kCR ? cr : bits.marks[kMarks]);
    }
    looked = ToLineEnds(looked, ends, looked_carry);

    // The lines the rule makes: any with a lone line end, the first if it
    // is longer than 255 bytes, all near the end of the output's buffer
    // (so that the output is written to its file where line by line it is).
    std::uint64_t by_rule = lone;
    if (ends != 0 && base + LowestBit(ends) - line > Line::kCapacity + 1)
      by_rule |= ends & (0 - ends);
    if (static_cast<std::size_t>(out - staged) + (base - done) + kRoomForAChunk > output.Room())
      by_rule = ends;

    std::uint64_t counted = 0;  // the lines of the chunk in `tally`
    for (std::uint64_t left = looked | by_rule; left != 0; left &= left - 1) {
      const std::size_t at = LowestBit(left);
      const std::uint64_t bit = left & (0 - left);
      const std::uint64_t before = ends & BitsBelow(at);
      const std::size_t from =
          before != 0 ? base + 64 - static_cast<std::size_t>(__builtin_clzll(before)) : line;
      const std::size_t end = base + at;  // the line end's last byte
      const std::size_t length = end - from - ((lone & bit) != 0 ? 0 : 1);
      if ((by_rule & bit) == 0) {
        // A CR LF line of at most 255 bytes that the rule looks at or
        // appends to, in order: its insertion or replacement, its append.
        const FirstByte& how = rule.first_byte[in[from]];
        LineEdit edit;
        if (how.look) edit = rule.look(in + from, length);
        if (length + edit.inserted + (how.append != 0 ? 1 : 0) <= Line::kCapacity) {
          if (edit.replaces) patched[from + edit.at] = edit.bytes[0];
          if (edit.inserted > 0) {
            stage_up_to(from + edit.at);
            std::memcpy(out, edit.bytes, LineEdit::kMaxInserted);
            out += edit.inserted;
          }
          if (how.append != 0) {
            stage_up_to(from + length);
            *out++ = how.append;
          }
          if (edit.changes() || how.append != 0) changed_ends |= bit;
          continue;
        }
        // Else it would grow past 255 bytes: the rule cuts it.
      }
      // The rule makes it, after the lines staged.
      stage_up_to(from);
      if (out != staged) output.Put(staged, static_cast<std::size_t>(out - staged));
      out = staged;
      Line made;
      made.Assign(in + from, length);  // what passes 255 bytes is lost
      const bool changed = rule.convert(made);
      changed_ends &= ~bit;
      // The lines before it, and it, are counted; every dot so far comes
      // before the output is written to its file.
      const std::uint64_t through = BitsBelow(at + 1) & ~counted;
      tally.lines += CountBits<Finder::kCountsBits>(ends & through);
      tally.changed += CountBits<Finder::kCountsBits>(changed_ends & through) + (changed ? 1 : 0);
      counted |= through;
      if (made.size() + 2 > output.Room()) tally.WriteDotsAndCounts(counts);
      output.WriteLine(made);
      done = end + 1;
    }
    tally.lines += CountBits<Finder::kCountsBits>(ends & ~counted);
    tally.changed += CountBits<Finder::kCountsBits>(changed_ends & ~counted);
    if (ends != 0) line = base + 64 - static_cast<std::size_t>(__builtin_clzll(ends));
    // The lines that ended are staged; the line being read waits for its end.
    stage_up_to(line);
    if (at_mark) break;
  }
  if (out != staged) output.Put(staged, static_cast<std::size_t>(out - staged));
  tally.WriteDotsAndCounts(counts);
  input.Take(line);
  return line > 0;
}

// The way's whole function, for rules with and without marks, and with
// the line starts gone through or the one first byte found by the bits.
template <class Finder>
[[gnu::always_inline]] inline bool ConvertBlockWith(const RuleData& rule, text::TextReader& input,
                                                    text::TextWriter& output, LineCounts& counts) {
  constexpr std::size_t kMarks = RuleData::kMaxFirstOf;
  const FirstBytesAsk ask = AskOf(rule);
  const Marks marks = MarksOf(rule, ask);
  if (rule.first_of_count == 0)
    return ConvertBlock<Finder, 0, true>(rule, marks, input, output, counts);
  if (ask.replaced || ask.asking != 1)
    return ConvertBlock<Finder, kMarks, true>(rule, marks, input, output, counts);
  return ConvertBlock<Finder, kMarks, false>(rule, marks, input, output, counts);
}

}  // namespace converters::block_walk
