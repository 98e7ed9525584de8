// The list `zdrpick.lst`: its lines and what each one is, the rule that
// ZDRPICK draws by and that `zdrbox --check` checks the names by.
//
// The list names up to 100 command data files, one "name:weight" line each,
// with weights from 1 to 100. A line that begins with "#" and an empty line
// are comments; any other line is an entry or a fault.
#pragma once

#include <cstdint>

#include "chars/short_string.h"
#include "text/text_file.h"

namespace text {

constexpr int kMaxEntries = 100;
constexpr int kMaxWeight = 100;

using ListLine = chars::ShortString<80>;
using EntryName = chars::ShortString<80>;
using WeightText = chars::ShortString<80>;  // what follows the first colon
// A fault of the list, for the console or for the log.
using ListMessage = chars::ShortString<80>;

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
  ListMessage console;  // for the errors: the console line ...
  ListMessage log;      // ... and the message for the log
};

// Whether the line is a fault, to be reported.
inline bool IsListFault(LineKind kind) {
  return kind == LineKind::kFormatError || kind == LineKind::kWeightError ||
         kind == LineKind::kLimitError;
}

// Classifies one line of the list, given its number and how many entries
// are already filled.
LineVerdict ClassifyListLine(const ListLine& line, std::uint16_t line_number, std::uint16_t count);

// Opens `zdrpick.lst` in the current directory, found in any letter case;
// a UTF-8 byte-order mark at its start is skipped (Windows Notepad writes
// one, and kept it would be part of the first name). False when it cannot
// be opened.
bool OpenPickList(TextReader& reader);

// Reads the next line of the open list and classifies it; `line_number`
// counts the lines (wrapping after 65535, as the counter always did) and
// `entries` is how many entries are filled. False, with the list closed,
// at its end.
bool NextListLine(TextReader& reader, std::uint16_t& line_number, std::uint16_t entries,
                  LineVerdict& verdict);

}  // namespace text
