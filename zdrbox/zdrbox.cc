// zdrbox: starts the real DOS door under DOSBox, the board directory as C:,
// the door's directory as D:, with the door command line ZDRPICK gave it.
#include "zdrbox/zdrbox.h"

#include "platform/platform.h"
#include "run/console.h"
#include "run/run.h"
#include "run/runtime_failure.h"
#include "text/error_log.h"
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

}  // namespace

void ZdrboxMain(int argc, const char* const* argv) {
  ZdrboxRun& run = run::BeginRun<ZdrboxRun>();
  const LaunchConfig& config = run.config;
  platform::CommandLine arguments(argc, argv);

  if (!LoadConfig(run.reader, run.config, run.fault)) Refuse(run.fault, run.log);
  if (!FindEmulator(config.emulator, run.emulator, run.search, run.fault))
    Refuse(run.fault, run.log);
  if (!ReadDoorTail(arguments, run.tail, run.fault)) Refuse(run.fault, run.log);
  if (!FindDoor(config.door, run.door, run.fault)) Refuse(run.fault, run.log);
  if (!PlanCommands(run.door, run.tail, run.commands, run.fault)) Refuse(run.fault, run.log);
  if (config.conf.given() && !FindConf(config.conf, run.conf, run.fault))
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

  if (failure != 0) Refuse(UnableToExecute(config.emulator), run.log);
  // DOSBox ends with status 0 whatever the door did: the status is DOSBox's,
  // or 128 and the signal's number when one ended the run.
  run::ExitProgram(status);
}

}  // namespace zdrbox
