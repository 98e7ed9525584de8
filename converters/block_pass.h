// The loop of the conversion pass: every line of the input through the
// rule into the output, one dot per line on the console.
//
// Data files run to many megabytes, so the lines are converted a buffer at
// a time where they can be, by the chunk pass of block_walk.h: the line
// ends, and the bytes the rule's table says it may change, are found 64
// bytes at a time, and each chunk is copied once, from the input's buffer
// into the output's, and changed as it goes. The rule's table itself, a
// line at a time, makes only the rare lines the chunk pass leaves (longer
// than 255 bytes, not ended by CR LF, past the room in the output's buffer)
// and the line that goes on past the input's buffer. Either way every file
// operation, and every dot before it, comes in the same order and at the
// same place as line by line.
//
// There are several ways of making the chunk pass, by the processor's
// vector instructions (processor.h): the portable one, and on x86 SSE2,
// AVX2 and AVX-512, the fastest the processor has taken. Each program
// builds them for its own rule only (ways.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "converters/line_rule.h"
#include "text/text_file.h"

namespace converters {

struct LineCounts {
  std::uint16_t read = 0;  // both wrap after 65535
  std::uint16_t converted = 0;
};

// Converts the whole lines at the start of the input's buffer that it can
// settle, up to the first it leaves to the rule's table. Each is built for
// one rule's table, which is part of its code.
using ChunkWalk = void (*)(text::TextReader& input, text::TextWriter& output, LineCounts& counts);

// The ways of making the chunk pass, by the vector instructions they use.
enum WayIndex : std::size_t { kPortable, kSse2, kAvx2, kAvx512, kWayCount };

// One way this processor can run.
struct Way {
  const char* name;
  WayIndex index;
};

// Every way this processor can run, the portable one first and the
// fastest last.
std::span<const Way> WaysHere();

// A rule as the pass takes it: its table, and its walk in each way, built
// for that table alone (RuleOf in ways.h); a way the build has not is null.
struct Rule {
  const RuleTable* table;
  std::array<ChunkWalk, kWayCount> walks;
};

// Converts the first line the program already read (if it read one), then
// each further line of the input until its end, the fastest way.
LineCounts ConvertLines(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line);
// The same the chosen way, for tests.
LineCounts ConvertLines(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line, const Way& way);
// The reference the ways are held to: every line through the rule's table,
// one at a time.
LineCounts ConvertLinesOneByOne(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                                const Line* first_line);

}  // namespace converters
