// ZDRUP3: the whole run, from the command line to the exit status; it ends
// the program through text::ExitProgram and does not return.
#pragma once

namespace converters::up3 {

[[noreturn]] void Zdrup3Main(int argc, const char* const* argv);

}  // namespace converters::up3
