// The rule that rewrites one version 1 command data line into version 2.
#pragma once

#include "converters/block_pass.h"
#include "converters/line_rule.h"

namespace zdrup2 {
using converters::Line;

// The first character says what kind of line it is; version 2 uses other
// characters for the same kinds, and two kinds end with a vertical bar.
extern const converters::Rule kLineRuleV1ToV2;
// The rule on one line, as the table says.
bool ConvertLineV1ToV2(Line& line);

}  // namespace zdrup2
