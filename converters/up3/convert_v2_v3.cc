#include "converters/up3/convert_v2_v3.h"

#include <cstddef>
#include <string_view>

#include "chars/case_map.h"

namespace converters::up3 {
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

constexpr std::size_t LongestCommand() {
  std::size_t longest = 0;
  for (const ConditionCommand& condition : kConditionCommands)
    if (condition.command.size() > longest) longest = condition.command.size();
  return longest;
}

// The beginning of a line, upper-cased, as long as the longest command.
using CommandHead = chars::ShortString<LongestCommand()>;

}  // namespace

VersionMark ReadVersionMark(const Line& first_line) {
  if (first_line.empty() || first_line[0] != ';') return VersionMark::kNone;
  return first_line.size() >= 2 && first_line[1] == '3' ? VersionMark::kVersion3
                                                        : VersionMark::kInvalid;
}

bool ConvertLineV2ToV3(Line& line) {
  // The tests look at the line as it came in, upper-cased; the changes are
  // made to the line itself, which keeps its own letter case. <, > and ~
  // are their own upper case and nothing else folds to them, so the line
  // can be searched for them as it is, and a command at its start is
  // compared letter by letter in upper case. The brackets never stand in a
  // command, so the command is still the one the line came in with.
  bool changed = false;
  for (const ByteChange& brace : kBraces) {
    int at = line.Find(brace.from);
    if (at < 0) continue;
    line[static_cast<std::size_t>(at)] = brace.to;
    changed = true;
  }

  if (line.empty() || line[0] != '@') return changed;  // no command at the start
  CommandHead head;
  head.Assign(line.data(), line.size() < head.kCapacity ? line.size() : head.kCapacity);
  chars::UpCaseString(head, head);
  for (const ConditionCommand& condition : kConditionCommands) {
    if (!head.StartsWith(condition.command)) continue;
    std::size_t at = condition.command.size();  // right after the blank
    if (line.size() > at && line[at] == '~') {
      line[at] = static_cast<unsigned char>(condition.sign);
    } else {
      const char pair[2] = {'~', condition.sign};
      line.Insert(at, pair, sizeof pair);  // what passes 255 characters is lost
    }
    changed = true;
    break;
  }
  // Every change above alters the upper-cased line too: the new characters
  // are their own upper case and differ from the ones they replace, and an
  // insertion puts a ~ where the line had none (a ~ there is replaced instead).
  return changed;
}

namespace {

constexpr RuleData MakeRuleData() {
  RuleData data{ConvertLineV2ToV3, {}, {}, 0};
  // Only a line whose first byte is, upper-cased, the first character of a
  // command can begin with one; the pass takes the braces of all others.
  for (std::size_t c = 0; c < data.first_byte.size(); ++c)
    for (const ConditionCommand& condition : kConditionCommands)
      if (chars::case_tables::kUpCase[c] == static_cast<unsigned char>(condition.command[0]))
        data.first_byte[c].action = FirstByte::kRule;
  for (const ByteChange& brace : kBraces) data.first_of[data.first_of_count++] = brace;
  return data;
}

}  // namespace

constinit const RuleData kLineRuleV2ToV3 = MakeRuleData();

}  // namespace converters::up3
