// ZDRPICK: draws one command data file from `zdrpick.lst` by weight and
// starts the door ZDR.EXE with it.
#pragma once

namespace zdrpick {

// The whole run, from the command line to the exit status; it ends the
// program through run::ExitProgram and does not return.
[[noreturn]] void ZdrpickMain(int argc, const char* const* argv);

}  // namespace zdrpick
