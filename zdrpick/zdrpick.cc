// ZDRPICK: draws one command data file from `zdrpick.lst` by weight and
// starts the door ZDR.EXE with it.
#include "zdrpick/zdrpick.h"

#include "chars/case_map.h"
#include "chars/command_line.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/run.h"
#include "run/runtime_failure.h"
#include "text/banner.h"
#include "text/error_log.h"
#include "text/pick_list.h"
#include "zdrpick/draw.h"
#include "zdrpick/selection_list.h"

namespace zdrpick {
namespace {

namespace console = run::console;

constexpr const char kProductLine[] = "ZANDREL(tm)/Door Random Data File Selection Program v1.5";

// The door's command line: the drawn name, and -N in NO BBS mode.
using DoorLine = chars::ShortString<80>;

enum class Action { kUsage, kVersion, kTesting, kNoBbs, kNormal, kInvalid };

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
  chars::ShortString<80> word;
  if (!chars::NextWord(command_line, word)) return ' ';
  chars::ShortString<80> argument;
  argument.Assign(word).Append("  ");  // the second character always exists
  if (argument[0] == '-' || argument[0] == '/') return chars::UpCaseChar(argument[1]);
  if (argument[0] == '?' || argument[0] == '!') return argument[0];
  return 0;
}

Action ChooseAction(platform::CommandLine& command_line) {
  unsigned char letter = OptionLetter(command_line);
  for (const OptionRow& row : kOptions)
    if (row.letter == letter) return row.action;
  return Action::kInvalid;
}

void WriteUsage() {
  run::console::WriteLine("Usage : ZDRPICK [-t]|[-n]");
  run::console::WriteLine();
  run::console::WriteLine("        -t specifies TESTING mode");
  run::console::WriteLine("        -n specifies NO BBS mode");
}

// The drawn name, and " -N" after it in NO BBS mode.
DoorLine DoorCommandLine(const Draw& draw, bool no_bbs) {
  DoorLine command_line;
  command_line.Assign(draw.name);
  if (no_bbs) command_line.Append(" -N");
  return command_line;
}

void ReportDraw(std::uint16_t total, const DoorLine& command_line, std::uint16_t number) {
  chars::ShortString<80> test_line("Test (");  // whatever passes the 80th character is cut
  test_line.AppendNumber(total).Append(" total weights) : File selected is ").Append(command_line);
  test_line.Append(" (result = ").AppendNumber(number).Append(")");
  run::console::WriteLine(test_line);
}

// Announces the door and starts ZDR.EXE from the current directory with the
// command line, waiting for it. The door's own status is not looked at;
// returns false when the door could not be started at all.
bool LaunchDoor(const DoorLine& command_line) {
  run::console::Write("Executing ZDR.EXE");
  if (!command_line.empty()) {
    run::console::Write(" for ");
    run::console::Write(command_line);
  }
  run::console::WriteLine("...");
  run::console::Flush();
  return platform::RunProgram("ZDR.EXE", command_line.data(), command_line.size());
}

// A fault shown on the console (where the mode shows it) and logged.
void ReportFault(const text::ListMessage& console, const text::ListMessage& log_message, bool shown,
                 text::TextWriter& log) {
  if (shown) run::console::WriteLine(console);
  text::AppendErrorLog(log_message, log);
}

void ReportMissingList(text::TextWriter& log) {
  text::ListMessage message("ZDRPICK.LST not found");
  ReportFault(message, message, true, log);
  run::console::WriteLine();
}

void ReportSummary(const SelectionList& list) {
  run::console::WriteLine();
  chars::ShortString<255> summary("Selecting from a list of ");
  summary.AppendNumber(list.count)
      .Append(" files with a total weight of ")
      .AppendNumber(list.total);
  run::console::WriteLine(summary);
  run::console::WriteLine();
}

// A door that cannot be started is a fault like those of the list.
void ReportDoorFailure(text::TextWriter& log) {
  text::ListMessage failure("Unable to execute ZDR.EXE");
  ReportFault(failure, failure, true, log);
}

// The run's state: the list for the whole run, its files for one operation
// each.
struct ZdrpickRun {
  SelectionList list;
  ListFiles files;
};

}  // namespace

void ZdrpickMain(int argc, const char* const* argv) {
  ZdrpickRun& run = run::BeginRun<ZdrpickRun>();
  SelectionList& list = run.list;
  ListFiles& files = run.files;
  RandomGenerator random = RandomGenerator::FromTimeOfDay(platform::LocalTimeOfDay());

  platform::CommandLine arguments(argc, argv);
  Action action = ChooseAction(arguments);
  if (action == Action::kUsage) {
    WriteUsage();
    run::ExitProgram(0);
  }
  if (action == Action::kVersion) {
    text::WriteBanner(kProductLine);
    run::ExitProgram(0);
  }
  if (action == Action::kInvalid) {
    run::console::WriteLine("Invalid Parameter");
    run::ExitProgram(1);
  }
  // TESTING mode shows the draw alone; its faults still go to the log (a
  // missing list is no fault there).
  const bool testing = action == Action::kTesting;
  const bool shown = !testing;
  if (shown) {
    text::WriteBanner(kProductLine);
    run::console::WriteLine();
  }

  if (text::OpenPickList(files.list)) {
    if (shown) run::console::WriteLine("Reading ZDRPICK.LST");
    LoadSelectionList(files.list, list, [&](const text::LineVerdict& verdict) {
      ReportFault(verdict.console, verdict.log, shown, files.log);
    });
    if (shown) ReportSummary(list);
  } else if (shown) {
    ReportMissingList(files.log);
  }
  Draw draw = DrawEntry(list, random);
  DoorLine command_line = DoorCommandLine(draw, action == Action::kNoBbs);
  if (testing) {
    ReportDraw(list.total, command_line, draw.number);
    run::ExitProgram(0);
  }
  if (!LaunchDoor(command_line)) {
    ReportDoorFailure(files.log);
    run::ExitProgram(1);
  }
  run::ExitProgram(0);
}

}  // namespace zdrpick
