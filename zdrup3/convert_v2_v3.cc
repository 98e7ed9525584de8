#include "zdrup3/convert_v2_v3.h"

#include "converters/ways.h"

namespace zdrup3 {
using converters::ByteChange;
using converters::HeadRow;

namespace {

// The first < and the first > of a line become braces. The tests look at
// the line as it came in: the brackets never stand in a command word, and
// the sign a condition gets is not turned into a brace.
constexpr ByteChange kBraces[] = {
    {'<', '{'},
    {'>', '}'},
};

// The door's conditional commands and the comparison sign their condition
// gets: a condition with a tilde loses it to the sign, one without gets the
// tilde and the sign in front of it.
constexpr HeadRow kConditionCommands[] = {
    {"@IFSEC ", '~', '<', "~<"},
    {"@IFTIME ", '~', '>', "~>"},
};

constexpr converters::RuleTable kTable = {
    .first_bytes = {},
    .empty_line_as = 0,
    .first_of = kBraces,
    .heads = kConditionCommands,
};
static_assert(converters::FaultOf(kTable) == converters::TableFault::kNone);

}  // namespace

VersionMark ReadVersionMark(const Line& first_line) {
  if (first_line.empty() || first_line[0] != ';') return VersionMark::kNone;
  return first_line.size() >= 2 && first_line[1] == '3' ? VersionMark::kVersion3
                                                        : VersionMark::kInvalid;
}

constinit const converters::Rule kLineRuleV2ToV3 = converters::RuleOf<kTable>();

bool ConvertLineV2ToV3(Line& line) {
  return converters::ConvertLine(kTable, line);
}

}  // namespace zdrup3
