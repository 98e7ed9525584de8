// The fake half's disk: storage only, in memory. Files and directories by
// name, relative to the current directory, looked up as the POSIX half
// looks them up; the volume they are on can be of another kind than ext4,
// and the program can run as a user held to the files' modes.
//
// The disk also keeps what a power cut would leave: the data of a file as
// of its last Sync, and its names as of the last SyncNames, after which
// each change of a name is kept in order. PowerCut(k) is the disk as it
// would come back with the first k of those changes.
//
// Tests set `volume` and put files; the file calls below are the seam's,
// answered with 0 or the errno value the POSIX half would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chars/name_match.h"
#include "platform/name_lookup.h"
#include "platform/platform.h"

namespace fake {

// The kind of volume, and who the program runs as on it.
struct Volume {
  // Every name is found in any letter case (of the ASCII letters), and a
  // name is stored as it was created or as the target of a rename gave it,
  // as exFAT does.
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
  // The most bytes each read gives, in turn (none: as many as asked).
  std::vector<std::size_t> read_sizes;
  // Every read waits for its data, as from a share, a pipe or a disk that
  // must fetch it, rather than being served at once from memory.
  bool reads_wait = false;
};

class Disk {
 public:
  Volume volume;

  // ---- For the tests: what is on the disk ----
  // A regular file or a directory, there since before the run (on stable
  // storage already).
  void Put(const std::string& name, const std::string& bytes, unsigned mode = 0644);
  void MakeDirectory(const std::string& name);
  // Takes the entry off the disk, as if it had never been there.
  void Forget(const std::string& name);
  // The regular files, by name, as they are now; every entry's mode; the
  // names of the entries of the top directory, as stored, in byte order.
  std::map<std::string, std::string> Files() const;
  std::map<std::string, unsigned> Modes() const;
  std::vector<std::string> TopNames() const;
  // The files and their modes as a power cut now would leave them, with
  // the first `kept` of the changes of names since the last SyncNames.
  std::map<std::string, std::string> PowerCut(std::size_t kept) const;
  std::map<std::string, unsigned> PowerCutModes(std::size_t kept) const;
  std::size_t UnsyncedNameChanges() const;
  // The disk as it comes back after that power cut; and as a new run
  // finds it after the last one (no file open).
  Disk AfterPowerCut(std::size_t kept) const;
  Disk ForNextRun() const;

  // ---- For the seam: the file calls ----
  int OpenForReading(const std::string& name, platform::File& file);
  int CreateForWriting(const std::string& name, platform::File& file);
  int OpenForAppending(const std::string& name, platform::File& file);
  int Read(platform::File file, void* bytes, std::size_t n, std::size_t* got);
  void Append(platform::File file, const void* bytes, std::size_t n);
  std::uint64_t Size(platform::File file) const;
  void ReadAt(platform::File file, std::uint64_t offset, void* bytes, std::size_t n,
              std::size_t* got) const;
  void Truncate(platform::File file, std::uint64_t size);
  void Sync(platform::File file);
  int CopyMode(platform::File from, platform::File to);
  void Close(platform::File& file);
  int Remove(const std::string& name);
  int Rename(const std::string& from, const std::string& to);
  int Link(const std::string& existing, const std::string& link);
  bool IsSameFile(const std::string& a, const std::string& b) const;
  void SyncNames();
  // The bytes of the regular file of that name, or null.
  const std::string* FileBytes(const std::string& name) const;
  // As the POSIX half's name look-up asks (platform/name_lookup.h).
  platform::Entry Probe(const char* name) const;
  bool List(const char* directory, chars::NameMatch& match) const;

 private:
  struct Node {
    bool directory = false;
    std::string data;
    std::string durable;  // as of the last Sync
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

  std::string Stored(const std::string& name) const;
  int NodeOf(const std::string& name) const;
  Node& NodeAt(int node);
  const Node& NodeAt(int node) const;
  OpenFile& OpenAt(platform::File file);
  const OpenFile& OpenAt(platform::File file) const;
  bool MayRead(const Node& node) const;
  bool MayWrite(const Node& node) const;
  bool MayChangeNamesBeside(const std::string& name) const;
  int Open(int node, platform::File& file);
  int Create(const std::string& name, platform::File& file);
  void RemoveName(const std::string& stored);
  std::map<std::string, int> NamesAfterPowerCut(std::size_t kept) const;

  std::vector<Node> nodes_;
  std::map<std::string, int> names_;
  std::map<std::string, int> synced_names_;  // as of the last SyncNames
  std::vector<NameChange> changes_;          // since then
  std::vector<OpenFile> open_files_;
  std::size_t reads_ = 0;  // the reads so far, for volume.read_sizes
};

}  // namespace fake
