#include "zdrup2/convert_v1_v2.h"

#include "converters/ways.h"

namespace zdrup2 {
using converters::FirstByteRow;

namespace {

// Lines of any other kind are left as they are. A bar that would be the
// 256th character is lost.
constexpr FirstByteRow kLineKinds[] = {
    {' ', '"'}, {'_', '"', '|'}, {'%', '\''}, {'*', '='}, {',', '*', '|'}, {'.', '*'},
};

constexpr converters::RuleTable kTable = {
    .first_bytes = kLineKinds,
    .empty_line_as = ' ',  // an empty line is a blank line
    .first_of = {},
    .heads = {},
};
static_assert(converters::FaultOf(kTable) == converters::TableFault::kNone);

}  // namespace

constinit const converters::Rule kLineRuleV1ToV2 = converters::RuleOf<kTable>();

bool ConvertLineV1ToV2(Line& line) {
  return converters::ConvertLine(kTable, line);
}

}  // namespace zdrup2
