// Files on Windows: opened, written, flushed, named anew and removed through
// the system's wide calls, with the failure codes the programs report.
#include <cstring>

#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {
namespace {

HANDLE Handle(File file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

}  // namespace

FailureText DescribeFailure(int code) {
  if (code == kNotAFile) {
    FailureText text;
    std::memcpy(text.text, "not a regular file", sizeof "not a regular file");
    return text;
  }
  // The system's own error back from the code a runtime failure reports.
  DWORD error = static_cast<DWORD>(code);
  if (code == kDiskFull) error = ERROR_DISK_FULL;
  if (code >= 150 && code <= 150 + static_cast<int>(ERROR_GEN_FAILURE - ERROR_WRITE_PROTECT))
    error = ERROR_WRITE_PROTECT + static_cast<DWORD>(code - 150);
  wchar_t wide[160];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), wide, 160, nullptr);
  if (n == 0)
    n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, wide, 160, nullptr);
  FailureText text;
  std::size_t length = 0;
  // As code-page 437 text, like every text of the programs, without the
  // line end and the full stop the system puts after it.
  for (DWORD i = 0; i < n && length + 1 < sizeof text.text; ++i) {
    int c = win32::ToCodePage437(wide[i]);
    text.text[length++] = static_cast<char>(c >= 0 ? c : '?');
  }
  while (length > 0 && (text.text[length - 1] == '\r' || text.text[length - 1] == '\n' ||
                        text.text[length - 1] == ' ' || text.text[length - 1] == '.'))
    --length;
  if (length == 0) {
    const char digits[] = "0123456789";
    const char lead[] = "System error ";
    std::memcpy(text.text, lead, sizeof lead - 1);
    length = sizeof lead - 1;
    char reversed[12];
    std::size_t k = 0;
    for (DWORD v = error; k == 0 || v != 0; v /= 10) reversed[k++] = digits[v % 10];
    while (k > 0) text.text[length++] = reversed[--k];
  }
  text.text[length] = 0;
  return text;
}

bool IsMissing(int code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

int OpenForReading(const Path& name, File& file) {
  win32::WideName wide(name);
  // A directory cannot be opened this way: it fails as access denied.
  HANDLE h = CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::LastFailure();
  file.handle = reinterpret_cast<std::intptr_t>(h);
  return 0;
}

int OpenRegularForReading(const Path& name, File& file) {
  if (int code = OpenForReading(name, file); code != 0) return code;
  // A device (CON, a COM port) or a pipe is no file to read settings from.
  if (GetFileType(reinterpret_cast<HANDLE>(file.handle)) != FILE_TYPE_DISK) {
    CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    file.handle = -1;
    return kNotAFile;
  }
  return 0;
}

int CreateForWriting(const Path& name, File& file) {
  // Always a new file: emptying the one of that name would empty whatever
  // else it is (a hard link of the data file), and Windows would refuse a
  // hidden, system or read-only one (a read-only BASE.NEW left by an
  // interrupted run, a read-only earlier backup). The old one is removed
  // first, its read-only attribute lifted for that, where it may be.
  win32::WideName wide(name);
  DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return win32::FailureCode(ERROR_ACCESS_DENIED);
    if (int code = RemoveFile(name)) return code;
  }
  HANDLE h = CreateFileW(wide.text, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::LastFailure();
  file.handle = reinterpret_cast<std::intptr_t>(h);
  return 0;
}

int OpenForAppending(const Path& name, File& file) {
  win32::WideName wide(name);
  // Other board nodes may log at the same time: they share the file, and
  // every write goes to its end as it is then.
  HANDLE h =
      CreateFileW(wide.text, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::LastFailure();
  file.handle = reinterpret_cast<std::intptr_t>(h);
  return 0;
}

int ReadBytes(File file, void* bytes, std::size_t n, std::size_t* got) {
  win32::ShowBeforeWaiting();
  DWORD read = 0;
  if (!ReadFile(Handle(file), bytes, static_cast<DWORD>(n), &read, nullptr)) {
    DWORD error = GetLastError();
    if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) return win32::FailureCode(error);
    read = 0;
  }
  *got = read;
  return 0;
}

namespace win32 {

int WriteAll(HANDLE handle, const void* bytes, std::size_t n, bool at_end) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    DWORD piece = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
    DWORD written = 0;
    OVERLAPPED end = {};
    end.Offset = end.OffsetHigh = 0xFFFFFFFF;  // the end of the file
    if (!WriteFile(handle, p, piece, &written, at_end ? &end : nullptr)) return LastFailure();
    if (written == 0) return kDiskFull;
    p += written;
    n -= written;
  }
  return 0;
}

}  // namespace win32

int WriteBytes(File file, const void* bytes, std::size_t n) {
  return win32::WriteAll(Handle(file), bytes, n, true);
}

int FileSize(File file, std::uint64_t* size) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(Handle(file), &s)) return win32::LastFailure();
  *size = static_cast<std::uint64_t>(s.QuadPart);
  return 0;
}

int ReadAt(File file, std::uint64_t offset, void* bytes, std::size_t n, std::size_t* got) {
  win32::ShowBeforeWaiting();
  std::size_t total = 0;
  while (total < n) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset + total);
    at.OffsetHigh = static_cast<DWORD>((offset + total) >> 32);
    DWORD read = 0;
    if (!ReadFile(Handle(file), static_cast<char*>(bytes) + total, static_cast<DWORD>(n - total),
                  &read, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return win32::LastFailure();
    }
    if (read == 0) break;
    total += read;
  }
  *got = total;
  return 0;
}

int Truncate(File file, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(Handle(file), FileEndOfFileInfo, &end, sizeof end))
    return win32::LastFailure();
  return 0;
}

int SyncFile(File file) {
  win32::ShowBeforeWaiting();
  return FlushFileBuffers(Handle(file)) ? 0 : win32::LastFailure();
}

int CopyAttributes(File from, File to) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Handle(from), &info)) return win32::LastFailure();
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE;
  FILE_BASIC_INFO basic = {};  // times of zero are left as they are
  basic.FileAttributes = info.dwFileAttributes & kKept;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(Handle(to), FileBasicInfo, &basic, sizeof basic))
    return win32::LastFailure();
  return 0;
}

int LockFile(File file) {
  win32::ShowBeforeWaiting();  // another program may hold the file
  OVERLAPPED whole = {};
  if (LockFileEx(Handle(file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
    return 0;  // released when the file is closed
  switch (GetLastError()) {
    case ERROR_NOT_SUPPORTED:  // a share without locks: the program goes on without
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return 0;
    default:
      return win32::LastFailure();
  }
}

int CloseFile(File& file) {
  HANDLE h = Handle(file);
  file.handle = -1;
  return CloseHandle(h) ? 0 : win32::LastFailure();
}

namespace {

constexpr DWORD kMove = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// Windows removes or replaces no read-only file. Its attribute is lifted
// for the step through a handle to the file, and put back through the same
// handle, so that the file keeps it under whatever other name it still has
// (the backup name that is a second name of BASE.DAT). `step` is the move
// or the removal; it runs with the attribute lifted.
template <class Step>
int WithReadOnlyLifted(const wchar_t* name, Step step) {
  HANDLE target = CreateFileW(name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (target == INVALID_HANDLE_VALUE) return win32::FailureCode(ERROR_ACCESS_DENIED);
  FILE_BASIC_INFO basic;
  int code = 0;
  if (!GetFileInformationByHandleEx(target, FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
    code = win32::FailureCode(ERROR_ACCESS_DENIED);
  } else {
    FILE_BASIC_INFO writable = basic;
    writable.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
    if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(target, FileBasicInfo, &writable, sizeof writable)) {
      code = win32::LastFailure();
    } else {
      if (!step()) code = win32::LastFailure();
      SetFileInformationByHandle(target, FileBasicInfo, &basic, sizeof basic);
    }
  }
  CloseHandle(target);
  return code;
}

int ReplaceReadOnly(const wchar_t* from, const wchar_t* to) {
  return WithReadOnlyLifted(to, [&] { return MoveFileExW(from, to, kMove) != 0; });
}

}  // namespace

int RemoveFile(const Path& name) {
  win32::WideName wide(name);
  if (DeleteFileW(wide.text)) return 0;
  if (GetLastError() != ERROR_ACCESS_DENIED) return win32::LastFailure();
  // The handle that lifts the attribute shares deletion, so the name goes
  // when it is closed, after the attribute is back on.
  return WithReadOnlyLifted(wide.text, [&] { return DeleteFileW(wide.text) != 0; });
}

int RenameFile(const Path& from, const Path& to) {
  win32::WideName wide_from(from);
  win32::WideName wide_to(to);
  // Write-through: the move is on disk when the call returns.
  if (MoveFileExW(wide_from.text, wide_to.text, kMove)) return 0;
  if (GetLastError() == ERROR_ACCESS_DENIED) return ReplaceReadOnly(wide_from.text, wide_to.text);
  return win32::LastFailure();
}

int LinkFile(const Path& existing, const Path& link) {
  win32::WideName wide_existing(existing);
  win32::WideName wide_link(link);
  if (CreateHardLinkW(wide_link.text, wide_existing.text, nullptr)) return 0;
  switch (GetLastError()) {
    case ERROR_INVALID_FUNCTION:  // FAT
    case ERROR_NOT_SUPPORTED:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_TOO_MANY_LINKS:
      return kNoLinks;
    default:
      return win32::LastFailure();
  }
}

namespace {

bool IdentityOf(const Path& name, BY_HANDLE_FILE_INFORMATION& info) {
  win32::WideName wide(name);
  HANDLE h = CreateFileW(wide.text, FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return ok;
}

}  // namespace

bool IsSameFile(const Path& a, const Path& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return IdentityOf(a, ia) && IdentityOf(b, ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

int SyncDirectoryOf(const Path&) {
  return 0;  // every move was written through already
}

}  // namespace platform
