/*
 * Applies a rule table to one line in place and tells whether a rule matched. First-byte,
 * single-byte and head rules run in that order, and a pending append comes last.
 */
#include "converters/line_rule.h"

namespace converters {
namespace {

// Only the line is folded, so a word with a lower-case letter never matches.
bool BeginsWith(const Line& line, std::string_view word) {
  if (line.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (chars::UpCaseChar(line[i]) != static_cast<unsigned char>(word[i])) return false;
  return true;
}

}  // namespace

bool ConvertLine(const RuleTable& table, Line& line) {
  if (line.empty() && table.empty_line_as != 0) line.Assign(&table.empty_line_as, 1);
  // Rules match against this copy, so one rule's output cannot trigger another. Its positions stay
  // valid in line until the insertion below.
  const Line read = line;
  bool changed = false;
  unsigned char append = 0;
  if (!read.empty()) {
    if (const FirstByteRow* row = RowOf(table, read[0])) {
      line[0] = row->to;
      append = row->append;
      changed = true;
    }
  }
  for (const ByteChange& change : table.first_of) {
    const int at = read.Find(change.from);
    if (at < 0) continue;
    line[static_cast<std::size_t>(at)] = change.to;
    changed = true;
  }
  for (const HeadRow& head : table.heads) {
    if (!BeginsWith(read, head.word)) continue;
    const std::size_t at = head.word.size();
    if (at < read.size() && read[at] == head.present) {
      line[at] = head.replacement;
    } else {
      line.Insert(at, head.inserted.data(), head.inserted.size());  // what passes 255 is lost
    }
    changed = true;
    // The first matching head wins: a longer word must precede its own prefix.
    break;
  }
  if (append != 0) line.Append(append);  // lost when it would be the 256th byte
  return changed;
}

}  // namespace converters
