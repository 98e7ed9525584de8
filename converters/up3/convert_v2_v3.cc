#include "converters/up3/convert_v2_v3.h"

#include <cstddef>

#include "text/case_map.h"

namespace converters::up3 {
namespace {

struct ConditionRow {
  const char* command;    // the beginning of the upper-cased line
  std::size_t position;   // 0-based position of the change
  bool insert;            // insert `text` there, or replace the character
  const char* text;
};

// The first row whose command begins the line applies.
constexpr ConditionRow kConditionRows[] = {
    {"@IFSEC ~", 7, false, "<"},
    {"@IFSEC ", 7, true, "~<"},
    {"@IFTIME ~", 8, false, ">"},
    {"@IFTIME ", 8, true, "~>"},
};

}  // namespace

VersionMark ReadVersionMark(const Line& first_line) {
  if (first_line.empty() || first_line[0] != ';') return VersionMark::kNone;
  return first_line.size() >= 2 && first_line[1] == '3' ? VersionMark::kVersion3
                                                         : VersionMark::kInvalid;
}

bool ConvertLineV2ToV3(Line& line) {
  // The tests look at the upper-cased line as it came in; the changes are
  // made to the line itself, which keeps its own letter case.
  Line upper;
  text::UpCaseString(upper, line);

  int less = upper.Find('<');
  if (less >= 0) line[static_cast<std::size_t>(less)] = '{';
  int greater = upper.Find('>');
  if (greater >= 0) line[static_cast<std::size_t>(greater)] = '}';

  for (const ConditionRow& row : kConditionRows) {
    if (!upper.StartsWith(row.command)) continue;
    if (row.insert) {
      line.Insert(row.position, row.text);  // what passes 255 characters is lost
    } else {
      line[row.position] = static_cast<unsigned char>(row.text[0]);
    }
    break;
  }

  Line converted;
  text::UpCaseString(converted, line);
  return !(converted == upper);
}

}  // namespace converters::up3
