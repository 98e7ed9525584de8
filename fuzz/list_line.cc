// A line of zdrpick.lst, any bytes: its class agrees with the colon and the
// weight, an entry's weight is 1..100 and its name the upper-cased text
// before the first colon, the weight parser agrees with a plain reading of
// the same rule, and every message keeps to 80 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chars/case_map.h"
#include "zdrpick/selection_list.h"

namespace {

// The weight rule read plainly: blanks, a sign, decimal digits below 2^31
// or $ and hexadecimal digits of a signed 32-bit number, nothing after.
bool PlainWeight(const std::string& text, long long& value) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  std::string digits = text.substr(i);
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) return false;
  std::size_t first = digits.find_first_not_of('0');
  std::string significant = first == std::string::npos ? "0" : digits.substr(first);
  if (significant.size() > (hex ? 8u : 10u)) return false;
  long long number = std::strtoll(significant.c_str(), nullptr, hex ? 16 : 10);
  if (!hex && number >= (1LL << 31)) return false;
  if (hex) number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  value = negative ? -number : number;
  return true;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::uint16_t line_number = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  std::uint16_t count = data[2] % 102;
  text::ListLine line;
  line.Assign(data + 3, size - 3);  // cut to 80 as the reader cuts it
  const std::string text(reinterpret_cast<const char*>(line.data()), line.size());

  text::LineVerdict verdict = text::ClassifyListLine(line, line_number, count);
  Require(verdict.console.size() <= 80 && verdict.log.size() <= 80);
  std::size_t colon = text.find(':');
  if (text.empty() || text[0] == '#') {
    Require(verdict.kind == text::LineKind::kSkipped);
    return 0;
  }
  if (colon == std::string::npos || colon == 0) {
    Require(verdict.kind == text::LineKind::kFormatError);
    return 0;
  }
  if (count >= 100) {
    Require(verdict.kind == text::LineKind::kLimitError);
    return 0;
  }
  text::WeightText weight_text, upper;
  weight_text.Assign(text.data() + colon + 1, text.size() - colon - 1);
  chars::UpCaseString(upper, weight_text);
  long long weight = 0;
  bool reads =
      PlainWeight(std::string(reinterpret_cast<const char*>(upper.data()), upper.size()), weight);
  std::int32_t parsed = 0;
  Require(text::ParseWeight(upper, parsed) == reads);
  if (reads) Require(parsed == weight);
  if (!reads || weight < 0 || weight > 100) {
    Require(verdict.kind == text::LineKind::kWeightError);
  } else if (weight == 0) {
    Require(verdict.kind == text::LineKind::kZeroWeight);
  } else {
    Require(verdict.kind == text::LineKind::kEntry && verdict.weight == weight);
    text::EntryName name, name_upper;
    name.Assign(text.data(), colon);
    chars::UpCaseString(name_upper, name);
    Require(verdict.name == name_upper);
  }
  return 0;
}
