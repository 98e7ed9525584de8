// zdrbox: starts the real DOS door under DOSBox, the board directory as C:,
// the door's directory as D:, with the door command line ZDRPICK gave it.
#include "zdrbox/zdrbox.h"

#include <string_view>

#include "platform/platform.h"
#include "run/console.h"
#include "run/run.h"
#include "run/runtime_failure.h"
#include "text/error_log.h"
#include "text/pick_list.h"
#include "zdrbox/config.h"
#include "zdrbox/dos_words.h"
#include "zdrbox/dosbox.h"

namespace zdrbox {
namespace {

// A fault found before anything starts: on the console and in zdr.err, as
// ZDRPICK reports its own, and status 1.
[[noreturn]] void Refuse(const Message& fault, text::TextWriter& log) {
  run::console::WriteLine(fault);
  text::AppendErrorLog(fault, log);
  run::ExitProgram(1);
}

// The run's state.
struct ZdrboxRun {
  LaunchConfig config;
  DoorTail tail;
  DoorPlace door;
  DosCommands commands;
  platform::Path emulator;
  bool search = false;  // the emulator is looked up on PATH
  platform::Path conf;  // the sysop's CONF
  platform::File output;
  platform::Path directory;  // the run's own
  SettingsFile settings;
  EmulatorArguments arguments;
  Message fault;
  text::TextReader reader;  // zdrbox.cfg, CONF
  text::TextWriter log;     // zdr.err
};

// Starts DOSBox in the run's directory with the generated file, and waits
// for it: 0 and its status, or the failure to start it.
int RunDosbox(ZdrboxRun& run, int& status) {
  const LaunchConfig& config = run.config;
  BuildArguments(run.arguments);
  platform::EmulatorStart start;
  start.program = run.emulator.text;
  start.search = run.search;
  start.arguments = run.arguments.list;
  start.directory = run.directory.text;
  start.output = config.log.given() ? &run.output : nullptr;
  start.window = config.window_allowed;
  return platform::RunEmulator(start, status);
}

enum class Action { kRun, kHelp, kVersion, kCheck };

// The sysop's own checks, as the only word, in lower case: ZDRPICK hands
// the door upper-case names only, so no draw is taken for one of them.
Action ChooseAction(int argc, const char* const* argv) {
  if (argc != 2) return Action::kRun;
  const std::string_view word = argv[1];
  if (word == "--help") return Action::kHelp;
  if (word == "--version") return Action::kVersion;
  if (word == "--check") return Action::kCheck;
  return Action::kRun;
}

void WriteUsage() {
  run::console::WriteLine("Usage: zdrbox [WORD ...]   start the door under DOSBox with the words");
  run::console::WriteLine(
      "       zdrbox --check      check ZDRBOX.CFG, the emulator, the door, CONF");
  run::console::WriteLine(
      "                           and the names of ZDRPICK.LST, starting nothing");
  run::console::WriteLine("       zdrbox --help       show this text");
  run::console::WriteLine("       zdrbox --version    show the version");
  run::console::WriteLine(
      "zdrbox is the board directory's ZDR.EXE; its settings are in ZDRBOX.CFG there.");
}

void WriteVersion() {
  run::console::WriteLine("zdrbox " ZDR_VERSION);
  run::console::WriteLine("Starts the DOS door ZDR.EXE under DOSBox.");
}

// Every fault a run would meet before DOSBox starts, one line each on the
// console, and every name of zdrpick.lst that DOS could not take; nothing
// is started, made or logged. Status 1 when there is any.
[[noreturn]] void CheckBoard(ZdrboxRun& run) {
  const LaunchConfig& config = run.config;
  int faults = 0;
  auto check = [&](bool good) {
    if (good) return true;
    run::console::WriteLine(run.fault);
    ++faults;
    return false;
  };
  if (!check(LoadConfig(run.reader, run.config, run.fault))) run::ExitProgram(1);
  check(FindEmulator(config.emulator, run.emulator, run.search, run.fault));
  check(CheckWindow(config, run.fault));
  bool door = check(FindDoor(config.door, run.door, run.fault)) &&
              check(PlanCommands(run.door, run.tail, run.commands, run.fault));
  bool conf = !config.conf.given() ||
              (check(FindConf(config.conf, run.conf, run.fault)) &&
               check(ReadConf(run.conf, config.conf, run.reader, run.settings, run.fault)));
  if (config.log.given() && door && conf)
    check(CheckLog(config.log, run.door.file, config.conf.given() ? &run.conf : nullptr, run.reader,
                   run.fault));
  if (text::OpenPickList(run.reader)) {
    std::uint16_t number = 0, entries = 0;
    text::LineVerdict verdict;
    while (text::NextListLine(run.reader, number, entries, verdict)) {
      if (verdict.kind == text::LineKind::kEntry) ++entries;
      check(!ListLineFault(verdict, number, run.fault));
    }
  }
  if (faults == 0) run::console::WriteLine("No faults found.");
  run::ExitProgram(faults == 0 ? 0 : 1);
}

}  // namespace

void ZdrboxMain(int argc, const char* const* argv) {
  ZdrboxRun& run = run::BeginRun<ZdrboxRun>();
  const LaunchConfig& config = run.config;
  switch (ChooseAction(argc, argv)) {
    case Action::kHelp:
      WriteUsage();
      run::ExitProgram(0);
    case Action::kVersion:
      WriteVersion();
      run::ExitProgram(0);
    case Action::kCheck:
      CheckBoard(run);
    case Action::kRun:
      break;
  }
  platform::CommandLine arguments(argc, argv);

  if (!LoadConfig(run.reader, run.config, run.fault)) Refuse(run.fault, run.log);
  if (!FindEmulator(config.emulator, run.emulator, run.search, run.fault))
    Refuse(run.fault, run.log);
  if (!CheckWindow(config, run.fault)) Refuse(run.fault, run.log);
  if (!ReadDoorTail(arguments, run.tail, run.fault)) Refuse(run.fault, run.log);
  if (!FindDoor(config.door, run.door, run.fault)) Refuse(run.fault, run.log);
  if (!PlanCommands(run.door, run.tail, run.commands, run.fault)) Refuse(run.fault, run.log);
  if (config.conf.given() && !FindConf(config.conf, run.conf, run.fault))
    Refuse(run.fault, run.log);
  if (config.log.given() &&
      !CheckLog(config.log, run.door.file, config.conf.given() ? &run.conf : nullptr, run.reader,
                run.fault))
    Refuse(run.fault, run.log);
  if (config.log.given() && !OpenOutput(config.log, run.output, run.fault))
    Refuse(run.fault, run.log);

  // From here on the run has files of its own, which every way out removes.
  if (int code = platform::MakeRunDirectory(run.directory); code != 0)
    Refuse(RunDirectoryFault(code), run.log);
  if (!WriteSettings(run.commands, config.conf.given() ? &run.conf : nullptr, config.conf,
                     run.directory, run.reader, run.settings, run.fault))
    Refuse(run.fault, run.log);
  int status = 0;
  int failure = RunDosbox(run, status);
  if (config.log.given()) {
    KeepEmulatorMessages(run.directory, run.config.log, run.output);
    CloseOutput(run.config.log, run.output);
  }
  platform::RemoveRunDirectory();

  if (failure != 0) {
    run.fault = UnableToExecute(config.emulator);
    run.fault.Append(" (").Append(platform::DescribeFailure(failure).text).Append(')');
    Refuse(run.fault, run.log);
  }
  // DOSBox ends with status 0 whatever the door did: the status is DOSBox's,
  // or 128 and the signal's number when one ended the run.
  run::ExitProgram(status);
}

}  // namespace zdrbox
