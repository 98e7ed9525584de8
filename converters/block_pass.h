// The loop of the conversion pass: every line of the input through the
// rule into the output, one dot per line on the console.
//
// Data files run to many megabytes, so the lines are converted a buffer at
// a time where they can be: runs of lines that the rule's data says how to
// change are copied from the input's buffer into the output's in one piece
// and changed there; the rule itself gets each line whose length it may
// change, and every line that is not a whole CR LF line of at most 255
// bytes inside the input's buffer goes through the reader one line at a
// time. Either way every file operation, and every dot before it, comes in
// the same order and at the same place as line by line.
#pragma once

#include <cstdint>

#include "converters/byte_scan.h"
#include "converters/line_rule.h"
#include "text/text_file.h"

namespace converters {

struct LineCounts {
  std::uint16_t read = 0;  // both wrap after 65535
  std::uint16_t converted = 0;
};

// Converts the first line the program already read (if it read one), then
// each further line of the input until its end.
LineCounts ConvertLines(const RuleData& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line);
// The same with a chosen way to find the bytes to look at, for tests.
LineCounts ConvertLines(const RuleData& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line, ScanFunction scan);

}  // namespace converters
