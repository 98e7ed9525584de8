// What the contract tests' scratch directory can be made on POSIX, where
// it can also be moved onto a volume of another kind.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/contract/disk.h"
#include "tests/volumes/mounted_volume.h"

namespace contract {
namespace {

// A user who owns nothing else: the files' owner while root plays it.
constexpr uid_t kOwner = 65534;

int GiveToOwner(const char* path, const struct stat*, int, struct FTW*) {
  return chown(path, kOwner, kOwner);
}

}  // namespace

bool Disk::CaseVariantsCoexist() {
  return true;
}

// The scratch directory moves onto an exFAT volume mounted for the disk.
bool Disk::MakeCaseInsensitive(std::string& reason) {
  auto mounted = std::make_shared<volumes::Mounted>(volumes::kExfat);
  if (mounted->dir().empty()) {
    reason = std::string("no volume that finds names in any case: ") + mounted->reason();
    return false;
  }
  std::string root = mounted->dir() + "/contract";
  if (mkdir(root.c_str(), 0755) != 0) {
    reason = "no directory on the exFAT volume";
    return false;
  }
  // The mount must find names in any case for the tests to hold anything.
  bool any_case =
      mkdir((root + "/probe").c_str(), 0755) == 0 && access((root + "/PROBE").c_str(), F_OK) == 0;
  rmdir((root + "/probe").c_str());
  if (!any_case) {
    reason = "the exFAT volume finds names in one case only";
    return false;
  }
  rmdir(root_.c_str());  // still empty
  root_ = root;
  volume_ = mounted;
  return true;
}

bool Disk::BecomeOwner() {
  if (geteuid() != 0) return true;  // a user held to the modes already
  if (nftw(root_.c_str(), GiveToOwner, 16, FTW_PHYS) != 0) return false;
  owner_ = setegid(kOwner) == 0 && seteuid(kOwner) == 0;
  return owner_;
}

bool Disk::ForbidNameChanges() {
  return chmod(root_.c_str(), 0555) == 0;
}

bool Disk::HoldsBetweenPrograms() {
  return true;
}

void Disk::Restore() {
  if (owner_ && (seteuid(0) != 0 || setegid(0) != 0)) _exit(1);  // never go on as another user
  chmod(root_.c_str(), 0755);
  volume_.reset();
}

}  // namespace contract
