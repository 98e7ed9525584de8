// Where a program's run begins.
//
// A run's whole state is one plain struct, made fresh here at the start of
// every run and passed down by reference from the main routine: a program
// run twice in one process (as the tests run them) never sees what the
// first run left. The state lives outside the stack, since its file
// buffers are large, and is never destroyed: the run ends by exiting.
#pragma once

#include <new>
#include <type_traits>

#include "platform/platform.h"
#include "run/console.h"

namespace run {

// Static, so that each program's storage has internal linkage: zero state
// then costs the program file nothing. A template's static of external
// linkage is data the linker may merge across files, and mingw keeps such
// data, zeroes included, in the file (140 KB of ZDRUP3.EXE).
template <typename State>
static State& BeginRun(
    platform::IgnoredBreak ignored_break = platform::IgnoredBreak::kTakenAsABreak) {
  static_assert(std::is_trivially_destructible_v<State>,
                "a run's state is plain data: the run ends by exiting, not by destroying it");
  platform::InstallBreakHandling(ignored_break);
  console::Begin();
  alignas(State) static unsigned char storage[sizeof(State)];
  // Default-initialised: the buffers need no zeroes, only the small fields
  // their initialisers set.
  return *::new (static_cast<void*>(storage)) State;
}

}  // namespace run
