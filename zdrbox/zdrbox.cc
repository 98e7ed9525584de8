// zdrbox: starts the real DOS door under DOSBox, the board directory as C:,
// the door's directory as D:, with the door command line ZDRPICK gave it;
// with a caller, carries the caller's line to the door's COM port while
// DOSBox runs.
#include "zdrbox/zdrbox.h"

#include <string_view>

#include "platform/platform.h"
#include "run/console.h"
#include "run/run.h"
#include "run/runtime_failure.h"
#include "text/error_log.h"
#include "text/pick_list.h"
#include "zdrbox/config.h"
#include "zdrbox/door32.h"
#include "zdrbox/dos_words.h"
#include "zdrbox/dosbox.h"
#include "zdrbox/line.h"

namespace zdrbox {
namespace {

// A fault found before anything starts: on the console and in zdr.err, as
// ZDRPICK reports its own, and status 1.
[[noreturn]] void Refuse(const Message& fault, text::TextWriter& log) {
  run::console::WriteLine(fault);
  text::AppendErrorLog(fault, log);
  run::ExitProgram(1);
}

// The same for a fault the console cannot show, its standard output being
// closed: in zdr.err alone.
[[noreturn]] void RefuseInLog(const Message& fault, text::TextWriter& log) {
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
  bool line_up = false;  // a caller is on the line
  Door32 door32;
  Line line;
  LineCommands line_commands;
  LineReport report;
  Message fault;
  text::TextReader reader;  // zdrbox.cfg, CONF
  text::TextWriter log;     // zdr.err
};

// The caller's streams, as CALLER says. False, with the message, when they
// cannot be a line; `console_closed` when standard output cannot show it.
// A local caller in DOOR32.SYS is no line.
bool OpenCaller(ZdrboxRun& run, bool& console_closed) {
  const LaunchConfig& config = run.config;
  console_closed = false;
  if (config.source == CallerSource::kStandard) {
    if (platform::OpenStandardStreams(run.line.input, run.line.output) == 0) return true;
    bool output = run.line.output.kind == platform::StreamKind::kClosed;
    run.fault =
        LineFault(config.caller.line, output ? "CALLER=STDIO, but standard output is closed"
                                             : "CALLER=STDIO, but standard input is closed");
    console_closed = output;
    return false;
  }
  if (!LoadDoor32(run.reader, run.door32, run.fault)) return false;
  if (run.door32.local) return true;
  if (platform::OpenInheritedSocket(run.door32.socket, run.line.input) != 0) {
    run.fault = Door32Fault(2, "Not a connected socket: ");
    run.fault.AppendNumber(static_cast<long long>(run.door32.socket));
    return false;
  }
  run.line.output = run.line.input;
  return true;
}

// The line's listener, on the loopback interface of a network of zdrbox's
// own where the system allows one, and its DOS programs in the run's
// directory. False, with the message, when they cannot be written there.
bool PrepareLine(ZdrboxRun& run) {
  int isolated = platform::KeepOffTheNetwork();
  if (isolated != platform::kSharedNetwork) run::FailOnError(isolated, "isolate", "line");
  run::FailOnError(platform::ListenOnLoopback(run.line.listener), "listen", "line");
  return PlanLine(run.config.com_port, run.line.listener.port, run.directory, run.line_commands,
                  run.fault) &&
         WriteLinePrograms(run.directory, run.fault);
}

// Starts DOSBox in the run's directory with the generated file: 0, or the
// failure to start it.
int StartDosbox(ZdrboxRun& run) {
  const LaunchConfig& config = run.config;
  BuildArguments(run.arguments);
  platform::EmulatorStart start;
  start.program = run.emulator.text;
  start.search = run.search;
  start.arguments = run.arguments.list;
  start.directory = run.directory.text;
  start.output = config.log.given() ? &run.output : nullptr;
  start.window = config.window_allowed;
  start.line = run.line_up;
  return platform::StartEmulator(start);
}

// Carries the caller's line while DOSBox runs, the caller's terminal in
// raw mode meanwhile; the caller's streams stay the BBS's.
void CarryCaller(ZdrboxRun& run) {
  bool terminal = run.line.input.kind == platform::StreamKind::kTerminal;
  if (terminal) run::FailOnError(platform::BeginRawTerminal(run.line.input), "set", "terminal");
  CarryLine(run.line, run.config, run.log, run.report);
  if (terminal) platform::EndRawTerminal();
  if (run.line.output.handle != run.line.input.handle) platform::ReleaseStream(run.line.output);
  platform::ReleaseStream(run.line.input);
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
               check(ReadConf(run.conf, config.conf,
                              config.source != CallerSource::kNone ? config.com_port : 0,
                              run.reader, run.settings, run.fault)));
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
  ZdrboxRun& run = run::BeginRun<ZdrboxRun>(platform::IgnoredBreak::kStaysIgnored);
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
  if (config.source != CallerSource::kNone) {
    bool console_closed = false;
    if (!OpenCaller(run, console_closed)) {
      if (console_closed) RefuseInLog(run.fault, run.log);
      Refuse(run.fault, run.log);
    }
    run.line_up = run.line.input.kind != platform::StreamKind::kClosed;
  }
  if (config.log.given() && !OpenOutput(config.log, run.output, run.fault))
    Refuse(run.fault, run.log);

  // From here on the run has files of its own, which every way out removes.
  if (int code = platform::MakeRunDirectory(run.directory); code != 0)
    Refuse(RunDirectoryFault(code), run.log);
  if (run.line_up && !PrepareLine(run)) Refuse(run.fault, run.log);
  if (!WriteSettings(run.commands, config.conf.given() ? &run.conf : nullptr, config.conf,
                     run.line_commands, run.directory, run.reader, run.settings, run.fault))
    Refuse(run.fault, run.log);
  int failure = StartDosbox(run);
  if (failure == 0 && run.line_up) CarryCaller(run);
  int status = platform::FinishEmulator();
  if (failure == platform::kEndedBeforeStart) failure = 0;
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
  // A DOSBox that never came onto the line served nobody.
  if (run.report.fault) run::ExitProgram(1);
  // DOSBox ends with status 0 whatever the door did: the status is DOSBox's,
  // or 128 and the signal's number when one ended the run.
  run::ExitProgram(status);
}

}  // namespace zdrbox
