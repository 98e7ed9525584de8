// A fake half of the platform seam, for running a program in the test's own
// process: an in-memory disk, a clock that says what it is told, scripted
// keys, a door that is only noted, and failures and crashes on demand.
//
//   fake::System& system = fake::Reset();
//   system.Put("MAIN.DAT", "@IFSEC 5\r\n");
//   system.keys = {'y'};
//   system.fault = {.op = fake::Op::kWriteBytes, .nth = 2, .kind = fake::Fault::kFail, .code = 5};
//   fake::Outcome r = fake::Run(zdrup3::Zdrup3Main, {"main"});
//
// A run ends when the program exits (platform::Exit), fails at run time (the
// same way, through Exit), breaks, or crashes at a fault of the kind kCrash:
// the test gets the status and the console text back, and the disk as the
// run left it. The disk works like the POSIX half's: names are looked up
// without regard to case (by the POSIX half's own look-up), the current
// directory is the disk's top, and every name is relative to it.
//
// The disk can be a volume of another kind: one that finds names in any
// letter case (exFAT, an SMB share), one that keeps no modes, one that
// keeps no second names for a file; and the program can run as a user
// held to the files' modes instead of as root.
//
// The disk also keeps what a power cut would leave: the data of a file as
// of its last SyncFile, and its names as of the last SyncDirectoryOf, after
// which each change of a name is kept in order. PowerCut(k) is the disk as
// it would come back with the first k of those changes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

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
};

// A start of the door.
struct DoorStart {
  std::string name;
  std::string command_line;
};

// A start of the emulator, with what its configuration files held then:
// each argument that names a file of the disk (as the current directory
// has it) and its bytes.
struct EmulatorRun {
  std::string program;
  bool search = false;
  std::vector<std::string> arguments;
  bool window = false;
  bool output = false;  // to a file rather than the null device
  std::map<std::string, std::string> files;
};

// A key at the question that is a break (Ctrl-C on POSIX).
constexpr int kBreakKey = -2;

struct System {
  // The disk: regular files by name, and directories.
  void Put(const std::string& name, const std::string& bytes, unsigned mode = 0644);
  void MakeDirectory(const std::string& name);
  // The regular files, by name, as they are now.
  std::map<std::string, std::string> Files() const;
  std::map<std::string, unsigned> Modes() const;
  // The files as a power cut now would leave them, with the first `kept`
  // of the changes of names since the last SyncDirectoryOf.
  std::map<std::string, std::string> PowerCut(std::size_t kept) const;
  std::size_t UnsyncedNameChanges() const;
  // The system as it comes back after that power cut, and as it stands
  // for a new run after the last one: the same disk, no fault, the keys
  // from the first, no output.
  System AfterPowerCut(std::size_t kept) const;
  System ForNextRun() const;
  // The files' modes as a power cut now would leave them.
  std::map<std::string, unsigned> PowerCutModes(std::size_t kept) const;

  // The kind of volume. Case-insensitive: every name is found in any
  // letter case (of the ASCII letters), and a name is stored as it was
  // created or as the target of a rename gave it, as exFAT does.
  bool case_insensitive = false;
  // The error every hard link is refused with (EPERM as on FAT, ENOSYS or
  // EOPNOTSUPP as on FUSE mounts without links, EIO as on rclone's), or 0.
  int link_refusal = 0;
  // The error every change of a mode is refused with (ENOSYS as on
  // fusefat, EPERM as on exFAT), or 0; and the mode of every new file.
  int mode_refusal = 0;
  unsigned new_file_mode = 0644;
  // The user the program runs as: root (0) may write any file; another
  // user owns every file and directory and is held to their modes: a file
  // is read with 0400, written with 0200, and a name is made or removed
  // where its directory (the top one has top_mode) has 0200.
  unsigned user = 0;
  unsigned top_mode = 0755;
  // The most bytes each ReadBytes gives, in turn (none: as many as asked).
  std::vector<std::size_t> read_sizes;

  platform::TimeOfDay time{10, 11, 12, 35};
  platform::Date date{7, 3, 1991};
  // The monotonic clock, which goes on by the step at every reading.
  std::uint64_t milliseconds = 0;
  std::uint64_t milliseconds_per_reading = 0;

  // Standard output is a terminal (true) or a file or a pipe.
  bool terminal = false;

  bool keyboard = true;   // false: no console keyboard at all
  std::vector<int> keys;  // then -1: the keyboard has gone
  bool door_starts = true;
  std::vector<DoorStart> doors;
  // The current directory as AbsoluteName gives it; the disk's names are
  // relative to it.
  std::string directory = "/board";
  // The emulator: whether it starts, its exit status, what it writes to
  // its output, and its starts.
  bool emulator_starts = true;
  int emulator_status = 0;
  std::string emulator_output = "DOSBox says hello\n";
  std::vector<EmulatorRun> emulators;
  bool emulator_running = false;

  std::optional<Fault> fault;
  std::vector<Call> calls;
  bool fault_hit = false;

  // Internal state of the fake, kept here so that Reset() clears it all.
  struct Node {
    bool directory = false;
    std::string data;
    std::string durable;  // as of the last SyncFile
    unsigned mode = 0644;
    unsigned durable_mode = 0644;
  };
  struct NameChange {
    enum Kind { kAdd, kRemove, kRename, kLink } kind;
    std::string name, other;  // kRename and kLink: from other to name
    int node = -1;
    std::string replaced;  // kRename: the name it replaced, as stored
  };
  struct OpenFile {
    int node = -1;
    std::size_t position = 0;
  };
  std::vector<Node> nodes;
  std::map<std::string, int> names;
  std::map<std::string, int> synced_names;  // as of the last SyncDirectoryOf
  std::vector<NameChange> changes;          // since then
  std::vector<OpenFile> open_files;
  std::map<std::string, int> NamesAfterPowerCut(std::size_t kept) const;
  std::size_t key_at = 0;
  std::size_t reads = 0;
  bool key_input_on = false;
  std::string out;                      // standard output
  std::vector<std::size_t> out_writes;  // where each write to it ended in `out`
  std::string screen;                   // what went to the screen beside it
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
