#include "converters/block_pass.h"

#include <array>

#include "converters/vector_ways.h"
#include "run/console.h"

namespace converters {
namespace {

struct Ways {
  std::array<Way, 1 + kMaxVectorWays> all;
  std::size_t count = 0;
};

Ways FindWays() {
  Ways ways;
  ways.all[ways.count++] = {"portable", kPortable};
  ways.count += AddVectorWays(ways.all.data() + ways.count);
  return ways;
}

// Found once, before main runs.
const Ways kWays = FindWays();

// One line through the rule's table.
void ConvertOne(const Rule& rule, Line& line, text::TextWriter& output, LineCounts& counts) {
  bool changed = ConvertLine(*rule.table, line);
  run::console::WriteChar('.');
  output.WriteLine(line);
  ++counts.read;
  if (changed) ++counts.converted;
}

// The loop of both: the walk (if any) takes the lines it can settle, and
// the table makes each line it leaves.
LineCounts ConvertWith(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                       const Line* first_line, ChunkWalk walk) {
  LineCounts counts;
  Line line;
  if (first_line != nullptr) {
    line = *first_line;
    ConvertOne(rule, line, output, counts);
  }
  while (!input.AtEnd()) {
    if (walk != nullptr) {
      walk(input, output, counts);
      if (input.AtEnd()) break;
    }
    input.ReadLine(line);  // a line the walk leaves, or one that goes on past the buffer
    ConvertOne(rule, line, output, counts);
  }
  return counts;
}

}  // namespace

std::span<const Way> WaysHere() {
  return {kWays.all.data(), kWays.count};
}

LineCounts ConvertLines(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line) {
  return ConvertLines(rule, input, output, first_line, kWays.all[kWays.count - 1]);
}

LineCounts ConvertLines(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line, const Way& way) {
  return ConvertWith(rule, input, output, first_line, rule.walks[way.index]);
}

LineCounts ConvertLinesOneByOne(const Rule& rule, text::TextReader& input, text::TextWriter& output,
                                const Line* first_line) {
  return ConvertWith(rule, input, output, first_line, nullptr);
}

}  // namespace converters
