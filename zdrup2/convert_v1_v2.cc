#include "zdrup2/convert_v1_v2.h"

namespace zdrup2 {
using converters::KeepEveryFirstByte;

namespace {

struct LineKindRow {
  unsigned char version1;  // first character in version 1
  unsigned char version2;  // ... and in version 2
  bool bar;                // a vertical bar goes at the end
};

// Lines of any other kind are left as they are.
constexpr LineKindRow kLineKinds[] = {
    {' ', '"', false}, {'_', '"', true}, {'%', '\'', false},
    {'*', '=', false}, {',', '*', true}, {'.', '*', false},
};

}  // namespace

bool ConvertLineV1ToV2(Line& line) {
  if (line.empty()) line.Assign(" ");  // an empty line is a blank line
  unsigned char first = line[0];
  for (const LineKindRow& row : kLineKinds) {
    if (row.version1 != first) continue;
    line[0] = row.version2;
    if (row.bar) line.Append('|');  // a bar that would be the 256th character is lost
    break;
  }
  return line[0] != first;
}

namespace {

constexpr RuleData MakeRuleData() {
  RuleData data{ConvertLineV1ToV2, KeepEveryFirstByte(), nullptr, {}, 0};
  for (const LineKindRow& row : kLineKinds) {
    data.first_byte[row.version1].to = row.version2;
    if (row.bar) data.first_byte[row.version1].append = '|';
  }
  // An empty line is made a blank line first, so it ends up as the blank's
  // replacement alone: that byte added to the empty line.
  data.first_byte['\r'].append = data.first_byte[' '].to;
  return data;
}

}  // namespace

constinit const RuleData kLineRuleV1ToV2 = MakeRuleData();

}  // namespace zdrup2
