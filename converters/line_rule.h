// A converter's line rule, written once as a table.
//
// A rule changes a line in a few simple ways only: the byte a line begins
// with says what kind of line it is, and it may become another byte and
// get a byte appended; the first of a few bytes anywhere in the line
// becomes another; and a command word at the line's start, in any letter
// case, has the byte after it replaced or bytes inserted there. A rule is
// a RuleTable of those rows and nothing else. Two passes read it: the plain
// one, ConvertLine, a line at a time, which is the rule's definition; and
// the chunk pass of block_walk.h, which makes the same changes 64 bytes at
// a time through the table's compiled form, CompiledRule, built into each
// way's code for that table alone, and hands ConvertLine the lines it
// cannot settle so. What both passes rely on of a table is checked
// when it is compiled (FaultOf), so that a table that breaks it does not
// build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "chars/case_map.h"
#include "chars/short_string.h"
#include "text/text_file.h"

namespace converters {

using Line = chars::ShortString<255>;

// ---- The table: what a rule author writes -----------------------------------

// A kind of line, by the byte it begins with: that byte becomes `to`, and
// `append` (0 for none) goes at the line's end.
struct FirstByteRow {
  unsigned char from;
  unsigned char to;
  unsigned char append = 0;
};

// The first `from` of a line becomes `to`.
struct ByteChange {
  unsigned char from;
  unsigned char to;
};

// A command at the very start of a line, whose `word` (upper case, the
// blank after it included) the line's upper case begins with: the byte
// right after the word, where it is `present`, becomes `replacement`; else
// `inserted` goes in right after the word.
struct HeadRow {
  std::string_view word;
  unsigned char present;
  unsigned char replacement;
  std::string_view inserted;
};

// Every test looks at the line as it was read (an empty line made the
// `empty_line_as` byte first); the changes are made in this order: the
// first byte's row, the first of each byte change, the first head row that
// matches, the appended byte. What would pass 255 bytes is lost. A line
// counts as changed when any change was made.
struct RuleTable {
  std::span<const FirstByteRow> first_bytes;
  unsigned char empty_line_as = 0;  // an empty line is taken as this one byte; 0: kept empty
  std::span<const ByteChange> first_of;
  std::span<const HeadRow> heads;
};

// The reference: converts one line as the table says; returns whether it
// counts as changed.
bool ConvertLine(const RuleTable& table, Line& line);

// ---- What the passes rely on -------------------------------------------------

constexpr std::size_t kMaxFirstOf = 2;  // the chunk pass finds as many bytes at once
constexpr std::size_t kMaxHeads = 4;
constexpr std::size_t kMaxWord = 8;  // a word is compared in one 64-bit word
constexpr std::size_t kMaxInserted = 2;

enum class TableFault {
  kNone,
  kLineEnd,        // a row or change for CR, LF or the end mark: no line holds one
  kNoChange,       // a change that leaves the line's upper case as it was
  kTwice,          // a byte with two rows, or two changes
  kMarkBegins,     // a changed byte that a row also changes as a line's first byte
  kMarkAfterWord,  // a changed byte that a head row also looks for after its word
  kTooMany,        // more changes, heads or inserted bytes than the chunk pass takes
  kWord,           // a head word empty, too long or not in upper case
  kEmptyLine,      // the empty line's byte without a row, or a changed or command byte
};

constexpr bool IsLineStop(unsigned char c) {
  return c == text::kCR || c == text::kLF || c == text::kEndOfFileMark;
}

// Every change must show in the line's upper case, so that "changed" means
// the same whichever way a rule's program counts it.
constexpr bool Changes(unsigned char from, unsigned char to) {
  return chars::case_tables::kUpCase[from] != chars::case_tables::kUpCase[to];
}

constexpr bool BeginsWord(const RuleTable& table, unsigned char c) {
  for (const HeadRow& head : table.heads)
    if (chars::case_tables::kUpCase[c] == static_cast<unsigned char>(head.word[0])) return true;
  return false;
}

constexpr bool IsChanged(const RuleTable& table, unsigned char c) {
  for (const ByteChange& change : table.first_of)
    if (change.from == c) return true;
  return false;
}

constexpr const FirstByteRow* RowOf(const RuleTable& table, unsigned char c) {
  for (const FirstByteRow& row : table.first_bytes)
    if (row.from == c) return &row;
  return nullptr;
}

constexpr TableFault FaultOf(const RuleTable& table) {
  if (table.first_of.size() > kMaxFirstOf || table.heads.size() > kMaxHeads)
    return TableFault::kTooMany;
  for (std::size_t r = 0; r < table.first_bytes.size(); ++r) {
    const FirstByteRow& row = table.first_bytes[r];
    if (IsLineStop(row.from)) return TableFault::kLineEnd;
    if (!Changes(row.from, row.to)) return TableFault::kNoChange;
    if (RowOf(table, row.from) != &table.first_bytes[r]) return TableFault::kTwice;
  }
  for (std::size_t k = 0; k < table.first_of.size(); ++k) {
    const ByteChange& change = table.first_of[k];
    if (IsLineStop(change.from)) return TableFault::kLineEnd;
    if (!Changes(change.from, change.to)) return TableFault::kNoChange;
    for (std::size_t j = 0; j < k; ++j)
      if (table.first_of[j].from == change.from) return TableFault::kTwice;
    if (RowOf(table, change.from) != nullptr) return TableFault::kMarkBegins;
  }
  for (const HeadRow& head : table.heads) {
    if (head.word.empty() || head.word.size() > kMaxWord) return TableFault::kWord;
    for (char c : head.word) {
      const auto byte = static_cast<unsigned char>(c);
      if (chars::case_tables::kUpCase[byte] != byte || IsLineStop(byte)) return TableFault::kWord;
    }
    if (head.inserted.empty() || head.inserted.size() > kMaxInserted) return TableFault::kTooMany;
    if (!Changes(head.present, head.replacement)) return TableFault::kNoChange;
    if (IsChanged(table, head.present)) return TableFault::kMarkAfterWord;
  }
  if (table.empty_line_as != 0) {
    const unsigned char c = table.empty_line_as;
    if (RowOf(table, c) == nullptr || IsChanged(table, c) || BeginsWord(table, c) || IsLineStop(c))
      return TableFault::kEmptyLine;
  }
  return TableFault::kNone;
}

// ---- The compiled form the chunk pass reads ----------------------------------

// What a close look at a line finds: its head row's replacement or
// insertion at `at`, and the byte appended at its end. Any of them counts
// as a change.
struct LineEdit {
  std::uint8_t at = 0;        // from the line's start, at most its length
  std::uint8_t inserted = 0;  // bytes that go in before the byte at `at`
  bool replaces = false;      // the byte at `at` becomes bytes[0]
  unsigned char bytes[kMaxInserted] = {};
  unsigned char append = 0;  // 0 for none

  constexpr bool changes() const { return replaces || inserted > 0 || append != 0; }
  constexpr std::size_t grows() const { return inserted + (append != 0 ? 1 : 0); }
};

// A head row as the chunk pass compares it: the word and the mask of its
// bytes, byte i of the line at bits 8i.
struct HeadWord {
  std::uint64_t word = 0;
  std::uint64_t mask = 0;
  std::uint8_t size = 0;
  unsigned char present = 0;
  unsigned char replacement = 0;
  std::uint8_t inserted = 0;
  unsigned char bytes[kMaxInserted] = {};
};

struct CompiledRule {
  // Indexed by a line's first byte (an empty line's is the CR that ends it).
  std::array<unsigned char, 256> first_to{};  // the byte it becomes there
  std::array<unsigned char, 256> asks{};      // 1: it is replaced; 2: the line is looked at
  std::array<unsigned char, 256> append{};
  bool replaces_first = false;  // some first byte is replaced
  std::size_t asking = 0;       // how many first bytes have their lines looked at
  unsigned char only = 0;       // the last of them
  std::size_t mark_count = 0;
  unsigned char mark_from[kMaxFirstOf] = {};
  unsigned char mark_to[kMaxFirstOf] = {};
  std::size_t head_count = 0;
  HeadWord heads[kMaxHeads] = {};
  LineEdit empty_line;  // an empty line: the bytes it becomes, inserted
};

// Not constexpr: a table with a fault stops the compilation here. Compile
// is constexpr rather than consteval (clang 14 cannot take an immediate
// call in a template's constant), and is only ever evaluated for a
// constant (block_walk.h), where this call cannot be.
inline void ThisTableHasAFault() {}

constexpr CompiledRule Compile(const RuleTable& table) {
  if (FaultOf(table) != TableFault::kNone) ThisTableHasAFault();
  CompiledRule rule{};
  for (std::size_t c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    const FirstByteRow* row = RowOf(table, byte);
    rule.first_to[c] = row != nullptr ? row->to : byte;
    rule.append[c] = row != nullptr ? row->append : 0;
    const bool looked = rule.append[c] != 0 || BeginsWord(table, byte) ||
                        (byte == text::kCR && table.empty_line_as != 0);
    rule.asks[c] = static_cast<unsigned char>((row != nullptr ? 1 : 0) | (looked ? 2 : 0));
    if (row != nullptr) rule.replaces_first = true;
    if (!looked) continue;
    ++rule.asking;
    rule.only = byte;
  }
  for (const ByteChange& change : table.first_of) {
    rule.mark_from[rule.mark_count] = change.from;
    rule.mark_to[rule.mark_count++] = change.to;
    // A changed byte that begins a line is the line's first of it, and has
    // no row (FaultOf): there it becomes its replacement.
    rule.first_to[change.from] = change.to;
  }
  for (const HeadRow& head : table.heads) {
    HeadWord& word = rule.heads[rule.head_count++];
    for (std::size_t i = 0; i < head.word.size(); ++i)
      word.word |= std::uint64_t{static_cast<unsigned char>(head.word[i])} << (8 * i);
    word.mask = head.word.size() >= kMaxWord ? ~std::uint64_t{0}
                                             : (std::uint64_t{1} << (8 * head.word.size())) - 1;
    word.size = static_cast<std::uint8_t>(head.word.size());
    word.present = head.present;
    word.replacement = head.replacement;
    word.inserted = static_cast<std::uint8_t>(head.inserted.size());
    for (std::size_t i = 0; i < head.inserted.size(); ++i)
      word.bytes[i] = static_cast<unsigned char>(head.inserted[i]);
  }
  if (table.empty_line_as != 0) {
    // The byte's row alone applies to it (FaultOf): its new byte, and what
    // it appends, make the line.
    const FirstByteRow* row = RowOf(table, table.empty_line_as);
    rule.empty_line.bytes[0] = row->to;
    rule.empty_line.bytes[1] = row->append;
    rule.empty_line.inserted = static_cast<std::uint8_t>(row->append != 0 ? 2 : 1);
  }
  return rule;
}

}  // namespace converters
