// The contract tests' disk on the fake half: its in-memory disk.
#include "tests/contract/disk.h"
#include "tests/fake/fake_platform.h"

namespace contract {

Disk::Disk() {
  fake::Reset();
}

Disk::~Disk() {
  Restore();
}

std::string Disk::NameOf(const std::string& entry) const {
  return entry;
}

std::string Disk::EntryOf(const std::string& name) const {
  return name;
}

void Disk::Put(const std::string& entry, const std::string& bytes, bool read_only) {
  fake::Current().disk.Put(entry, bytes, read_only ? 0444 : 0644);
}

void Disk::MakeDirectory(const std::string& entry) {
  fake::Current().disk.MakeDirectory(entry);
}

std::string Disk::Read(const std::string& entry) const {
  auto files = fake::Current().disk.Files();
  auto found = files.find(entry);
  return found == files.end() ? "(missing)" : found->second;
}

bool Disk::IsReadOnly(const std::string& entry) const {
  return (fake::Current().disk.Modes()[entry] & 0200) == 0;
}

std::vector<std::string> Disk::Names() const {
  return fake::Current().disk.TopNames();
}

bool Disk::CaseVariantsCoexist() {
  return true;
}

bool Disk::MakeCaseInsensitive(std::string&) {
  fake::Current().disk.volume.case_insensitive = true;
  return true;
}

bool Disk::BecomeOwner() {
  fake::Current().disk.volume.user = 1000;
  return true;
}

bool Disk::ForbidNameChanges() {
  fake::Current().disk.volume.top_mode = 0555;
  return true;
}

bool Disk::HoldsBetweenPrograms() {
  return false;
}

void Disk::Restore() {}

}  // namespace contract
