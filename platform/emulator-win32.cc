// Starting the emulator on Windows: a command line that every splitter
// reads back as the same arguments, its output to the log or NUL, and a job
// object that ends it with this program.
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {

const char* const kDefaultEmulator = nullptr;

bool StartsThroughTheShell(const Path& program) {
  // Windows drops the dots and blanks at the end of a name.
  std::size_t n = std::strlen(program.text);
  while (n > 0 && (program.text[n - 1] == '.' || program.text[n - 1] == ' ')) --n;
  if (n < 4 || program.text[n - 4] != '.') return false;
  char extension[4] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    char c = program.text[n - 3 + i];
    extension[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return std::strcmp(extension, "BAT") == 0 || std::strcmp(extension, "CMD") == 0;
}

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

// The run's own directory, empty when there is none.
Path run_directory = {};
volatile LONG run_directory_removed = 0;

// Removes what is in the directory, subdirectories a few levels deep
// included, whatever the files' attributes.
constexpr std::size_t kEntryCapacity = 1024;  // a temporary directory's names are short

void RemoveEntries(const wchar_t* directory, int depth) {
  wchar_t pattern[kEntryCapacity];
  std::size_t n = std::wcslen(directory);
  if (n + 3 >= kEntryCapacity) return;
  std::memcpy(pattern, directory, n * sizeof(wchar_t));
  std::memcpy(pattern + n, L"\\*", 3 * sizeof(wchar_t));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const wchar_t* name = found.cFileName;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
    std::size_t length = std::wcslen(name);
    if (n + 1 + length >= kEntryCapacity) continue;
    wchar_t entry[kEntryCapacity];
    std::memcpy(entry, directory, n * sizeof(wchar_t));
    entry[n] = L'\\';
    std::memcpy(entry + n + 1, name, (length + 1) * sizeof(wchar_t));
    SetFileAttributesW(entry, FILE_ATTRIBUTE_NORMAL);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (depth > 0 && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        RemoveEntries(entry, depth - 1);
      RemoveDirectoryW(entry);
    } else {
      DeleteFileW(entry);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

HANDLE win32::EndingJobFor(HANDLE process) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !AssignProcessToJobObject(job, process)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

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

int FindProgram(const char* program, bool, Path& found) {
  wchar_t wide[win32::kWideCapacity];
  if (!win32::Widen(program, wide, win32::kWideCapacity)) return ERROR_INVALID_NAME;
  DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::LastFailure();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_ACCESS_DENIED;
  std::size_t n = std::strlen(program);
  if (n >= Path::kCapacity) return ERROR_FILENAME_EXCED_RANGE;
  std::memcpy(found.text, program, n + 1);
  return 0;
}

bool IsThisProgram(const Path& name) {
  wchar_t own[win32::kWideCapacity];
  DWORD n = GetModuleFileNameW(nullptr, own, win32::kWideCapacity);
  Path self;
  return n > 0 && n < win32::kWideCapacity && win32::Narrow(own, self) && IsSameFile(name, self);
}

bool HasDisplay() {
  return true;
}

int MakeRunDirectory(Path& directory) {
  wchar_t name[win32::kWideCapacity];
  DWORD n = GetTempPathW(MAX_PATH + 1, name);  // ends with a backslash
  if (n == 0) return win32::LastFailure();
  if (n > MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  // CreateDirectoryW makes only a directory that is not there: a name some
  // other run holds is passed over for the next.
  const unsigned long long seed =
      (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ GetTickCount64();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::size_t length = n;
    for (const wchar_t* p = L"zdrbox-"; *p != 0; ++p) name[length++] = *p;
    unsigned long long value = seed + attempt * 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 16; ++i) name[length++] = L"0123456789abcdef"[(value >> (60 - 4 * i)) & 15];
    name[length] = 0;
    if (CreateDirectoryW(name, nullptr)) {
      if (!win32::Narrow(name, run_directory)) {
        RemoveDirectoryW(name);
        run_directory.text[0] = 0;
        return ERROR_FILENAME_EXCED_RANGE;
      }
      directory = run_directory;
      return 0;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return win32::LastFailure();
  }
  return ERROR_ALREADY_EXISTS;
}

void RemoveRunDirectory() {
  // Once, whichever thread comes first: the program's end or the closing
  // console's.
  if (InterlockedExchange(&run_directory_removed, 1) != 0 || run_directory.text[0] == 0) return;
  win32::WideName wide(run_directory);
  RemoveEntries(wide.text, 4);
  RemoveDirectoryW(wide.text);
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

  static wchar_t directory[win32::kWideCapacity];
  if (start.directory != nullptr &&
      !win32::Widen(start.directory, directory, win32::kWideCapacity)) {
    CloseHandle(output);
    if (nothing != nullptr && nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    return ERROR_INVALID_NAME;
  }

  PROCESS_INFORMATION process = {};
  BOOL started =
      CreateProcessW(application, line, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                     start.directory != nullptr ? directory : nullptr, &startup, &process);
  DWORD error = GetLastError();
  CloseHandle(output);
  if (nothing != nullptr && nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!started) return win32::FailureCode(error);

  // In a job that ends it with this program; where the system puts no job
  // inside another, it is ended by hand at a break or a closed console.
  emulator_job = win32::EndingJobFor(process.hProcess);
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
