// The selection list `zdrpick.lst`.
//
// The list names up to 100 command data files, one "name:weight" line each,
// with weights from 1 to 100. The entries are laid end to end as ranges of
// numbers, so one random number below the total weight picks one of them.
// Faulty lines are skipped and reported, with the date, in `zdr.err`
// (text/error_log.h).
#pragma once

#include <cstdint>

#include "chars/short_string.h"
#include "platform/platform.h"
#include "text/text_file.h"

namespace zdrpick {

constexpr int kMaxEntries = 100;
constexpr int kMaxWeight = 100;

using ListLine = chars::ShortString<80>;
using EntryName = chars::ShortString<80>;
using WeightText = chars::ShortString<80>;  // what follows the first colon
using Message = chars::ShortString<80>;

struct SelectionEntry {
  EntryName name;      // upper-cased
  std::uint16_t low;   // first number of the entry's range
  std::uint16_t high;  // last number of the entry's range
};

struct SelectionList {
  SelectionEntry entries[kMaxEntries];
  std::uint16_t count = 0;
  std::uint16_t total = 0;  // sum of the weights; ranges cover 0..total-1
};

// Adds an entry after the last one, with a weight from 1 to 100: its range
// follows theirs. The list must have room for it.
void AddEntry(SelectionList& list, const EntryName& name, int weight);

// Reads a weight text as a whole: leading blanks, an optional sign, then
// decimal digits below 2^31 or "$" and hexadecimal digits read as a signed
// 32-bit number, and nothing after. Returns false when it does not read.
bool ParseWeight(const WeightText& text, std::int32_t& value);

enum class LineKind {
  kSkipped,      // comment or empty line
  kEntry,        // a name with a weight from 1 to 100
  kZeroWeight,   // accepted, but adds nothing
  kFormatError,  // no colon, or a colon first
  kWeightError,
  kLimitError,  // a name:weight line after the 100th entry
};

struct LineVerdict {
  LineKind kind = LineKind::kSkipped;
  EntryName name;
  int weight = 0;
  Message console;  // for the errors: the console line ...
  Message log;      // ... and the message for the log
};

// Classifies one line of the list, given its number and how many entries
// are already filled.
LineVerdict ClassifyListLine(const ListLine& line, std::uint16_t line_number, std::uint16_t count);

// The files of a run, each open for one operation at a time: the list while
// it is read, the log while a line is added. Their buffers are large; a run
// keeps them outside the stack.
struct ListFiles {
  text::TextReader list;  // zdrpick.lst
  text::TextWriter log;   // zdr.err
};

// Fills the list from `zdrpick.lst`. Never stops the program on a bad or
// missing list; in TESTING mode nothing is written to the console, but every
// fault is still logged.
void LoadSelectionList(bool testing, SelectionList& list, ListFiles& files);

}  // namespace zdrpick
