// What the contract tests' scratch directory can be made on Windows, whose
// volumes find names in any letter case and hold every user to the
// read-only attribute.
#include <filesystem>

#include "tests/contract/disk.h"

namespace contract {

bool Disk::CaseVariantsCoexist() {
  return false;
}

bool Disk::MakeCaseInsensitive(std::string&) {
  return true;  // as every Windows volume is
}

bool Disk::BecomeOwner() {
  return true;
}

bool Disk::ForbidNameChanges() {
  return false;  // a directory's read-only attribute keeps no name from going
}

bool Disk::HoldsBetweenPrograms() {
  return true;
}

void Disk::Restore() {
  // Windows removes no read-only file.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
}

}  // namespace contract
