#include "converters/up3/convert_v2_v3.h"

#include <cstddef>
#include <string_view>

#include "text/case_map.h"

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

// Whether the line, upper-cased, begins with the command.
bool BeginsWith(const Line& line, std::string_view command) {
  if (line.size() < command.size()) return false;
  for (std::size_t i = 0; i < command.size(); ++i)
    if (text::UpCaseChar(line[i]) != static_cast<unsigned char>(command[i])) return false;
  return true;
}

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
  int less = line.Find('<');
  if (less >= 0) {
    line[static_cast<std::size_t>(less)] = '{';
    changed = true;
  }
  int greater = line.Find('>');
  if (greater >= 0) {
    line[static_cast<std::size_t>(greater)] = '}';
    changed = true;
  }

  if (line.empty() || line[0] != '@') return changed;  // no command at the start
  for (const ConditionCommand& condition : kConditionCommands) {
    if (!BeginsWith(line, condition.command)) continue;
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

}  // namespace converters::up3
