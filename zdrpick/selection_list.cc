/*
 * Builds the list's adjoining number ranges, one entry at a time.
 */
#include "zdrpick/selection_list.h"

namespace zdrpick {

void AddEntry(SelectionList& list, const EntryName& name, int weight) {
  SelectionEntry& entry = list.entries[list.count];
  entry.name = name;
  entry.low = list.total;
  // Inclusive, hence the -1: total 5 and weight 3 give 5..7, and the next entry starts at 8.
  entry.high = static_cast<std::uint16_t>(list.total + weight - 1);
  list.total = static_cast<std::uint16_t>(list.total + weight);
  ++list.count;
}

}  // namespace zdrpick
