// The disk the seam's contract tests work on: a scratch directory on the
// real system's disk, or the fake half's in-memory disk, chosen at link time
// like the half of the seam itself (disk-scratch.cc with volume-posix.cc or
// volume-win32.cc, or disk-fake.cc).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace contract {

class Disk {
 public:
  Disk();
  ~Disk();
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;

  // The name to hand to the seam for an entry of the disk ("MAIN.DAT",
  // "sub/main.dat"), and the entry a name the seam gave back stands for.
  std::string NameOf(const std::string& entry) const;
  std::string EntryOf(const std::string& name) const;

  void Put(const std::string& entry, const std::string& bytes, bool read_only = false);
  void MakeDirectory(const std::string& entry);
  // The bytes, or "(missing)".
  std::string Read(const std::string& entry) const;
  bool IsReadOnly(const std::string& entry) const;
  // The names in the top directory, as stored, in byte order.
  std::vector<std::string> Names() const;

  // What the disk is, or can be made. Each returns false where it cannot.
  // A directory can hold names that differ only in letter case.
  static bool CaseVariantsCoexist();
  // From now on names are found in any letter case, as on exFAT; called
  // before anything is put. Where it cannot be, `reason` says why.
  bool MakeCaseInsensitive(std::string& reason);
  // From now on the seam works as a user held to the files' modes, who
  // owns them, rather than as root.
  bool BecomeOwner();
  // From now on no name can be made or removed in the top directory.
  bool ForbidNameChanges();
  // Other programs can hold a file against each other (the fake runs one).
  static bool HoldsBetweenPrograms();

 private:
  void Restore();  // undoes BecomeOwner and ForbidNameChanges, unmounts

  std::string root_;  // the scratch directory, where there is one
  bool owner_ = false;
  // The volume root_ is on where it was mounted for the disk (POSIX:
  // volumes::Mounted), unmounted when the disk goes.
  std::shared_ptr<void> volume_;
};

}  // namespace contract
