// A converter's line rule, and what the conversion pass may know of it.
//
// The rule defines every converted line. Most lines of a data file are
// changed by it in a few simple ways only, though, so each rule also says
// which: a byte that stands first in a line is replaced or left alone, and
// the first of a few bytes anywhere in a line is replaced. The pass changes
// those lines itself inside its read buffer, and hands every other line to
// the rule.
#pragma once

#include <array>
#include <cstddef>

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

// What the rule does by the byte a line begins with.
struct FirstByte {
  enum Action : unsigned char {
    kKeep,     // nothing
    kReplace,  // it becomes `to`, and that is all the rule does there
    kRule,     // anything: the line goes to the rule
  };
  Action action = kKeep;
  unsigned char to = 0;
};

struct RuleData {
  LineRule convert;
  // Indexed by a line's first byte. An empty line always goes to the rule.
  std::array<FirstByte, 256> first_byte;
  // In every line the rule does not take itself, the first `from` of each
  // of these becomes its `to`, in addition to the first byte's change.
  static constexpr std::size_t kMaxFirstOf = 2;
  std::array<ByteChange, kMaxFirstOf> first_of;
  std::size_t first_of_count;
};

}  // namespace converters
