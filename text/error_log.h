// The error log `zdr.err`, shared by the programs that start the door.
//
// Each fault is one dated line, "DD-MON-YYYY  message", appended to the log
// in the current directory (found in any letter case). The log is never
// emptied; entries accumulate across runs and across the board's nodes.
#pragma once

#include <cstddef>

#include "chars/short_string.h"
#include "platform/platform.h"
#include "text/text_file.h"

namespace text {

using DateText = chars::ShortString<11>;

// Appends the dated line, cut to 255 characters, to `zdr.err`.
void AppendErrorLog(const unsigned char* message, std::size_t n, TextWriter& log);
template <std::size_t N>
void AppendErrorLog(const chars::ShortString<N>& message, TextWriter& log) {
  AppendErrorLog(message.data(), message.size(), log);
}

// The date as the log writes it: 07-MAR-1991.
DateText DateStamp(const platform::Date& date);

}  // namespace text
