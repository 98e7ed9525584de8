#include "converters/up2/convert_v1_v2.h"

namespace converters::up2 {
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
  RuleData data{ConvertLineV1ToV2, {}, {}, 0};
  // A kind that gains a bar changes the line's length: the rule makes
  // those lines, and the pass replaces the first byte of the others.
  for (const LineKindRow& row : kLineKinds)
    data.first_byte[row.version1] =
        row.bar ? FirstByte{FirstByte::kRule, 0} : FirstByte{FirstByte::kReplace, row.version2};
  return data;
}

}  // namespace

constinit const RuleData kLineRuleV1ToV2 = MakeRuleData();

}  // namespace converters::up2
