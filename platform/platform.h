// The one seam between the programs and the operating system.
//
// Everything the programs need from the system goes through these few calls:
// the clock, the date, files and their names, starting the door, the console
// key and the break key. Each section below has a file of its own in each
// half: the POSIX half in the *-posix.cc files, the Windows half in the
// *-win32.cc files (clock-, command_line-, console-, names-, files-, door-,
// emulator-, keyboard-), behind the same header.
//
// Calls that can fail return 0 or the failure code the programs report
// (the system's error number, kDiskFull for a write the disk cannot take in
// full).
//
// Each system's half is a library of its own, platform_system, chosen by
// each program; a test program can link a fake half in its place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The failure code of a write the disk cannot take in full (a full disk or
// volume, a quota, a file-size limit, a short write), whatever the system
// called it.
inline constexpr int kDiskFull = 101;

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

// Milliseconds since some fixed moment, never going back, for spacing out
// work in time (it is not the time of day).
std::uint64_t MonotonicMilliseconds();

// ---- The command line -----------------------------------------------------

// The program's command line after its own name, as code-page 437 text read
// a byte at a time: on POSIX the arguments joined with single blanks; on
// Windows the raw command line with the program's name skipped by the
// system's rule, quotes being ordinary characters as under DOS.
class CommandLine {
 public:
  CommandLine(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}
  // The next byte, or -1 at the end.
  int Next();

 private:
  int argc_;
  const char* const* argv_;
  int index_ = 1;           // the argument being read (POSIX)
  std::size_t offset_ = 0;  // the next byte in it; the next character (Windows)
  bool started_ = false;
};

// ---- Standard output, exit and breaks -------------------------------------

// The system's own console line end.
extern const char kLineEnd[];

// Writes all n bytes to standard output, or fails; kDiskFull when it
// takes fewer. Bytes pass unchanged, except to a Windows console.
[[nodiscard]] int WriteStandardOutput(const void* bytes, std::size_t n);

// Whether standard output is a terminal (a console on Windows), where text
// is to show at once, rather than a file or a pipe.
[[nodiscard]] bool StandardOutputIsTerminal();

// Ends the program with the status, once the terminal's settings are put
// back and the run's directory (MakeRunDirectory) is removed.
[[noreturn]] void Exit(int status);

// What a program does with a break (SIGINT) it was started to ignore, on
// POSIX (by `trap '' INT`, or by a shell or a BBS for a program it runs in
// the background): ZDRPICK and the converters take it as the break all the
// same, as the system's break ends them whenever it comes; zdrbox keeps it
// ignored, and so does the emulator it starts. ZDRPICK hands its door the
// break as it was started with it.
enum class IgnoredBreak { kTakenAsABreak, kStaysIgnored };

// Ends the program at once with status 255 on a break (Ctrl-C), without
// any further output of its own, and has a file-size limit fail the write
// instead of ending the program. Called first thing by every program.
void InstallBreakHandling(IgnoredBreak ignored);

// Console text the program holds and has not written yet: the first *size
// bytes from `bytes` on. A break writes them to standard output before it
// ends the program, so that what a break leaves there does not depend on
// whether standard output is a terminal, a file or a pipe.
void NoteUnwrittenOutput(const unsigned char* bytes, const volatile std::size_t* size);

// The routine that shows the console text held for a terminal (null: none,
// as to a file or a pipe). The seam calls it, while text is held, before it
// may wait on something outside the program: a read that cannot be served
// at once (from a pipe or a terminal with nothing to read yet, data the
// disk must fetch, a file system that cannot tell, such as a share), a
// sync, a lock. So a person sees every dot so far while the run waits.
void NoteBeforeWaiting(void (*show)());

// ---- File names -----------------------------------------------------------

// Whether absolute names begin with a slash, as on POSIX, so that an
// argument that begins with one may be a path rather than an option.
extern const bool kSlashBeginsAbsoluteNames;

// A name as the system knows it, NUL-terminated.
struct Path {
  static constexpr std::size_t kCapacity = 4096;
  char text[kCapacity];
};

// Finds the entry a formed name stands for, one component at a time: the
// entry of exactly that name; otherwise one equal to it in upper case (the
// first in byte order); otherwise the name as formed, for a file that is
// about to be created. A name too long for a Path comes back as formed, cut.
// An existing entry comes back spelt as the directory stores it, on a
// volume that finds names in any letter case too (chars/name_match.h).
void LookUpName(const char* formed, Path& actual);

// The character that joins a directory and a name in an absolute name:
// '/' on POSIX, '\\' on Windows.
extern const char kDirectorySeparator;

// The name as seen from the root of the file system, not from the current
// directory: on POSIX the current directory, a slash and the name, unless
// the name begins with a slash; on Windows as the system completes it. The
// name "." is the current directory itself. Fails as the system's call of
// the current directory fails.
[[nodiscard]] int AbsoluteName(const Path& name, Path& absolute);

// ---- Files ----------------------------------------------------------------
//
// Every call that can fail returns 0 or the code of its failure, as the
// programs report it; a code is never to be dropped. A File is open from a
// call that opened it successfully until CloseFile.

struct File {
  std::intptr_t handle = -1;
};

// What the system says of a failure code, for a message that gives the
// cause: "No space left on device" for kDiskFull, "Permission denied".
struct FailureText {
  char text[160];
};
FailureText DescribeFailure(int code);
// Whether the failure code says that the file or a directory on its way
// is not there.
[[nodiscard]] bool IsMissing(int code);

// The failure code of a name that stands for no regular file: a FIFO, a
// device, a socket (a directory has its own code).
inline constexpr int kNotAFile = -2;

// Opens an existing file. A missing file, a directory or any other name
// that is no readable file: its failure code, and the file stays closed.
[[nodiscard]] int OpenForReading(const Path& name, File& file);
// The same for a regular file only: a FIFO, a device or a socket is
// kNotAFile, found without waiting for a writer (for settings files, which
// must never hold a run up).
[[nodiscard]] int OpenRegularForReading(const Path& name, File& file);
// Creates a new file of that name, writable by its owner. What the name
// stood for before (a leftover, an earlier backup whatever its mode or
// attributes, a second name of another file, a symbolic link) is removed
// first, never written through, where the directory lets it be removed. A
// directory of that name, a missing directory on the way: the failure code.
[[nodiscard]] int CreateForWriting(const Path& name, File& file);
// Opens for writing at the end, creating an empty file when there is none;
// an existing file keeps every byte. A directory: the failure code.
[[nodiscard]] int OpenForAppending(const Path& name, File& file);

// Reads up to n bytes at the file's position; *got is 0 only at its end.
[[nodiscard]] int ReadBytes(File file, void* bytes, std::size_t n, std::size_t* got);
// Writes all n bytes at the file's end as it is at that moment (whoever
// else writes to it), or fails; kDiskFull when the disk cannot take them all.
[[nodiscard]] int WriteBytes(File file, const void* bytes, std::size_t n);
[[nodiscard]] int FileSize(File file, std::uint64_t* size);
// Reads up to n bytes from the offset on; fewer only at the file's end.
[[nodiscard]] int ReadAt(File file, std::uint64_t offset, void* bytes, std::size_t n,
                         std::size_t* got);
// Cuts the file to `size` bytes.
[[nodiscard]] int Truncate(File file, std::uint64_t size);
// Puts what was written on stable storage: a power cut no longer loses it.
[[nodiscard]] int SyncFile(File file);
// Gives `to` the permissions of `from` (and its owner and group where the
// system allows it, which is no error where it does not) on POSIX, its
// attributes on Windows. A volume that keeps no modes is no error either,
// nor one that refuses a change to the bits `to` has already.
[[nodiscard]] int CopyAttributes(File from, File to);
// Waits until no other program holds the file, and holds it until it is
// closed: for a check and a change that other programs must not come
// between. Where the file system has no locks, it holds nothing and
// returns 0.
[[nodiscard]] int LockFile(File file);
// Closes the file, which is closed afterwards whatever the result.
[[nodiscard]] int CloseFile(File& file);

// Removes the name, whatever the file's mode or attributes (a read-only
// file keeps them under any other name it has). A missing file, a
// directory: the failure code.
[[nodiscard]] int RemoveFile(const Path& name);
// Gives `from` the name `to` in one step, replacing any file of that name:
// `to` names the one file or the other at every moment, never none.
// A missing `from`: the failure code.
[[nodiscard]] int RenameFile(const Path& from, const Path& to);
// What LinkFile gives where the file system keeps no second names for a
// file (FAT, exFAT, some network shares and FUSE mounts): the link was
// refused as not permitted, not implemented, not supported, across
// devices, or one too many.
inline constexpr int kNoLinks = -1;
// Gives the file `existing` the second name `link`, which must not exist.
// A missing file: its failure code; an existing `link`: its failure code.
[[nodiscard]] int LinkFile(const Path& existing, const Path& link);
// Whether the two names are names of one and the same file (hard links);
// false when either is missing or cannot be looked at.
[[nodiscard]] bool IsSameFile(const Path& a, const Path& b);
// Puts the directory entries of the directory holding `name` on stable
// storage: the names made, moved and removed there survive a power cut.
[[nodiscard]] int SyncDirectoryOf(const Path& name);

// ---- The door -------------------------------------------------------------

// Starts the program file of the formed name (found as LookUpName finds
// it) directly, without a shell and without a search, with a command line
// of at most 255 bytes, and waits until it ends. On POSIX the program gets
// the words of the line as its arguments; on Windows its command line is
// the formed name, a blank and the line (the name alone for an empty line).
// Breaks go to the program while it runs. On POSIX SIGTERM and SIGHUP that
// reach this program while it runs (a BBS ending its child) are passed on
// to it, and once it has ended this program ends by that signal; on Windows
// it runs in a job object that ends it when this program ends. Returns
// false when the program could not be started at all.
[[nodiscard]] bool RunProgram(const char* name, const unsigned char* command_line, std::size_t n);

// ---- The emulator (zdrbox) ------------------------------------------------
//
// zdrbox starts a DOS door under an emulator (DOSBox) with an explicit list
// of arguments, keeps the emulator's own output off the caller's console,
// and makes sure the emulator ends when zdrbox ends, however it ends.

// The emulator zdrbox starts when its configuration names none: "dosbox",
// looked up on PATH, on POSIX; none on Windows, where it must be named.
extern const char* const kDefaultEmulator;

// Whether the system would start this program file through its command
// interpreter: on Windows a .BAT or .CMD file, which CreateProcessW hands to
// CMD.EXE, whose own splitting and %...% expansion change the arguments
// (a directory named R&D, say); never on POSIX.
[[nodiscard]] bool StartsThroughTheShell(const Path& program);

// A name as the emulator is to read it inside a file (its configuration):
// the name's own bytes on POSIX; on Windows the name in the system's ANSI
// code page, which DOSBox's file calls take. False when that code page has
// no character for one of the name's characters.
[[nodiscard]] bool EmulatorText(const Path& name, Path& text);

// The emulator's program file: a name with a directory as it is; with
// `search`, a name without one looked up on PATH (POSIX). 0, or the
// failure code when there is no such file or it may not be run.
[[nodiscard]] int FindProgram(const char* program, bool search, Path& found);

// Whether the file of that name is this program itself (reached by any
// name, any link).
[[nodiscard]] bool IsThisProgram(const Path& name);

// Whether an emulator may open a window here: on POSIX a display is named
// (DISPLAY or WAYLAND_DISPLAY) and, for a local X display, answers on its
// socket; on Windows there is always a desktop.
[[nodiscard]] bool HasDisplay();

// Makes a directory for this run's own files (the emulator's settings): a
// new one, under a name that no other run can take whatever its process
// number or host, where only this run's user may write. POSIX: under
// $TMPDIR (when it is an absolute name) or /tmp, mode 0700, made by
// mkdtemp; Windows: under the user's temporary directory. Local to this
// machine, never the board directory, which may be shared by several
// hosts. `directory` is its absolute name.
// From then on the directory is removed, with what is in it, on every way
// the program ends that it can see (Exit, so a refusal or a runtime failure
// too), and on POSIX the signals that end a program (hang-up, termination,
// interrupt, quit) are held back until RunEmulator passes them on to the
// emulator, so that none ends the program before it has removed it.
// Returns 0 or the failure code.
[[nodiscard]] int MakeRunDirectory(Path& directory);
// Removes the run's directory and what is in it, if there is one.
void RemoveRunDirectory();

struct EmulatorStart {
  const char* program = nullptr;  // the program file (a Path's text)
  bool search = false;            // look `program` up on PATH (POSIX)
  // The arguments after the program's name, up to a null pointer: Path
  // texts or plain ASCII words.
  const char* const* arguments = nullptr;
  // Its current directory (a Path's text); null: this program's.
  const char* directory = nullptr;
  // Receives its standard output and standard error; null: the null device.
  const File* output = nullptr;
  // May open its window. Otherwise, on POSIX, it gets SDL's dummy video and
  // sound drivers; on Windows its window starts minimized and inactive. On
  // POSIX a window is on the display named (SDL's x11 driver, where no
  // SDL_VIDEODRIVER is set), so that a display it cannot reach ends the
  // emulator at once rather than having it draw in the terminal.
  bool window = false;
  // It serves a caller's line that this program carries: its standard
  // input is the null device, it holds none of this program's streams, and
  // on POSIX a SIGHUP while it runs is the caller hanging up, which
  // WaitForLine reports, rather than passed on.
  bool line = false;
};

// Starts the emulator directly, never through a shell, and waits until it
// ends; `status` is then its exit status, or 128 plus the signal's number
// when a signal ended it or was passed on to it (POSIX). The emulator
// inherits the environment (on POSIX without an empty HOME, under which
// DOSBox would write at the root of the file system) and standard input.
//   POSIX: it runs in a process group of its own, so that what it does to
//   its group's priority touches nothing else. SIGHUP, SIGTERM, SIGINT and
//   SIGQUIT that reach this program while it runs, or were held back
//   before, are passed on to that group (those this program was started
//   to ignore stay ignored, by the emulator too; one held back before the
//   start means it is not started at all); if it is not gone a few seconds
//   after one, it is killed. On Linux the system kills it when this program
//   ends, even by SIGKILL (a parent-death signal). Its exit status comes
//   back even when this program was started with SIGCHLD ignored.
//   Windows: its command line is the program's name and the arguments,
//   each quoted as a whole where it holds a blank (an inner quotation mark
//   as \", no backslash right before a quotation mark), which
//   CommandLineToArgvW and simpler splitters read back alike. It runs in a
//   job object: when this program ends, or its console is closed, or a
//   Ctrl-C or Ctrl-Break comes, the emulator is ended too.
// Returns 0, or the failure code when it could not be started at all.
[[nodiscard]] int RunEmulator(const EmulatorStart& start, int& status);

// RunEmulator in three steps, for a program that does more while the
// emulator runs: StartEmulator returns once it runs: 0, kEndedBeforeStart
// when a signal held back before the start ends the run instead, or the
// failure code; FinishEmulator waits until it has ended and gives its
// status as RunEmulator does (after any result of StartEmulator, which it
// cleans up after); EndEmulator ends it at once (its process group, its
// job), if it runs.
inline constexpr int kEndedBeforeStart = -4;
[[nodiscard]] int StartEmulator(const EmulatorStart& start);
int FinishEmulator();
void EndEmulator();

// ---- Byte streams (zdrbox's caller line) --------------------------------
//
// zdrbox carries the caller's bytes between the caller, on its standard
// input and output or on a socket a BBS hands it, and the emulator's modem,
// which dials a socket zdrbox listens on. None of these calls waits: the
// waiting is WaitForLine's.

enum class StreamKind : unsigned char { kClosed, kSocket, kPipe, kTerminal };

// One end of a byte stream: a socket, a pipe (or a file, or a device other
// than a terminal), a terminal.
struct Stream {
  std::intptr_t handle = -1;
  std::intptr_t event = 0;  // Windows: what a wait for the stream waits on
  StreamKind kind = StreamKind::kClosed;
};

// What a read gives at the end of the stream, and a write once the other
// end is gone (a closed pipe, a reset connection).
inline constexpr int kStreamEnded = -2;

// Standard input and output as the caller's line. Fails with the failure
// code when either is closed, or is a directory; that one's kind is then
// kClosed. On POSIX a broken pipe
// is from now on a failed write rather than a signal.
[[nodiscard]] int OpenStandardStreams(Stream& input, Stream& output);
// The socket a BBS handed this program by its number (a descriptor on
// POSIX, a SOCKET handle on Windows), kept from the programs this one
// starts. Fails with the failure code when the number is no connected
// stream socket.
[[nodiscard]] int OpenInheritedSocket(std::uint64_t number, Stream& socket);
// Reads up to n bytes that have come, without waiting: 0 with *got 0 when
// none have; kStreamEnded at the stream's end; or the failure code.
[[nodiscard]] int ReadStream(const Stream& stream, void* bytes, std::size_t n, std::size_t* got);
// Writes up to n bytes, as many as the stream takes without waiting (on a
// pipe or terminal, once WaitForLine found it writable, at most a pipe's
// atomic write): 0 with *put; kStreamEnded once the other end is gone; or
// the failure code.
[[nodiscard]] int WriteStream(const Stream& stream, const void* bytes, std::size_t n,
                              std::size_t* put);
// Closes a connection AcceptConnection gave.
void CloseStream(Stream& stream);
// Lets go of a caller's stream, which stays open for the BBS: on Windows a
// socket is blocking again, as a BBS hands it.
void ReleaseStream(Stream& stream);

// ---- The loopback line (zdrbox) -------------------------------------------

// A socket listening on the loopback interface (127.0.0.1) alone, on a
// port the system chose, kept from the programs this one starts.
struct Listener {
  std::intptr_t handle = -1;
  std::intptr_t event = 0;  // Windows: what a wait for a connection waits on
  std::uint16_t port = 0;
};
[[nodiscard]] int ListenOnLoopback(Listener& listener);
// Takes the next connection made to the listener, if one has come: 0 with
// a closed stream when none has.
[[nodiscard]] int AcceptConnection(const Listener& listener, Stream& connection);
void CloseListener(Listener& listener);
// Whether the other end of a connection the listener accepted is a socket
// of the emulator StartEmulator started: on Linux a socket among the
// emulator process's descriptors, on Windows a connection the system's
// table of connections gives to the emulator's process.
[[nodiscard]] bool IsEmulatorsConnection(const Stream& connection, const Listener& listener);

// What KeepOffTheNetwork gives where the system does not allow a network of
// the program's own: nothing has changed, and the emulator shares the
// system's network.
inline constexpr int kSharedNetwork = -3;
// Puts this program, and what it starts from now on, in a network of its
// own that holds nothing but a loopback interface (a network namespace, on
// Linux, in a user namespace of its own unless run as root: the same user
// and groups inside), so that the emulator can reach nothing but this
// program's listener, and nothing outside can reach that. 0 when it did;
// kSharedNetwork where the system does not allow it (always on Windows);
// the failure code when the system allowed it and then failed halfway.
[[nodiscard]] int KeepOffTheNetwork();

// ---- The wait (zdrbox's caller line) -------------------------------------

// A stream WaitForLine watches, and what it found.
struct StreamWatch {
  const Stream* stream = nullptr;
  bool read = false;   // to wake when it has bytes to read, or has ended
  bool write = false;  // to wake when it takes bytes
  // Found:
  bool readable = false;
  bool writable = false;
  bool gone = false;  // its other end has gone (a write end's reader)
};

// What WaitForLine found besides the streams.
struct LineEvents {
  bool connection = false;      // a connection waits at the listener
  bool emulator_ended = false;  // EmulatorEnded can tell its status
  bool hang_up = false;         // POSIX: SIGHUP came (the caller's terminal hung up)
};

// Sleeps until a watched stream can be read or written as asked or has
// gone, a connection waits at the listener (when one is given), the
// emulator StartEmulator started has ended, a hang-up came, or
// `milliseconds` have passed. Returns 0, or the failure code.
[[nodiscard]] int WaitForLine(StreamWatch* watches, std::size_t n, const Listener* listener,
                              std::uint32_t milliseconds, LineEvents& events);

// ---- The terminal's raw mode (zdrbox's caller line) -----------------------

// Puts the terminal the caller is on (a stream of the kind kTerminal) in
// raw mode: every byte passes as it comes, both ways, none is echoed and
// none is a signal or stops the output (Ctrl-C, Ctrl-S and Ctrl-Q are the
// caller's bytes for the door). Its settings come back with EndRawTerminal
// and on every way out of the program that can be caught: an exit, a
// runtime failure, a break, a signal that ends it.
[[nodiscard]] int BeginRawTerminal(const Stream& terminal);
void EndRawTerminal();

// ---- The confirmation key -------------------------------------------------

// Starts reading single keys from the console keyboard without echo and
// without Enter. Returns false when there is no console keyboard.
// While key input is on, a break ends the program the Ctrl-Break way:
// typed-ahead keys are dropped, "^C" and a line end go to the screen (not
// to standard output), and the status is 255.
[[nodiscard]] bool BeginKeyInput();
// The next key, 0..255, or -1 when the keyboard delivers no more input.
[[nodiscard]] int ReadKey();
// Puts the keyboard back as it was.
void EndKeyInput();

}  // namespace platform
