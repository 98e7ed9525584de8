// Both line rules on any line: the changed flag says exactly whether the
// line changed as its rule counts a change, and nothing grows past 255.
// The first byte picks the rule; the rest is the line, cut at 255.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "chars/case_map.h"
#include "zdrup2/convert_v1_v2.h"
#include "zdrup3/convert_v2_v3.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  converters::Line line;
  line.Assign(data + 1, size - 1);
  const converters::Line before = line;
  if (data[0] & 1) {
    // Version 2 to 3: changed when the line differs in upper case; only a
    // condition's pair makes it longer, by 2 at the most.
    bool changed = zdrup3::ConvertLineV2ToV3(line);
    converters::Line upper_before, upper_after;
    chars::UpCaseString(upper_before, before);
    chars::UpCaseString(upper_after, line);
    Require(changed == !(upper_before == upper_after));
    Require(line.size() >= before.size() && line.size() <= before.size() + 2);
    Require(line.size() <= 255);
  } else {
    // Version 1 to 2: changed when the first character (a blank for an
    // empty line) is another; the rest stays, a bar may follow.
    bool changed = zdrup2::ConvertLineV1ToV2(line);
    unsigned char first = before.empty() ? ' ' : before[0];
    Require(!line.empty());
    Require(changed == (line[0] != first));
    std::size_t rest = before.empty() ? 0 : before.size() - 1;
    Require(line.size() == 1 + rest || (line.size() == 2 + rest && line[line.size() - 1] == '|'));
    for (std::size_t i = 1; i <= rest && i < line.size(); ++i) Require(line[i] == before[i]);
  }
  return 0;
}
