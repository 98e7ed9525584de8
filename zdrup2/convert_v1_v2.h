// The rule that rewrites one version 1 command data line into version 2.
#pragma once

#include "converters/line_rule.h"

namespace zdrup2 {
using converters::Line;

using converters::RuleData;

// The first character says what kind of line it is; version 2 uses other
// characters for the same kinds, and two kinds end with a vertical bar.
bool ConvertLineV1ToV2(Line& line);
// The rule with what the conversion pass may do without it.
extern const RuleData kLineRuleV1ToV2;

}  // namespace zdrup2
