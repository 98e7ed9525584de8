// The weighted draw.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "zdrpick/selection_list.h"

namespace zdrpick {

// A 32-bit linear congruential generator, seeded from the time of day.
class RandomGenerator {
 public:
  explicit RandomGenerator(std::uint32_t seed) : seed_(seed) {}
  // Hour and minute in the low 16 bits, second and hundredths in the high.
  static RandomGenerator FromTimeOfDay(const platform::TimeOfDay& now);

  // The next number below n (0 when n is 0): the upper 16 bits of the
  // advanced seed, modulo n.
  std::uint16_t Below(std::uint16_t n);
  std::uint32_t seed() const { return seed_; }

 private:
  std::uint32_t seed_;
};

struct Draw {
  EntryName name;  // empty when the list has no entries
  std::uint16_t number = 0;
};

// Draws a number below the total weight and picks the entry whose range
// holds it, so each entry's chance follows its weight.
Draw DrawEntry(const SelectionList& list, RandomGenerator& random);

}  // namespace zdrpick
