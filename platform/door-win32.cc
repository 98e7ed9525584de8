// Starting the door on Windows: the program file itself, never a command
// shell or a search, with the door's command line after its name.
#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {
namespace {

// Shared with the control-event thread.
volatile LONG door_running = 0;

}  // namespace

bool win32::DoorRunning() {
  return door_running != 0;
}

bool RunProgram(const char* name, const unsigned char* command_line, std::size_t n) {
  Path program;
  LookUpName(name, program);
  wchar_t application[1024];
  if (MultiByteToWideChar(CP_UTF8, 0, program.text, -1, application, 1024) <= 0) return false;

  // Its command line: the formed name, then a blank and the line.
  constexpr std::size_t kMaxLine = 255;
  if (n > kMaxLine) n = kMaxLine;
  wchar_t line[64 + kMaxLine + 1];
  std::size_t length = 0;
  for (const char* p = name; *p != 0 && length < 64; ++p)
    line[length++] = win32::FromCodePage437(static_cast<unsigned char>(*p));
  if (n > 0) line[length++] = L' ';
  for (std::size_t i = 0; i < n; ++i) line[length++] = win32::FromCodePage437(command_line[i]);
  line[length] = 0;

  // The door gets the standard handles and the console as they are.
  STARTUPINFOW startup = win32::WithStandardHandles();

  InterlockedExchange(&door_running, 1);
  PROCESS_INFORMATION door = {};
  bool started = CreateProcessW(application, line, nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                nullptr, nullptr, &startup, &door) != 0;
  if (started) {
    // No door outlives this program: what it started ends with it.
    HANDLE job = win32::EndingJobFor(door.hProcess);
    ResumeThread(door.hThread);
    CloseHandle(door.hThread);
    WaitForSingleObject(door.hProcess, INFINITE);
    CloseHandle(door.hProcess);
    if (job != nullptr) CloseHandle(job);
  }
  InterlockedExchange(&door_running, 0);
  return started;
}

}  // namespace platform
