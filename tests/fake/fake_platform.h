// A fake half of the platform seam, for running a program in the test's own
// process: an in-memory disk (fake_disk.h), clocks that say what they are
// told, a console that keeps what was written, scripted keys, a door and an
// emulator that are only noted, and failures and crashes on demand.
//
//   fake::System& system = fake::Reset();
//   system.disk.Put("MAIN.DAT", "@IFSEC 5\r\n");
//   system.keyboard.keys = {'y'};
//   system.fault = {.op = fake::Op::kWriteBytes, .nth = 2, .kind = fake::Fault::kFail, .code = 5};
//   fake::Outcome r = fake::Run(zdrup3::Zdrup3Main, {"main"});
//
// A run ends when the program exits (platform::Exit), fails at run time (the
// same way, through Exit), breaks, or crashes at a fault of the kind kCrash:
// the test gets the status and the console text back, and the disk as the
// run left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/fake/fake_disk.h"

namespace fake {

// The calls of the seam that can fail, for counting and for faults.
enum class Op {
  kOpenForReading,
  kCreateForWriting,
  kOpenForAppending,
  kReadBytes,
  kWriteBytes,
  kFileSize,
  kReadAt,
  kTruncate,
  kSyncFile,
  kCopyAttributes,
  kLockFile,
  kCloseFile,
  kRemoveFile,
  kRenameFile,
  kLinkFile,
  kSyncDirectoryOf,
  kWriteStandardOutput,
  kRunProgram,
  kAbsoluteName,
  kMakeRunDirectory,
  kRunEmulator,
  kAny,  // in a Fault: whichever call comes Nth
};
const char* NameOf(Op op);

struct Fault {
  enum Kind {
    kFail,        // the call fails with `code` and does nothing
    kShortWrite,  // a write takes half of its bytes, then fails as a full disk
    kCrash,       // the program stops before the call, as a crash would stop it
  };
  Op op = Op::kAny;
  int nth = 0;  // 1 for the first call of op
  Kind kind = kFail;
  int code = 5;
};

// A call the program made, in order.
struct Call {
  Op op;
  std::string name;  // the file's name, where the call has one
  // The console text the program held, not yet written, when the call came.
  std::size_t held = 0;
};

// A start of the door.
struct DoorStart {
  std::string name;
  std::string command_line;
};

// A start of the emulator, with what its configuration files held then:
// each argument that names a file of the disk (as the emulator's current
// directory has it) and its bytes.
struct EmulatorRun {
  std::string program;
  bool search = false;
  std::vector<std::string> arguments;
  std::string directory;  // its current directory; "" for the program's
  bool window = false;
  bool output = false;  // to a file rather than the null device
  std::map<std::string, std::string> files;
};

// The clocks: the time and date say what they are told; the monotonic
// clock goes on by the step at every reading.
struct Clock {
  platform::TimeOfDay time{10, 11, 12, 35};
  platform::Date date{7, 3, 1991};
  std::uint64_t milliseconds = 0;
  std::uint64_t milliseconds_per_reading = 0;
};

// Standard output, and what a run wrote there: the text, where each write
// ended in it, and what went to the screen beside it.
struct Console {
  bool terminal = false;  // a terminal, rather than a file or a pipe
  std::string out;
  std::vector<std::size_t> writes;
  std::string screen;
};

// A key at the question that is a break (Ctrl-C on POSIX).
constexpr int kBreakKey = -2;

// The console keyboard: the keys a run reads, in turn.
class Keyboard {
 public:
  bool present = true;    // false: no console keyboard at all
  std::vector<int> keys;  // then -1: the keyboard has gone

  int NextKey();
  void Rewind();  // the first key next

 private:
  std::size_t next_ = 0;
};

// The door: whether it starts, and its starts.
struct Door {
  bool starts = true;
  std::vector<DoorStart> started;
};

// The emulator: whether it starts, its exit status, what it writes to its
// output, and its starts; and the run's own directory for its settings,
// which MakeRunDirectory makes on the disk and whether it is there now.
struct Emulator {
  bool starts = true;
  int status = 0;
  std::string output = "DOSBox says hello\n";
  // Files it writes in its current directory, by name, as DOSBox for
  // Windows writes its messages into stdout.txt and stderr.txt.
  std::map<std::string, std::string> writes_here;
  std::vector<EmulatorRun> runs;
  std::string run_directory = "/tmp/zdrbox-A1b2C3";
  bool run_directory_made = false;
  // The running program's own file, on the disk (zdrbox as the board's
  // ZDR.EXE), and whether a display is named.
  std::string this_program = "ZDR.EXE";
  bool display = true;
  bool running = false;  // between StartEmulator and FinishEmulator
};

// The system a run works on. Each part stands in for one thing; a new
// stand-in is a part of its own here and a section in fake_platform.cc.
struct System {
  Disk disk;
  Clock clock;
  Console console;
  Keyboard keyboard;
  Door door;
  Emulator emulator;
  // The current directory as AbsoluteName gives it; the disk's names are
  // relative to it.
  std::string directory = "/board";

  std::optional<Fault> fault;
  std::vector<Call> calls;  // every call of the seam that can fail, in order
  bool fault_hit = false;

  // The system as it stands for a new run after the last one: the same
  // disk, no fault, the keys from the first, nothing started, no output;
  // and so after a power cut that kept the first `kept` changes of names.
  System ForNextRun() const;
  System AfterPowerCut(std::size_t kept) const;
};

// A fresh system, which the seam works on from now on.
System& Reset();
System& Current();

struct Outcome {
  int status = -1;  // the exit status; -1 after a crash
  bool crashed = false;
  std::string out;
  std::string screen;
};

using Entry = void (*)(int argc, const char* const* argv);
// Runs the program on the current system with the arguments (argv[1] on).
Outcome Run(Entry entry, const std::vector<std::string>& args);

}  // namespace fake
