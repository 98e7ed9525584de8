#include "text/pick_list.h"

#include "chars/case_map.h"

namespace text {
namespace {

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void Fault(LineVerdict& verdict, LineKind kind, std::uint16_t line_number,
           const char* detail_lead) {
  verdict.kind = kind;
  verdict.console.Assign("  Error in line ").AppendNumber(line_number).Append(detail_lead);
  verdict.log.Assign("Error in ZDRPICK.LST line ").AppendNumber(line_number).Append(detail_lead);
}

// The first `n` characters of `text`, in quotation marks, on both messages.
template <std::size_t N>
void Quote(LineVerdict& verdict, const chars::ShortString<N>& text, std::size_t n) {
  if (n > text.size()) n = text.size();
  verdict.console.Append('"').Append(text.data(), n).Append('"');
  verdict.log.Append('"').Append(text.data(), n).Append('"');
}

}  // namespace

bool ParseWeight(const WeightText& text, std::int32_t& value) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t number = 0;
  std::size_t digits = 0;
  if (i < n && text[i] == '$') {
    ++i;
    for (; i < n && HexDigit(text[i]) >= 0; ++i, ++digits) {
      number = number * 16 + HexDigit(text[i]);
      if (number > 0xFFFFFFFFLL) return false;  // must fit in 32 bits
    }
    number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  } else {
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      number = number * 10 + (text[i] - '0');
      if (number >= (1LL << 31)) return false;
    }
  }
  if (digits == 0 || i != n) return false;
  value = static_cast<std::int32_t>(negative ? -number : number);
  return true;
}

LineVerdict ClassifyListLine(const ListLine& line, std::uint16_t line_number, std::uint16_t count) {
  LineVerdict verdict;
  if (line.empty() || line[0] == '#') return verdict;

  int colon = line.Find(':');
  if (colon <= 0) {
    Fault(verdict, LineKind::kFormatError, line_number, "  ");
    Quote(verdict, line, 30);
    return verdict;
  }
  if (count >= kMaxEntries) {
    Fault(verdict, LineKind::kLimitError, line_number, "  File limit exceeded");
    return verdict;
  }

  EntryName name;
  WeightText weight_text;
  name.Assign(line.data(), static_cast<std::size_t>(colon));
  chars::UpCaseString(verdict.name, name);
  weight_text.Assign(line.data() + colon + 1, line.size() - static_cast<std::size_t>(colon) - 1);
  chars::UpCaseString(weight_text, weight_text);

  std::int32_t weight = 0;
  if (!ParseWeight(weight_text, weight) || weight < 0 || weight > kMaxWeight) {
    Fault(verdict, LineKind::kWeightError, line_number, "  Invalid weight ");
    Quote(verdict, weight_text, 20);
    return verdict;
  }
  verdict.weight = weight;
  verdict.kind = weight == 0 ? LineKind::kZeroWeight : LineKind::kEntry;
  return verdict;
}

bool OpenPickList(TextReader& reader) {
  return reader.Open("zdrpick.lst", ByteOrderMark::kSkipped);
}

bool NextListLine(TextReader& reader, std::uint16_t& line_number, std::uint16_t entries,
                  LineVerdict& verdict) {
  if (reader.AtEnd()) {
    reader.Close();
    return false;
  }
  ListLine line;
  reader.ReadLine(line);
  ++line_number;
  verdict = ClassifyListLine(line, line_number, entries);
  return true;
}

}  // namespace text
