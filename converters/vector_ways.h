// Which of the ways of making the chunk pass that use the processor's
// vector instructions this processor has (their code is in ways.h).
#pragma once

#include <cstddef>

#include "converters/block_pass.h"

namespace converters {

constexpr std::size_t kMaxVectorWays = 3;

// Adds this processor's vector ways to `ways`, slower ones first; returns
// how many.
std::size_t AddVectorWays(Way* ways);

}  // namespace converters
