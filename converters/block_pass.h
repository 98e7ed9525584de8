// The loop of the conversion pass: every line of the input through the
// rule into the output, one dot per line on the console.
//
// Data files run to many megabytes, so the lines are converted a buffer at
// a time where they can be: the line ends, and the bytes the rule's data
// says it may change, are found 64 bytes at a time; the bytes are copied a
// chunk at a time and changed in the copy, inserted bytes go in between
// its runs, and all of it goes into the output's buffer in one piece. The
// rule itself makes only the rare lines the pass cannot settle so (longer
// than 255 bytes, not ended by CR LF, near the end of the output's
// buffer), and every line that does not end inside the input's buffer goes
// through the reader one line at a time.
// Either way every file operation, and every dot before it, comes in the
// same order and at the same place as line by line.
#pragma once

#include <cstdint>
#include <span>

#include "converters/line_rule.h"
#include "text/text_file.h"

namespace converters {

struct LineCounts {
  std::uint16_t read = 0;  // both wrap after 65535
  std::uint16_t converted = 0;
};

// Converts the whole lines at the start of the input's buffer; returns
// whether there was one.
using BlockConverter = bool (*)(const RuleData& rule, text::TextReader& input,
                                text::TextWriter& output, LineCounts& counts);

// One way of doing it, by the vector instructions it uses.
struct BlockPath {
  const char* name;
  BlockConverter convert;
};

// Every way this processor can run, the portable one first and the
// fastest last.
std::span<const BlockPath> BlockPathsHere();

// Converts the first line the program already read (if it read one), then
// each further line of the input until its end, the fastest way.
LineCounts ConvertLines(const RuleData& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line);
// The same the chosen way, for tests.
LineCounts ConvertLines(const RuleData& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line, const BlockPath& path);

}  // namespace converters
