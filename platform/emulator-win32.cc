// Starting the emulator on Windows: a command line that every splitter
// reads back as the same arguments, its output to the log or NUL, and a job
// object that ends it with this program.
#include <cstring>

#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {

const char* const kDefaultEmulator = nullptr;

namespace {

constexpr std::size_t kLineCapacity = 32768;  // the most a command line holds

// The emulator while it runs, shared with the control-event thread.
HANDLE emulator_job = nullptr;
HANDLE emulator_process = nullptr;
volatile LONG emulator_running = 0;

// The argument, UTF-8, quoted as the command line needs it.
bool AppendArgument(const char* argument, wchar_t* line, std::size_t& length) {
  wchar_t wide[win32::kWideCapacity];
  if (!win32::Widen(argument, wide, win32::kWideCapacity)) return false;
  if (length > 0) {
    if (length + 1 >= kLineCapacity) return false;
    line[length++] = L' ';
  }
  return win32::AppendQuoted(wide, line, length, kLineCapacity);
}

// Where the emulator's standard output and error go: an append-only handle
// to the log, so that it adds to the end like every writer of the log, or
// NUL. Inheritable, for the emulator.
HANDLE OutputHandle(const File* output) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  if (output == nullptr)
    return CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       OPEN_EXISTING, 0, nullptr);
  HANDLE log = reinterpret_cast<HANDLE>(output->handle);
  HANDLE appending = ReOpenFile(log, FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (appending == INVALID_HANDLE_VALUE) {
    // Without a handle of its own, the emulator starts at the log's end.
    LARGE_INTEGER zero = {};
    SetFilePointerEx(log, zero, nullptr, FILE_END);
    if (!DuplicateHandle(GetCurrentProcess(), log, GetCurrentProcess(), &appending, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
      return INVALID_HANDLE_VALUE;
    return appending;
  }
  SetHandleInformation(appending, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return appending;
}

// A job that ends what it holds when its last handle closes: when this
// program ends, however it ends.
HANDLE EndingJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

bool win32::AppendQuoted(const wchar_t* argument, wchar_t* line, std::size_t& length,
                         std::size_t capacity) {
  std::size_t n = 0;
  bool quote = argument[0] == 0;
  for (; argument[n] != 0; ++n)
    if (argument[n] == L' ' || argument[n] == L'\t' || argument[n] == L'"') quote = true;
  if (!quote) {
    if (length + n >= capacity) return false;
    std::memcpy(line + length, argument, n * sizeof(wchar_t));
    length += n;
    line[length] = 0;
    return true;
  }
  // A backslash before the closing quotation mark would escape it: a
  // directory's trailing backslashes are dropped. One before an inner
  // quotation mark cannot be written so that every splitter agrees.
  while (n > 0 && argument[n - 1] == L'\\') --n;
  if (length + 2 * n + 2 >= capacity) return false;
  line[length++] = L'"';
  for (std::size_t i = 0; i < n; ++i) {
    if (argument[i] == L'"') {
      if (i > 0 && argument[i - 1] == L'\\') return false;
      line[length++] = L'\\';
    }
    line[length++] = argument[i];
  }
  line[length++] = L'"';
  line[length] = 0;
  return true;
}

bool win32::EndEmulator() {
  if (!emulator_running) return false;
  if (emulator_job != nullptr)
    TerminateJobObject(emulator_job, 255);
  else
    TerminateProcess(emulator_process, 255);
  return true;
}

bool EmulatorText(const Path& name, Path& text) {
  wchar_t wide[win32::kWideCapacity];
  if (!win32::Widen(name.text, wide, win32::kWideCapacity)) return false;
  UINT code_page = GetACP();
  if (code_page == CP_UTF8) return win32::Narrow(wide, text);
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide, -1, text.text,
                              static_cast<int>(Path::kCapacity), nullptr, &lost);
  return n > 0 && !lost;
}

HANDLE win32::EmulatorProcess() {
  return emulator_running ? emulator_process : nullptr;
}

int StartEmulator(const EmulatorStart& start) {
  static wchar_t application[win32::kWideCapacity];
  static wchar_t line[kLineCapacity];
  std::size_t length = 0;
  line[0] = 0;
  if (!win32::Widen(start.program, application, win32::kWideCapacity)) return ERROR_INVALID_NAME;
  if (!AppendArgument(start.program, line, length)) return ERROR_INVALID_NAME;
  for (const char* const* a = start.arguments; *a != nullptr; ++a)
    if (!AppendArgument(*a, line, length)) return ERROR_INVALID_PARAMETER;

  HANDLE output = OutputHandle(start.output);
  if (output == INVALID_HANDLE_VALUE) return win32::LastFailure();
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE nothing = nullptr;
  if (start.line) {
    // The caller's streams are the line's: the emulator holds none of them.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, 0, nullptr);
    startup.hStdInput = nothing;
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : standard) {
      HANDLE h = GetStdHandle(which);
      if (h != nullptr && h != INVALID_HANDLE_VALUE)
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    }
  }
  startup.hStdOutput = output;
  startup.hStdError = output;
  if (!start.window) {
    // Shown, as it must be, but minimized and without taking the focus.
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
  }

  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(application, line, nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                nullptr, nullptr, &startup, &process);
  DWORD error = GetLastError();
  CloseHandle(output);
  if (nothing != nullptr && nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!started) return win32::FailureCode(error);

  // In a job that ends it with this program; where the system puts no job
  // inside another, it is ended by hand at a break or a closed console.
  emulator_job = EndingJob();
  if (emulator_job != nullptr && !AssignProcessToJobObject(emulator_job, process.hProcess)) {
    CloseHandle(emulator_job);
    emulator_job = nullptr;
  }
  emulator_process = process.hProcess;
  InterlockedExchange(&emulator_running, 1);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);

  return 0;
}

int FinishEmulator() {
  if (emulator_process == nullptr) return 0;
  WaitForSingleObject(emulator_process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(emulator_process, &code);
  InterlockedExchange(&emulator_running, 0);
  CloseHandle(emulator_process);
  if (emulator_job != nullptr) CloseHandle(emulator_job);
  emulator_job = emulator_process = nullptr;
  return static_cast<int>(code);
}

void EndEmulator() {
  win32::EndEmulator();
}

int RunEmulator(const EmulatorStart& start, int& status) {
  int error = StartEmulator(start);
  if (error == 0) status = FinishEmulator();
  return error;
}

}  // namespace platform
