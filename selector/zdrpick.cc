// ZDRPICK: draws one command data file from `zdrpick.lst` by weight and
// starts the door ZDR.EXE with it.
#include "platform/platform.h"
#include "selector/draw.h"
#include "selector/selection_list.h"
#include "text/banner.h"
#include "text/case_map.h"
#include "text/command_line.h"
#include "text/console.h"
#include "text/runtime_failure.h"

namespace selector {
namespace {

namespace console = text::console;

constexpr const char kProductLine[] = "ZANDREL(tm)/Door Random Data File Selection Program v1.5";

using CommandLine = text::ShortString<80>;

// The list is the largest piece of the run's state: it lives for the whole
// run, like the rest, but outside the stack.
SelectionList list;

struct Mode {
  bool testing = false;
  bool no_bbs = false;
};

enum class Action { kUsage, kVersion, kTesting, kNoBbs, kNormal };

struct OptionRow {
  unsigned char letter;
  Action action;
};

// Any letter not in this table is an invalid parameter.
constexpr OptionRow kOptions[] = {
    {'?', Action::kUsage},   {'H', Action::kUsage},   {'!', Action::kVersion},
    {'V', Action::kVersion}, {'T', Action::kTesting}, {'N', Action::kNoBbs},
    {' ', Action::kNormal},
};

// The letter that picks the action: the character after a leading - or /
// (upper-cased), a leading ? or !, a blank for no argument, and otherwise a
// letter that matches no option.
unsigned char OptionLetter(platform::CommandLine& command_line) {
  text::ShortString<80> word;
  if (!text::FirstWord(command_line, word)) return ' ';
  text::ShortString<80> argument;
  argument.Assign(word).Append("  ");  // the second character always exists
  if (argument[0] == '-' || argument[0] == '/') return text::UpCaseChar(argument[1]);
  if (argument[0] == '?' || argument[0] == '!') return argument[0];
  return 0;
}

void WriteUsage() {
  console::WriteLine("Usage : ZDRPICK [-t]|[-n]");
  console::WriteLine();
  console::WriteLine("        -t specifies TESTING mode");
  console::WriteLine("        -n specifies NO BBS mode");
}

Mode ChooseMode(platform::CommandLine& command_line) {
  unsigned char letter = OptionLetter(command_line);
  for (const OptionRow& row : kOptions) {
    if (row.letter != letter) continue;
    Mode mode;
    switch (row.action) {
      case Action::kUsage:
        WriteUsage();
        text::ExitProgram(0);
      case Action::kVersion:
        text::WriteBanner(kProductLine);
        text::ExitProgram(0);
      case Action::kTesting:
        mode.testing = true;
        break;
      case Action::kNoBbs:
        mode.no_bbs = true;
        break;
      case Action::kNormal:
        break;
    }
    return mode;
  }
  console::WriteLine("Invalid Parameter");
  text::ExitProgram(1);
}

void ReportDraw(std::uint16_t total, const CommandLine& command_line, std::uint16_t number) {
  text::ShortString<80> test_line("Test (");  // whatever passes the 80th character is cut
  test_line.AppendNumber(total).Append(" total weights) : File selected is ").Append(command_line);
  test_line.Append(" (result = ").AppendNumber(number).Append(")");
  console::WriteLine(test_line);
}

// Starts ZDR.EXE from the current directory with the command line split
// into argument words, and waits for it. The door's own status is not
// looked at; a door that cannot be started at all is a logged fault.
void LaunchDoor(const CommandLine& command_line) {
  console::Write("Executing ZDR.EXE");
  if (!command_line.empty()) {
    console::Write(" for ");
    console::Write(command_line);
  }
  console::WriteLine("...");
  console::Flush();

  if (platform::RunProgram("ZDR.EXE", command_line.data(), command_line.size())) return;

  Message failure("Unable to execute ZDR.EXE");
  console::WriteLine(failure);
  AppendErrorLog(failure);
  text::ExitProgram(1);
}

}  // namespace
}  // namespace selector

int main(int argc, char** argv) {
  using namespace selector;
  platform::InstallBreakHandling();
  RandomGenerator random = RandomGenerator::FromTimeOfDay(platform::LocalTimeOfDay());

  platform::CommandLine arguments(argc, argv);
  Mode mode = ChooseMode(arguments);
  if (!mode.testing) {
    text::WriteBanner(kProductLine);
    text::console::WriteLine();
  }

  LoadSelectionList(mode.testing, list);
  Draw draw = DrawEntry(list, random);

  CommandLine command_line;
  command_line.Assign(draw.name);
  if (mode.no_bbs) command_line.Append(" -N");

  if (mode.testing) {
    ReportDraw(list.total, command_line, draw.number);
  } else {
    LaunchDoor(command_line);
  }
  text::ExitProgram(0);
}
