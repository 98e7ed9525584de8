#include "zdrpick/selection_list.h"

#include "chars/case_map.h"
#include "run/console.h"
#include "text/error_log.h"
#include "text/text_file.h"

namespace zdrpick {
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

void AddEntry(SelectionList& list, const EntryName& name, int weight) {
  SelectionEntry& entry = list.entries[list.count];
  entry.name = name;
  entry.low = list.total;
  entry.high = static_cast<std::uint16_t>(list.total + weight - 1);
  list.total = static_cast<std::uint16_t>(list.total + weight);
  ++list.count;
}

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

void LoadSelectionList(bool testing, SelectionList& list, ListFiles& files) {
  list.count = 0;
  list.total = 0;
  std::uint16_t line_number = 0;

  text::TextReader& reader = files.list;
  if (!reader.Open("zdrpick.lst")) {
    if (testing) return;
    Message message("ZDRPICK.LST not found");
    run::console::WriteLine(message);
    text::AppendErrorLog(message, files.log);
    run::console::WriteLine();
    return;
  }
  if (!testing) run::console::WriteLine("Reading ZDRPICK.LST");

  while (!reader.AtEnd()) {
    ListLine line;
    reader.ReadLine(line);
    ++line_number;  // wraps after 65535, as the counter always did
    LineVerdict verdict = ClassifyListLine(line, line_number, list.count);
    switch (verdict.kind) {
      case LineKind::kSkipped:
      case LineKind::kZeroWeight:
        break;
      case LineKind::kEntry:
        AddEntry(list, verdict.name, verdict.weight);
        break;
      case LineKind::kFormatError:
      case LineKind::kWeightError:
      case LineKind::kLimitError:
        if (!testing) run::console::WriteLine(verdict.console);
        text::AppendErrorLog(verdict.log, files.log);
        break;
    }
  }
  reader.Close();

  if (testing) return;
  run::console::WriteLine();
  chars::ShortString<255> summary("Selecting from a list of ");
  summary.AppendNumber(list.count)
      .Append(" files with a total weight of ")
      .AppendNumber(list.total);
  run::console::WriteLine(summary);
  run::console::WriteLine();
}

}  // namespace zdrpick
