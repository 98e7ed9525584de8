// The selection list `zdrpick.lst` as ZDRPICK draws from it.
//
// The entries (text/pick_list.h) are laid end to end as ranges of numbers,
// so one random number below the total weight picks one of them.
// Faulty lines are skipped and reported, with the date, in `zdr.err`
// (text/error_log.h).
#pragma once

#include <cstdint>

#include "chars/short_string.h"
#include "platform/platform.h"
#include "text/pick_list.h"
#include "text/text_file.h"

namespace zdrpick {

using text::EntryName;
using text::kMaxEntries;

struct SelectionEntry {
  EntryName name;      // upper-cased
  std::uint16_t low;   // first number of the entry's range
  std::uint16_t high;  // last number of the entry's range
};

struct SelectionList {
  SelectionEntry entries[kMaxEntries];
  std::uint16_t count = 0;
  std::uint16_t total = 0;  // sum of the weights; ranges cover 0..total-1
};

// The files of a run, each open for one operation at a time: the list while
// it is read, the log while a line is added. Their buffers are large; a run
// keeps them outside the stack.
struct ListFiles {
  text::TextReader list;  // zdrpick.lst
  text::TextWriter log;   // zdr.err
};

// Adds an entry after the last one, with a weight from 1 to 100: its range
// follows theirs. The list must have room for it.
void AddEntry(SelectionList& list, const EntryName& name, int weight);

// Fills the list from the open `zdrpick.lst` (text::OpenPickList) and hands
// the verdict on each faulty line to `on_fault`, in the order of the lines.
// It shows and logs nothing itself: what a run shows is its main routine's
// to say.
template <typename OnFault>
void LoadSelectionList(text::TextReader& reader, SelectionList& list, OnFault&& on_fault) {
  list.count = 0;
  list.total = 0;
  std::uint16_t line_number = 0;
  text::LineVerdict verdict;
  while (text::NextListLine(reader, line_number, list.count, verdict)) {
    if (verdict.kind == text::LineKind::kEntry) AddEntry(list, verdict.name, verdict.weight);
    if (text::IsListFault(verdict.kind)) on_fault(verdict);
  }
}

}  // namespace zdrpick
