// The one seam between the programs and the operating system.
//
// Everything the programs need from the system goes through these few calls:
// the clock, the date, files and their names, starting the door, the console
// key and the break key. The POSIX half lives in the *-posix.cc files; a
// Windows half sits beside it in *-win32.cc files behind the same header.
//
// Calls that can fail return 0 or the failure code the programs report
// (the system's error number, 101 for a write the disk cannot take in full).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// ---- Clock and date -------------------------------------------------------

struct TimeOfDay {
  int hour;        // 0..23
  int minute;      // 0..59
  int second;      // 0..59
  int hundredths;  // 0..99
};
TimeOfDay LocalTimeOfDay();

struct Date {
  int day;    // 1..31
  int month;  // 1..12
  int year;
};
Date LocalDate();

// ---- Console and process --------------------------------------------------

// The system's own console line end.
extern const char kLineEnd[];

int WriteStandardOutput(const void* bytes, std::size_t n);

[[noreturn]] void Exit(int status);

// Ends the program at once with status 255 on a break (Ctrl-C), without
// any further output, and has a file-size limit fail the write instead of
// ending the program. Called first thing by every program.
void InstallBreakHandling();

// ---- File names -----------------------------------------------------------

// A name as the system knows it, NUL-terminated.
struct Path {
  static constexpr std::size_t kCapacity = 4096;
  char text[kCapacity];
};

// Finds the entry a formed name stands for, one component at a time: the
// entry of exactly that name; otherwise one equal to it in upper case (the
// first in byte order); otherwise the name as formed, for a file that is
// about to be created. A name too long for a Path comes back as formed, cut.
void LookUpName(const char* formed, Path& actual);

// ---- Files ----------------------------------------------------------------

struct File {
  std::intptr_t handle = -1;
};

// A directory counts as a file that cannot be opened for reading.
int OpenForReading(const Path& name, File& file);
// Creates the file, or empties the one that is there.
int CreateForWriting(const Path& name, File& file);
// Opens for writing at the end; a file that is not there is created empty.
int OpenForAppending(const Path& name, File& file);

// Reads up to n bytes; *got is 0 only at the end of the file.
int ReadBytes(File file, void* bytes, std::size_t n, std::size_t* got);
// Writes all n bytes at the file's current end, or fails.
int WriteBytes(File file, const void* bytes, std::size_t n);
int FileSize(File file, std::uint64_t* size);
int ReadAt(File file, std::uint64_t offset, void* bytes, std::size_t n, std::size_t* got);
int Truncate(File file, std::uint64_t size);
// Puts what was written on stable storage.
int SyncFile(File file);
// Gives `to` the permissions of `from`, and its owner and group where the
// system allows it (failing to set those is no error).
int CopyAttributes(File from, File to);
int CloseFile(File& file);

int DeleteFile(const Path& name);
// Gives `from` the name `to`, replacing any file of that name.
int RenameFile(const Path& from, const Path& to);
// Puts the directory entries of the directory holding `name` on stable storage.
int SyncDirectoryOf(const Path& name);

// ---- The door -------------------------------------------------------------

// Starts the program file directly (no shell, no search) with the given
// argument words, a null pointer ending them, and waits until it ends.
// Breaks go to the program while it runs. Returns false when the program
// could not be started at all.
bool RunProgram(const Path& program, const char* const* words);

// ---- The confirmation key -------------------------------------------------

// Starts reading single keys from the console keyboard without echo and
// without Enter. Returns false when there is no console keyboard.
// While key input is on, a break ends the program the Ctrl-Break way:
// typed-ahead keys are dropped, "^C" and a line end go to the screen (not
// to standard output), and the status is 255.
bool BeginKeyInput();
// The next key, 0..255, or -1 when the keyboard delivers no more input.
int ReadKey();
// Puts the keyboard back as it was.
void EndKeyInput();

}  // namespace platform
