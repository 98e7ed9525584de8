/*
 * Seeds a generator from the clock, then scales its next number to the list's total weight to find
 * an entry.
 */
#include "zdrpick/draw.h"

namespace zdrpick {

RandomGenerator RandomGenerator::FromTimeOfDay(const platform::TimeOfDay& now) {
  std::uint32_t low = static_cast<std::uint32_t>(now.hour * 256 + now.minute) & 0xFFFF;
  std::uint32_t high = static_cast<std::uint32_t>(now.second * 256 + now.hundredths) & 0xFFFF;
  return RandomGenerator(high << 16 | low);
}

std::uint16_t RandomGenerator::Below(std::uint16_t n) {
  seed_ = seed_ * 134775813u + 1u;
  // The seed has already advanced; this return avoids a modulo by zero.
  if (n == 0) return 0;
  return static_cast<std::uint16_t>((seed_ >> 16) % n);
}

Draw DrawEntry(const SelectionList& list, RandomGenerator& random) {
  Draw draw;
  if (list.count == 0) return draw;
  draw.number = random.Below(list.total);
  for (int i = 0; i < list.count; ++i) {
    const SelectionEntry& entry = list.entries[i];
    // Both ends count: weights 3 and 2 give 0..2 and 3..4, so 3 picks the second entry.
    if (entry.low <= draw.number && draw.number <= entry.high) {
      draw.name = entry.name;
      break;
    }
  }
  return draw;
}

}  // namespace zdrpick
