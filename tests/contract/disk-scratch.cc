// The contract tests' disk on the real system: a scratch directory.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/contract/disk.h"

namespace contract {

namespace fs = std::filesystem;

Disk::Disk() {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("zdr-contract-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) root_ = candidate.string();
  }
}

Disk::~Disk() {
  Restore();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string Disk::NameOf(const std::string& entry) const {
  return root_ + "/" + entry;
}

std::string Disk::EntryOf(const std::string& name) const {
  // The system may spell the scratch directory's own name otherwise.
  return name.size() > root_.size() ? name.substr(root_.size() + 1) : "(outside)";
}

void Disk::Put(const std::string& entry, const std::string& bytes, bool read_only) {
  {
    std::ofstream out(NameOf(entry), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (read_only) {
    fs::permissions(NameOf(entry),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
}

void Disk::MakeDirectory(const std::string& entry) {
  fs::create_directory(NameOf(entry));
}

std::string Disk::Read(const std::string& entry) const {
  std::ifstream in(NameOf(entry), std::ios::binary);
  if (!in) return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Disk::IsReadOnly(const std::string& entry) const {
  return (fs::status(NameOf(entry)).permissions() & fs::perms::owner_write) == fs::perms::none;
}

std::vector<std::string> Disk::Names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(root_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace contract
