// The one way an unexpected failure ends a program.
#pragma once

namespace run {

// Writes "Runtime error NNN at OPERATION NAME." and exits with status NNN.
// Nothing is cleaned up: what is on disk stays as it is at this moment.
[[noreturn]] void RuntimeFailure(int code, const char* operation, const char* name);

// The result of a call of the seam: 0 goes on, any other code is the
// runtime failure at that operation and name.
inline void FailOnError(int code, const char* operation, const char* name) {
  if (code != 0) RuntimeFailure(code, operation, name);
}

// Flushes the console and exits with the status.
[[noreturn]] void ExitProgram(int status);

}  // namespace run
