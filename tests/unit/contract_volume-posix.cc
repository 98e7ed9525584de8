// What the contract tests' scratch directory can be made on POSIX.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/contract_disk.h"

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

bool Disk::MakeCaseInsensitive() {
  return false;  // a case-insensitive volume needs a mount: the e2e tests make them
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
}

}  // namespace contract
