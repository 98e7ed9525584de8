#include "zdrup3/convert_v2_v3.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chars/case_map.h"

namespace zdrup3 {
using converters::ByteChange;
using converters::KeepEveryFirstByte;
using converters::LineEdit;

namespace {

// The door's conditional commands and the comparison sign their
// condition gets: a condition with a tilde loses it to the sign, one
// without gets the tilde and the sign in front of it.
struct ConditionCommand {
  std::string_view command;  // the beginning of the upper-cased line
  char sign;
};

constexpr ConditionCommand kConditionCommands[] = {
    {"@IFSEC ", '<'},
    {"@IFTIME ", '>'},
};

// The first < and the first > of a line become braces.
constexpr ByteChange kBraces[] = {
    {'<', '{'},
    {'>', '}'},
};

}  // namespace

VersionMark ReadVersionMark(const Line& first_line) {
  if (first_line.empty() || first_line[0] != ';') return VersionMark::kNone;
  return first_line.size() >= 2 && first_line[1] == '3' ? VersionMark::kVersion3
                                                        : VersionMark::kInvalid;
}

namespace {

// The commands are compared eight upper-cased bytes at a time: byte i of
// a word is the line's byte i, on any machine.
constexpr std::size_t kHead = 8;
static_assert([] {
  for (const ConditionCommand& condition : kConditionCommands)
    if (condition.command.size() > kHead) return false;
  return true;
}());

struct CommandWord {
  std::uint64_t word;  // the command, byte i of the line at bits 8i
  std::uint64_t mask;  // the bytes it has
  std::uint8_t size;
  unsigned char sign;
};

constexpr std::array<CommandWord, std::size(kConditionCommands)> kCommandWords = [] {
  std::array<CommandWord, std::size(kConditionCommands)> words{};
  for (std::size_t c = 0; c < words.size(); ++c) {
    const std::string_view command = kConditionCommands[c].command;
    for (std::size_t i = 0; i < command.size(); ++i)
      words[c].word |= std::uint64_t{static_cast<unsigned char>(command[i])} << (8 * i);
    words[c].mask = command.size() >= kHead ? ~std::uint64_t{0}
                                            : (std::uint64_t{1} << (8 * command.size())) - 1;
    words[c].size = static_cast<std::uint8_t>(command.size());
    words[c].sign = static_cast<unsigned char>(kConditionCommands[c].sign);
  }
  return words;
}();

// The row of a command at the line's start: its comparison sign replaces
// a tilde after it, or goes in after it with a tilde. The line is looked
// at as it came in: the brackets, which the rule replaces first, never
// stand in a command, and the tilde is none.
LineEdit LookAtCommand(const unsigned char* line, std::size_t length) {
  // Most lines that begin with @ hold a command, so the words are compared
  // without a branch for each letter.
  std::uint64_t head = 0;
  if (length >= kHead) {
    for (std::size_t i = 0; i < kHead; ++i)
      head |= std::uint64_t{chars::UpCaseChar(line[i])} << (8 * i);
  } else {
    for (std::size_t i = 0; i < length; ++i)
      head |= std::uint64_t{chars::UpCaseChar(line[i])} << (8 * i);
  }
  LineEdit edit;
  for (const CommandWord& command : kCommandWords) {
    if ((head & command.mask) != command.word || length < command.size) continue;
    const std::size_t n = command.size;
    edit.at = command.size;  // right after the blank
    const bool tilde = length > n && line[n] == '~';
    edit.replaces = tilde;
    edit.inserted = tilde ? 0 : 2;
    edit.bytes[0] = tilde ? command.sign : '~';
    edit.bytes[1] = command.sign;
    break;
  }
  return edit;
}

}  // namespace

bool ConvertLineV2ToV3(Line& line) {
  // The tests look at the line as it came in, upper-cased; the changes are
  // made to the line itself, which keeps its own letter case. <, > and ~
  // are their own upper case and nothing else folds to them, so the line
  // can be searched for them as it is.
  bool changed = false;
  for (const ByteChange& brace : kBraces) {
    int at = line.Find(brace.from);
    if (at < 0) continue;
    line[static_cast<std::size_t>(at)] = brace.to;
    changed = true;
  }
  const LineEdit edit = LookAtCommand(line.data(), line.size());
  if (edit.replaces) line[edit.at] = edit.bytes[0];
  // What passes 255 characters is lost.
  if (edit.inserted > 0) line.Insert(edit.at, edit.bytes, edit.inserted);
  // Every change above alters the upper-cased line too: the new characters
  // are their own upper case and differ from the ones they replace, and an
  // insertion puts a ~ where the line had none (a ~ there is replaced instead).
  return changed || edit.changes();
}

namespace {

constexpr RuleData MakeRuleData() {
  RuleData data{ConvertLineV2ToV3, KeepEveryFirstByte(), LookAtCommand, {}, 0};
  // Only a line whose first byte is, upper-cased, the first character of a
  // command can begin with one; the pass replaces the brackets of all.
  for (std::size_t c = 0; c < data.first_byte.size(); ++c)
    for (const ConditionCommand& condition : kConditionCommands)
      if (chars::case_tables::kUpCase[c] == static_cast<unsigned char>(condition.command[0]))
        data.first_byte[c].look = true;
  for (const ByteChange& brace : kBraces) data.first_of[data.first_of_count++] = brace;
  return data;
}

}  // namespace

constinit const RuleData kLineRuleV2ToV3 = MakeRuleData();

}  // namespace zdrup3
