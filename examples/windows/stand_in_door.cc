// ZDR.EXE for the example board directory of the Windows package: a
// stand-in for the door that only shows the command line ZDRPICK started it
// with, so the example can be tried anywhere. On a live board ZDR.EXE is
// the door itself (32-bit Windows), or a Windows program that starts the
// DOS door under an emulator (64-bit Windows).
#include "platform/platform.h"
#include "run/console.h"
#include "run/runtime_failure.h"

int main(int argc, char** argv) {
  namespace console = run::console;
  platform::CommandLine command_line(argc, argv);  // what follows its own name
  console::WriteLine("ZDR.EXE (stand-in) started with the command line:");
  console::Write("  [ZDR.EXE");
  for (int c = command_line.Next(); c >= 0; c = command_line.Next())
    console::WriteChar(static_cast<char>(c));
  console::WriteLine("]");
  run::ExitProgram(0);
}
