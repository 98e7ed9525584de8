#include "run/runtime_failure.h"

#include "chars/short_string.h"
#include "platform/platform.h"
#include "run/console.h"

namespace run {

void RuntimeFailure(int code, const char* operation, const char* name) {
  console::Flush();
  chars::ShortString<255> message("Runtime error ");
  // At least three digits: 005, 101, and a Windows code such as 1920 in full.
  if (code < 100) message.Append('0');
  if (code < 10) message.Append('0');
  message.AppendNumber(code);
  message.Append(" at ").Append(operation);
  if (name != nullptr && *name != 0) message.Append(" ").Append(name);
  message.Append(".").Append(platform::kLineEnd);
  // Standard output may be what failed; there is nobody left to tell.
  (void)platform::WriteStandardOutput(message.data(), message.size());
  platform::Exit(code);
}

void ExitProgram(int status) {
  console::Flush();
  platform::Exit(status);
}

}  // namespace run
