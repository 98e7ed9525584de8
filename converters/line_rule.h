// A converter's line rule, and what the conversion pass may know of it.
//
// The rule defines every converted line. Most lines of a data file are
// changed by it in a few simple ways only, though, so each rule also says
// which: the byte a line begins with is replaced, or a byte is appended to
// the line, or the rule takes a close look at the line's first bytes and
// replaces or inserts there; and the first of a few bytes anywhere in a
// line is replaced. The pass makes those changes itself, inside its
// buffers, and hands the rule only the lines it cannot settle that way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "chars/short_string.h"

namespace converters {

using Line = chars::ShortString<255>;
// Converts one line in place; returns whether it counts as changed.
using LineRule = bool (*)(Line& line);

// One byte replaced by another. The two always differ, and the rule counts
// a line as changed whenever it makes such a replacement.
struct ByteChange {
  unsigned char from;
  unsigned char to;
};

// What a close look at a line's first bytes finds: nothing, a byte
// replaced, or bytes inserted. Any of them counts as a change.
struct LineEdit {
  static constexpr std::size_t kMaxInserted = 2;
  std::uint8_t at = 0;        // from the line's start, at most its length
  std::uint8_t inserted = 0;  // bytes that go in before the byte at `at`
  bool replaces = false;      // the byte at `at` becomes bytes[0]
  unsigned char bytes[kMaxInserted] = {};

  bool changes() const { return replaces || inserted > 0; }
};
// Looks at a line of `length` bytes (at most 255, read no further).
using LineLook = LineEdit (*)(const unsigned char* line, std::size_t length);

// What the rule does by the byte a line begins with. An empty line is
// looked up by the CR that ends it, and keeps its CR.
struct FirstByte {
  unsigned char to = 0;      // it becomes this; the same byte keeps it
  unsigned char append = 0;  // appended to the line's end; 0 for none
  bool look = false;         // the rule's `look` finds the rest
};

struct RuleData {
  LineRule convert;
  // Indexed by a line's first byte.
  std::array<FirstByte, 256> first_byte;
  LineLook look;
  // In every line the rule does not take itself, the first `from` of each
  // of these becomes its `to`, in addition to the other changes. A `from`
  // is never a line end or the end mark, nor a byte that `look` replaces.
  static constexpr std::size_t kMaxFirstOf = 2;
  std::array<ByteChange, kMaxFirstOf> first_of;
  std::size_t first_of_count;
};

// Every byte kept as it is, for a rule to fill in.
constexpr std::array<FirstByte, 256> KeepEveryFirstByte() {
  std::array<FirstByte, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) table[c].to = static_cast<unsigned char>(c);
  return table;
}

}  // namespace converters
