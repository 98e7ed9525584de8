// zdrbox: installed as the board directory's ZDR.EXE, it starts the real
// DOS door under DOSBox with the command line ZDRPICK gave it.
#pragma once

namespace zdrbox {

// The whole run, from the configuration to the exit status: DOSBox's, or 1
// when zdrbox refuses to start it. It ends the program and does not return.
[[noreturn]] void ZdrboxMain(int argc, const char* const* argv);

}  // namespace zdrbox
