// The rule that rewrites one version 1 command data line into version 2.
#pragma once

#include "converters/conversion.h"

namespace converters::up2 {

// The first character says what kind of line it is; version 2 uses other
// characters for the same kinds, and two kinds end with a vertical bar.
bool ConvertLineV1ToV2(Line& line);

}  // namespace converters::up2
