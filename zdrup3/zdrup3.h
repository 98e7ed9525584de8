// ZDRUP3: the whole run, from the command line to the exit status; it ends
// the program through run::ExitProgram and does not return.
#pragma once

namespace zdrup3 {

[[noreturn]] void Zdrup3Main(int argc, const char* const* argv);

}  // namespace zdrup3
