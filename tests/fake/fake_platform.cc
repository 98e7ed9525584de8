/*
 * Runs a program's main routine inside the test's own process and answers its platform calls from
 * one System held in memory. A test calls Reset, sets up the disk, keys or fault, and calls Run,
 * which enters the program and regains control by longjmp when Exit, a break key or a crash fault
 * calls JumpBack. Calls that can fail go through Intercept first, which records them in
 * System::calls and decides whether the one scripted fault strikes; if not, the call is answered
 * from the disk, console, door or emulator. The state is global, so one run goes at a time.
 */
#include "tests/fake/fake_platform.h"

#include <errno.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/name_lookup.h"

namespace fake {
namespace {

// A run's way back to Run(): platform::Exit and a crash jump here. Nothing
// between here and there may need a destructor run: the programs keep to
// plain data, and the fake's own calls hold no objects when they jump.
std::jmp_buf* way_back = nullptr;
int exit_status = -1;
bool crashed = false;

// The console text held for a terminal, and what shows it before a call
// that may wait (platform::NoteBeforeWaiting).
const volatile std::size_t* unwritten_size = nullptr;
void (*show_before_waiting)() = nullptr;

// Called before the waiting calls are counted, so that whatever calls the program's function makes
// are recorded ahead of them and the held size in their Call is the one left afterwards. Without a
// registered function, or with nothing held, it does nothing.
void ShowBeforeWaiting() {
  if (show_before_waiting != nullptr && unwritten_size != nullptr && *unwritten_size > 0)
    show_before_waiting();
}

// Built at first use and never replaced: Reset assigns into the same object, so a reference taken
// earlier stays valid and sees the new state.
System& TheSystem() {
  static System system;
  return system;
}

[[noreturn]] void JumpBack() {
  if (way_back == nullptr) std::abort();  // the program ran outside Run()
  // The 1 makes setjmp in Run return non-zero, so the program is not entered a second time.
  std::longjmp(*way_back, 1);
}

enum class Verdict { kGo, kFail, kShort };

// Counts the call, and says whether the fault strikes it.
Verdict Intercept(Op op, const char* name, int& code) {
  System& s = TheSystem();
  // Recorded before the fault is looked at, so the call counts itself: with op kWriteBytes and nth
  // 2, the second WriteBytes finds a count of 2 and is struck. A null name becomes an empty one.
  s.calls.push_back({op, name != nullptr ? name : "", unwritten_size ? *unwritten_size : 0});
  if (!s.fault || s.fault_hit) return Verdict::kGo;
  const Fault& f = *s.fault;
  int count = 0;
  for (const Call& call : s.calls)
    if (f.op == Op::kAny || call.op == f.op) ++count;
  // With nth 0 nothing is struck: a call of the fault's op has already counted itself, so the
  // count is at least 1, and a call of another op goes by the first test.
  if ((f.op != Op::kAny && f.op != op) || count != f.nth) return Verdict::kGo;
  s.fault_hit = true;
  if (f.kind == Fault::kCrash) {
    crashed = true;
    JumpBack();
  }
  // Written only when the fault strikes; the callers start from 0. A kShortWrite against a call
  // that is not a write comes back as kShort, which those callers treat like kFail.
  code = f.code;
  return f.kind == Fault::kShortWrite ? Verdict::kShort : Verdict::kFail;
}

}  // namespace

const char* NameOf(Op op) {
  // Indexed by the value of Op, so the order must match the enum: a new Op needs its name at the
  // same place here.
  static const char* const kNames[] = {
      "OpenForReading",
      "CreateForWriting",
      "OpenForAppending",
      "ReadBytes",
      "WriteBytes",
      "FileSize",
      "ReadAt",
      "Truncate",
      "SyncFile",
      "CopyAttributes",
      "LockFile",
      "CloseFile",
      "RemoveFile",
      "RenameFile",
      "LinkFile",
      "SyncDirectoryOf",
      "WriteStandardOutput",
      "RunProgram",
      "AbsoluteName",
      "MakeRunDirectory",
      "RunEmulator",
      "any call",
  };
  return kNames[static_cast<int>(op)];
}

int Keyboard::NextKey() {
  return next_ < keys.size() ? keys[next_++] : -1;
}

void Keyboard::Rewind() {
  next_ = 0;
}

// Copies everything and then clears what a run leaves behind, so settings such as the terminal
// flag, the emulator's status and the clock's reading carry over. run_directory_made carries over
// too: a directory left by a crash is removed by the next run's Exit.
System System::ForNextRun() const {
  System next = *this;
  next.disk = disk.ForNextRun();
  next.keyboard.Rewind();
  next.console.out.clear();
  next.console.writes.clear();
  next.console.screen.clear();
  next.door.started.clear();
  next.emulator.runs.clear();
  next.fault.reset();
  next.calls.clear();
  next.fault_hit = false;
  return next;
}

System System::AfterPowerCut(std::size_t kept) const {
  System after = ForNextRun();
  after.disk = disk.AfterPowerCut(kept);
  return after;
}

System& Reset() {
  // Both come from the program last run; they are cleared so that a call on the fresh system does
  // not read its count or call its function.
  unwritten_size = nullptr;
  show_before_waiting = nullptr;
  TheSystem() = System();
  return TheSystem();
}

System& Current() {
  return TheSystem();
}

Outcome Run(Entry entry, const std::vector<std::string>& args) {
  // The arguments stand from argv[1] on, after a made-up program name: {"main"} gives an argc of
  // 2, and argv[2] is the null that ends the array. The list is complete before pointers into it
  // are taken, as growing it later could move the strings.
  std::vector<std::string> words = {"program"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  std::jmp_buf here;
  way_back = &here;
  // The results live in globals because a plain local changed after setjmp has no defined value
  // once longjmp has come back.
  exit_status = -1;
  crashed = false;
  // A main routine never returns: it ends through platform::Exit, which
  // comes back here.
  if (setjmp(here) == 0) entry(static_cast<int>(words.size()), argv.data());
  // The buffer dies with this frame, so a later Exit must abort in JumpBack rather than jump into
  // it.
  way_back = nullptr;
  System& s = TheSystem();
  return Outcome{crashed ? -1 : exit_status, crashed, s.console.out, s.console.screen};
}

}  // namespace fake

// ---- The seam ------------------------------------------------------------------
//
// In the order of platform.h's sections. Each call that can fail is counted
// and may be struck by the fault first; what it does is its stand-in's.

namespace platform {

using fake::Op;
using fake::TheSystem;
using fake::Verdict;

// ---- Clock and date ----

TimeOfDay LocalTimeOfDay() {
  return TheSystem().clock.time;
}

Date LocalDate() {
  return TheSystem().clock.date;
}

std::uint64_t MonotonicMilliseconds() {
  fake::Clock& clock = TheSystem().clock;
  // Advanced before it is read: from 0 with a step of 10 the readings are 10, 20, 30. With a step
  // of 0 the clock stands still.
  clock.milliseconds += clock.milliseconds_per_reading;
  return clock.milliseconds;
}

// ---- Standard output, exit and breaks ----

const char kLineEnd[] = "\n";

int WriteStandardOutput(const void* bytes, std::size_t n) {
  int code = 0;
  Verdict verdict = fake::Intercept(Op::kWriteStandardOutput, "standard output", code);
  if (verdict == Verdict::kFail) return code;
  // Half is rounded down: a short write of 5 bytes takes 2. It still gets an entry in writes, and
  // the result is kDiskFull, not the fault's code; a failed write leaves the console as it was.
  std::size_t taken = verdict == Verdict::kShort ? n / 2 : n;
  fake::Console& console = TheSystem().console;
  console.out.append(static_cast<const char*>(bytes), taken);
  console.writes.push_back(console.out.size());
  return verdict == Verdict::kShort ? platform::kDiskFull : 0;
}

bool StandardOutputIsTerminal() {
  return TheSystem().console.terminal;
}

void Exit(int status) {
  RemoveRunDirectory();  // as the real halves remove it
  fake::exit_status = status;
  fake::JumpBack();
}

void InstallBreakHandling(IgnoredBreak) {}

// The fake's breaks come only at the question, where nothing is unwritten.
void NoteUnwrittenOutput(const unsigned char*, const volatile std::size_t* size) {
  fake::unwritten_size = size;
}

void NoteBeforeWaiting(void (*show)()) {
  fake::show_before_waiting = show;
}

// ---- File names ----

const bool kSlashBeginsAbsoluteNames = true;
const char kDirectorySeparator = '/';

void LookUpName(const char* formed, Path& actual) {
  LookUpNameOn(TheSystem().disk, formed, actual);
}

int AbsoluteName(const Path& name, Path& absolute) {
  int code = 0;
  if (fake::Intercept(Op::kAbsoluteName, name.text, code) != Verdict::kGo) return code;
  const std::string& directory = TheSystem().directory;
  // With the directory /board, "MAIN.DAT" becomes /board/MAIN.DAT and "." becomes /board itself; a
  // name from the root stays as it is.
  std::string full = name.text[0] == '/'             ? std::string(name.text)
                     : std::string(name.text) == "." ? directory
                                                     : directory + "/" + name.text;
  std::strncpy(absolute.text, full.c_str(), Path::kCapacity - 1);
  absolute.text[Path::kCapacity - 1] = 0;
  return 0;
}

// ---- Files ----

FailureText DescribeFailure(int code) {
  FailureText text;
  std::snprintf(
      text.text, sizeof text.text, "%s",
      code == kNotAFile ? "not a regular file" : std::strerror(code == kDiskFull ? ENOSPC : code));
  return text;
}

bool IsMissing(int code) {
  return code == ENOENT || code == ENOTDIR;
}

int OpenForReading(const Path& name, File& file) {
  int code = 0;
  if (fake::Intercept(Op::kOpenForReading, name.text, code) != Verdict::kGo) return code;
  return TheSystem().disk.OpenForReading(name.text, file);
}

int OpenRegularForReading(const Path& name, File& file) {
  return OpenForReading(name, file);  // the fake disk holds no FIFOs or devices
}

int CreateForWriting(const Path& name, File& file) {
  int code = 0;
  if (fake::Intercept(Op::kCreateForWriting, name.text, code) != Verdict::kGo) return code;
  return TheSystem().disk.CreateForWriting(name.text, file);
}

int OpenForAppending(const Path& name, File& file) {
  int code = 0;
  if (fake::Intercept(Op::kOpenForAppending, name.text, code) != Verdict::kGo) return code;
  return TheSystem().disk.OpenForAppending(name.text, file);
}

int ReadBytes(File file, void* bytes, std::size_t n, std::size_t* got) {
  int code = 0;
  // Shown before the call is counted, and only on a volume whose reads wait. When a fault strikes,
  // got and the buffer stay untouched.
  if (TheSystem().disk.volume.reads_wait) fake::ShowBeforeWaiting();
  if (fake::Intercept(Op::kReadBytes, nullptr, code) != Verdict::kGo) return code;
  return TheSystem().disk.Read(file, bytes, n, got);
}

int WriteBytes(File file, const void* bytes, std::size_t n) {
  int code = 0;
  Verdict verdict = fake::Intercept(Op::kWriteBytes, nullptr, code);
  if (verdict == Verdict::kFail) return code;
  TheSystem().disk.Append(file, bytes, verdict == Verdict::kShort ? n / 2 : n);
  return verdict == Verdict::kShort ? platform::kDiskFull : 0;
}

int FileSize(File file, std::uint64_t* size) {
  int code = 0;
  if (fake::Intercept(Op::kFileSize, nullptr, code) != Verdict::kGo) return code;
  *size = TheSystem().disk.Size(file);
  return 0;
}

int ReadAt(File file, std::uint64_t offset, void* bytes, std::size_t n, std::size_t* got) {
  int code = 0;
  if (TheSystem().disk.volume.reads_wait) fake::ShowBeforeWaiting();
  if (fake::Intercept(Op::kReadAt, nullptr, code) != Verdict::kGo) return code;
  TheSystem().disk.ReadAt(file, offset, bytes, n, got);
  return 0;
}

int Truncate(File file, std::uint64_t size) {
  int code = 0;
  if (fake::Intercept(Op::kTruncate, nullptr, code) != Verdict::kGo) return code;
  TheSystem().disk.Truncate(file, size);
  return 0;
}

int SyncFile(File file) {
  int code = 0;
  fake::ShowBeforeWaiting();
  if (fake::Intercept(Op::kSyncFile, nullptr, code) != Verdict::kGo) return code;
  TheSystem().disk.Sync(file);
  return 0;
}

int CopyAttributes(File from, File to) {
  int code = 0;
  if (fake::Intercept(Op::kCopyAttributes, nullptr, code) != Verdict::kGo) return code;
  return TheSystem().disk.CopyMode(from, to);
}

int LockFile(File) {
  int code = 0;
  fake::ShowBeforeWaiting();
  if (fake::Intercept(Op::kLockFile, nullptr, code) != Verdict::kGo) return code;
  return 0;
}

int CloseFile(File& file) {
  int code = 0;
  // Even a call struck by a failure closes the file and then reports the code; a crash jumps out
  // of Intercept, so there the file is never closed.
  Verdict verdict = fake::Intercept(Op::kCloseFile, nullptr, code);
  TheSystem().disk.Close(file);  // closed whatever the result
  return verdict == Verdict::kGo ? 0 : code;
}

int RemoveFile(const Path& name) {
  int code = 0;
  if (fake::Intercept(Op::kRemoveFile, name.text, code) != Verdict::kGo) return code;
  return TheSystem().disk.Remove(name.text);
}

int RenameFile(const Path& from, const Path& to) {
  int code = 0;
  if (fake::Intercept(Op::kRenameFile, from.text, code) != Verdict::kGo) return code;
  return TheSystem().disk.Rename(from.text, to.text);
}

int LinkFile(const Path& existing, const Path& link) {
  int code = 0;
  if (fake::Intercept(Op::kLinkFile, existing.text, code) != Verdict::kGo) return code;
  return TheSystem().disk.Link(existing.text, link.text);
}

bool IsSameFile(const Path& a, const Path& b) {
  return TheSystem().disk.IsSameFile(a.text, b.text);
}

int SyncDirectoryOf(const Path& name) {
  int code = 0;
  fake::ShowBeforeWaiting();
  if (fake::Intercept(Op::kSyncDirectoryOf, name.text, code) != Verdict::kGo) return code;
  TheSystem().disk.SyncNames();
  return 0;
}

// ---- The door ----

bool RunProgram(const char* name, const unsigned char* command_line, std::size_t n) {
  int code = 0;
  if (fake::Intercept(Op::kRunProgram, name, code) != Verdict::kGo) return false;
  fake::Door& door = TheSystem().door;
  door.started.push_back({name, std::string(reinterpret_cast<const char*>(command_line), n)});
  return door.starts;
}

// ---- The emulator ----

const char* const kDefaultEmulator = "dosbox";

bool StartsThroughTheShell(const Path&) {
  return false;
}

bool EmulatorText(const Path& name, Path& text) {
  std::memcpy(text.text, name.text, std::strlen(name.text) + 1);
  return true;
}

int FindProgram(const char* program, bool, Path& found) {
  if (!TheSystem().emulator.starts) return ENOENT;
  std::snprintf(found.text, Path::kCapacity, "%s", program);
  return 0;
}

bool IsThisProgram(const Path& name) {
  return TheSystem().disk.IsSameFile(name.text, TheSystem().emulator.this_program);
}

bool HasDisplay() {
  return TheSystem().emulator.display;
}

int MakeRunDirectory(Path& directory) {
  int code = 0;
  if (fake::Intercept(Op::kMakeRunDirectory, nullptr, code) != Verdict::kGo) return code;
  fake::System& s = TheSystem();
  s.disk.MakeDirectory(s.emulator.run_directory);
  s.emulator.run_directory_made = true;
  std::snprintf(directory.text, Path::kCapacity, "%s", s.emulator.run_directory.c_str());
  return 0;
}

void RemoveRunDirectory() {
  fake::System& s = TheSystem();
  if (!s.emulator.run_directory_made) return;
  const std::string& directory = s.emulator.run_directory;
  // The slash is part of the prefix, so /tmp/zdrbox-A1b2C3/x goes but a sibling such as
  // /tmp/zdrbox-A1b2C3x stays.
  for (const auto& [name, mode] : s.disk.Modes())
    if (name.compare(0, directory.size() + 1, directory + "/") == 0) s.disk.Forget(name);
  s.disk.Forget(directory);
  s.emulator.run_directory_made = false;
}

int StartEmulator(const EmulatorStart& start) {
  int code = 0;
  if (fake::Intercept(Op::kRunEmulator, start.program, code) != Verdict::kGo) return code;
  fake::System& s = TheSystem();
  if (!s.emulator.starts) return ENOENT;
  fake::EmulatorRun run;
  run.program = start.program;
  run.search = start.search;
  run.directory = start.directory != nullptr ? start.directory : "";
  run.window = start.window;
  run.output = start.output != nullptr;
  const std::string here = s.directory + "/";
  // Finds the disk's name for each argument: with the current directory /board/sub, "x.conf"
  // becomes /board/sub/x.conf and then sub/x.conf, as the disk's names are relative to /board.
  // Arguments that name no file leave no entry in files.
  for (const char* const* a = start.arguments; *a != nullptr; ++a) {
    run.arguments.push_back(*a);
    std::string name = *a;
    if (!run.directory.empty() && name[0] != '/') name = run.directory + "/" + name;
    if (name.compare(0, here.size(), here) == 0) name = name.substr(here.size());
    // The bytes are copied now, since the program may change or remove its settings files before
    // the test looks.
    if (const std::string* bytes = s.disk.FileBytes(name)) run.files[*a] = *bytes;
  }
  for (const auto& [name, bytes] : s.emulator.writes_here)
    s.disk.Put(run.directory.empty() ? name : run.directory + "/" + name, bytes);
  s.emulator.runs.push_back(run);
  if (start.output != nullptr)
    s.disk.Append(*start.output, s.emulator.output.data(), s.emulator.output.size());
  s.emulator.running = true;
  return 0;
}

int FinishEmulator() {
  fake::System& s = TheSystem();
  // Without a start, or after EndEmulator, the result is 0 and not the scripted status.
  bool ran = s.emulator.running;
  s.emulator.running = false;
  return ran ? s.emulator.status : 0;
}

void EndEmulator() {
  TheSystem().emulator.running = false;
}

int RunEmulator(const EmulatorStart& start, int& status) {
  int code = StartEmulator(start);
  int finished = FinishEmulator();
  if (code == 0) status = finished;
  return code;
}

// ---- The caller's line ----
//
// The line has no fake: zdrbox's line is tested with the real parts. A run
// on the fake that asks for a caller finds none.

int OpenStandardStreams(Stream&, Stream&) {
  return EBADF;
}

int OpenInheritedSocket(std::uint64_t, Stream&) {
  return ENOTSOCK;
}

int ReadStream(const Stream&, void*, std::size_t, std::size_t* got) {
  *got = 0;
  return kStreamEnded;
}

int WriteStream(const Stream&, const void*, std::size_t, std::size_t* put) {
  *put = 0;
  return kStreamEnded;
}

void CloseStream(Stream& stream) {
  stream = Stream{};
}

void ReleaseStream(Stream& stream) {
  stream = Stream{};
}

int ListenOnLoopback(Listener&) {
  return EACCES;
}

int AcceptConnection(const Listener&, Stream& connection) {
  connection = Stream{};
  return 0;
}

void CloseListener(Listener& listener) {
  listener = Listener{};
}

bool IsEmulatorsConnection(const Stream&, const Listener&) {
  return false;
}

int KeepOffTheNetwork() {
  return kSharedNetwork;
}

int WaitForLine(StreamWatch*, std::size_t, const Listener*, std::uint32_t, LineEvents& events) {
  // Returns at once whatever wait was asked for, with the emulator reported as ended, so a loop on
  // the line has a reason to stop.
  events = LineEvents{};
  events.emulator_ended = true;
  return 0;
}

int BeginRawTerminal(const Stream&) {
  return ENOTTY;
}

void EndRawTerminal() {}

// ---- The confirmation key ----

bool BeginKeyInput() {
  return TheSystem().keyboard.present;
}

int ReadKey() {
  fake::System& s = TheSystem();
  int key = s.keyboard.NextKey();
  if (key != fake::kBreakKey) return key;
  // The break at the question: "^C" on the screen, status 255.
  s.console.screen += "^C\n";
  fake::exit_status = 255;
  fake::JumpBack();
}

void EndKeyInput() {}

}  // namespace platform
