/*
 * Keeps files and directories as nodes in a vector and gives them names through a map from name to
 * node index, so two names with one index are hard links. Each node holds its current and its last
 * synced bytes and mode, and the names exist in two maps the same way. The file calls change the
 * current side and log each change of a name, and Sync and SyncNames bring the durable side up to
 * date. The power cut methods replay the first part of that log over the synced names and read
 * only the durable contents.
 */
#include "tests/fake/fake_disk.h"

#include <errno.h>

#include <cstring>

#include "platform/refusals-posix.h"

namespace fake {
namespace {

// "a/b/c" gives "a/b"; a name without a slash gives "", which callers take as the top directory.
std::string ParentOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash);
}

// As a case-insensitive volume compares names: ASCII letters in either case.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// ---- What is on the disk ---------------------------------------------------------

void Disk::Put(const std::string& name, const std::string& bytes, unsigned mode) {
  // An existing name keeps its node, so its other hard links and open files see the new bytes too.
  int node = names_.count(name) ? names_[name] : -1;
  if (node < 0) {
    nodes_.push_back({});
    node = static_cast<int>(nodes_.size() - 1);
  }
  NodeAt(node) = {false, bytes, bytes, mode, mode};
  // Both maps are set and nothing is logged, so the entry survives a power cut whatever number of
  // changes is kept.
  names_[name] = synced_names_[name] = node;
}

void Disk::MakeDirectory(const std::string& name) {
  nodes_.push_back({true, "", "", 0755, 0755});
  names_[name] = synced_names_[name] = static_cast<int>(nodes_.size() - 1);
}

// The node itself stays in nodes_, since erasing it would shift the indexes that other names and
// open files hold.
void Disk::Forget(const std::string& name) {
  names_.erase(name);
  synced_names_.erase(name);
}

std::map<std::string, std::string> Disk::Files() const {
  std::map<std::string, std::string> files;
  for (const auto& [name, node] : names_)
    if (!NodeAt(node).directory) files[name] = NodeAt(node).data;
  return files;
}

std::map<std::string, unsigned> Disk::Modes() const {
  std::map<std::string, unsigned> modes;
  for (const auto& [name, node] : names_) modes[name] = NodeAt(node).mode;
  return modes;
}

std::vector<std::string> Disk::TopNames() const {
  std::vector<std::string> top;
  for (const auto& entry : names_)
    if (entry.first.find('/') == std::string::npos) top.push_back(entry.first);
  return top;
}

std::size_t Disk::UnsyncedNameChanges() const {
  return changes_.size();
}

// Starts from the synced names and replays the log in order; a `kept` beyond its end means all of
// it. With "a" synced and then renamed to "b", 0 gives only "a" and 1 gives only "b".
std::map<std::string, int> Disk::NamesAfterPowerCut(std::size_t kept) const {
  std::map<std::string, int> kept_names = synced_names_;
  for (std::size_t i = 0; i < kept && i < changes_.size(); ++i) {
    const NameChange& change = changes_[i];
    if (change.kind == NameChange::kRemove) kept_names.erase(change.name);
    if (change.kind == NameChange::kRename) {
      // Both old names go before the new one is set below, because on a case-insensitive volume
      // they can be one entry: renaming "a" to "A" logs "a" as both.
      kept_names.erase(change.other);
      kept_names.erase(change.replaced);
    }
    if (change.kind != NameChange::kRemove) kept_names[change.name] = change.node;
  }
  return kept_names;
}

// Contents come from the last Sync, so a file whose creation is kept but which was never synced
// comes back empty.
std::map<std::string, std::string> Disk::PowerCut(std::size_t kept) const {
  std::map<std::string, std::string> files;
  for (const auto& [name, node] : NamesAfterPowerCut(kept))
    if (!NodeAt(node).directory) files[name] = NodeAt(node).durable;
  return files;
}

std::map<std::string, unsigned> Disk::PowerCutModes(std::size_t kept) const {
  std::map<std::string, unsigned> modes;
  for (const auto& [name, node] : NamesAfterPowerCut(kept)) modes[name] = NodeAt(node).durable_mode;
  return modes;
}

// Unsynced names and data carry over, as the end of a run is no power cut; only the open files and
// the place in volume.read_sizes start afresh.
Disk Disk::ForNextRun() const {
  Disk next = *this;
  next.open_files_.clear();
  next.reads_ = 0;
  return next;
}

Disk Disk::AfterPowerCut(std::size_t kept) const {
  Disk after = ForNextRun();
  for (Node& node : after.nodes_) {
    node.data = node.durable;
    node.mode = node.durable_mode;
  }
  // Worked out from this disk, which stays unchanged, so a test can try each count up to
  // UnsyncedNameChanges() on the same disk.
  after.names_ = after.synced_names_ = NamesAfterPowerCut(kept);
  after.changes_.clear();
  return after;
}

// ---- The disk's insides ----------------------------------------------------------

// The name as the disk stores it, or "" when there is no such entry.
std::string Disk::Stored(const std::string& name) const {
  // The exact spelling is tried first; the scan for another letter case runs only when that fails.
  // As "" means no entry, no entry may have an empty name.
  if (names_.count(name) != 0) return name;
  if (volume.case_insensitive)
    for (const auto& entry : names_)
      if (SameIgnoringCase(entry.first, name)) return entry.first;
  return "";
}

int Disk::NodeOf(const std::string& name) const {
  std::string stored = Stored(name);
  return stored.empty() ? -1 : names_.at(stored);
}

// Nodes are passed around by index because adding one may move the vector's storage; a reference
// from here must not be kept across Put, MakeDirectory or Create.
Disk::Node& Disk::NodeAt(int node) {
  return nodes_[static_cast<std::size_t>(node)];
}

const Disk::Node& Disk::NodeAt(int node) const {
  return nodes_[static_cast<std::size_t>(node)];
}

// The handle is an index into open_files_, so the file must have been opened on this disk in this
// run and not yet closed.
Disk::OpenFile& Disk::OpenAt(platform::File file) {
  return open_files_[static_cast<std::size_t>(file.handle)];
}

const Disk::OpenFile& Disk::OpenAt(platform::File file) const {
  return open_files_[static_cast<std::size_t>(file.handle)];
}

// What the user the program runs as may do.
bool Disk::MayRead(const Node& node) const {
  return volume.user == 0 || (node.mode & 0400) != 0;
}

bool Disk::MayWrite(const Node& node) const {
  return volume.user == 0 || (node.mode & 0200) != 0;
}

// The mode of the containing directory decides, not that of the entry: for "d/x" it is the mode of
// "d", for "x" it is volume.top_mode. A parent that is missing counts as mode 0.
bool Disk::MayChangeNamesBeside(const std::string& name) const {
  if (volume.user == 0) return true;
  std::string parent = ParentOf(name);
  int directory = parent.empty() ? -1 : NodeOf(parent);
  unsigned mode = parent.empty() ? volume.top_mode : directory >= 0 ? NodeAt(directory).mode : 0;
  return (mode & 0200) != 0;
}

int Disk::Open(int node, platform::File& file) {
  open_files_.push_back({node, 0});
  file.handle = static_cast<std::intptr_t>(open_files_.size() - 1);
  return 0;
}

// A new empty file of that name, in a directory that must be there.
int Disk::Create(const std::string& name, platform::File& file) {
  std::string parent = ParentOf(name);
  // Comes before the permission check, which would otherwise turn a missing parent into EACCES for
  // a user other than root.
  if (!parent.empty() && (NodeOf(parent) < 0 || !NodeAt(NodeOf(parent)).directory)) return ENOENT;
  if (!MayChangeNamesBeside(name)) return EACCES;
  nodes_.push_back({false, "", "", volume.new_file_mode, volume.new_file_mode});
  int node = static_cast<int>(nodes_.size() - 1);
  names_[name] = node;
  changes_.push_back({NameChange::kAdd, name, "", node, ""});
  return Open(node, file);
}

void Disk::RemoveName(const std::string& stored) {
  // Logged before the erase, while the name still leads to its node; `stored` must be the spelling
  // that Stored gave.
  changes_.push_back({NameChange::kRemove, stored, "", names_[stored], ""});
  names_.erase(stored);
}

// ---- The file calls --------------------------------------------------------------

int Disk::OpenForReading(const std::string& name, platform::File& file) {
  int node = NodeOf(name);
  if (node < 0) return ENOENT;
  if (NodeAt(node).directory) return EISDIR;
  if (!MayRead(NodeAt(node))) return EACCES;
  return Open(node, file);
}

int Disk::CreateForWriting(const std::string& name, platform::File& file) {
  std::string stored = Stored(name);
  if (stored.empty()) return Create(name, file);
  if (NodeAt(names_[stored]).directory) return EISDIR;
  // Always a new file, as on the systems: what the name stood for is
  // removed, where its name may be, whatever the file's own mode.
  if (!MayChangeNamesBeside(stored)) return EACCES;
  // Removal and creation are two changes in the log, so a power cut that keeps only the first
  // leaves neither the old file nor the new one. Files already open on the old node, and its other
  // links, keep the old bytes.
  RemoveName(stored);
  return Create(stored, file);
}

int Disk::OpenForAppending(const std::string& name, platform::File& file) {
  int node = NodeOf(name);
  if (node < 0) return Create(name, file);
  if (NodeAt(node).directory) return EISDIR;
  if (!MayWrite(NodeAt(node))) return EACCES;
  return Open(node, file);
}

int Disk::Read(platform::File file, void* bytes, std::size_t n, std::size_t* got) {
  OpenFile& open = OpenAt(file);
  const std::string& data = NodeAt(open.node).data;
  // Truncate can leave the position past the end, where the plain subtraction would wrap to a huge
  // count.
  std::size_t left = open.position < data.size() ? data.size() - open.position : 0;
  if (!volume.read_sizes.empty()) {
    // The counter is shared by all files. With sizes {3, 1}, reads of 4 from a 10-byte file give
    // 3, 1, 3, 1, 2 and then 0.
    std::size_t most = volume.read_sizes[reads_++ % volume.read_sizes.size()];
    if (most < left) left = most;
  }
  *got = n < left ? n : left;
  std::memcpy(bytes, data.data() + open.position, *got);
  open.position += *got;
  return 0;
}

void Disk::Append(platform::File file, const void* bytes, std::size_t n) {
  NodeAt(OpenAt(file).node).data.append(static_cast<const char*>(bytes), n);
}

std::uint64_t Disk::Size(platform::File file) const {
  return NodeAt(OpenAt(file).node).data.size();
}

// Neither moves the file's position nor takes a turn from volume.read_sizes, so mixing it with
// Read leaves the sequence of reads as it was.
void Disk::ReadAt(platform::File file, std::uint64_t offset, void* bytes, std::size_t n,
                  std::size_t* got) const {
  const std::string& data = NodeAt(OpenAt(file).node).data;
  std::size_t left = offset < data.size() ? data.size() - offset : 0;
  *got = n < left ? n : left;
  std::memcpy(bytes, data.data() + offset, *got);
}

// Only shortens; a size at or beyond the end changes nothing. The durable bytes stay until the
// next Sync.
void Disk::Truncate(platform::File file, std::uint64_t size) {
  std::string& data = NodeAt(OpenAt(file).node).data;
  if (size < data.size()) data.resize(size);
}

// Covers the bytes and mode but not the name: a new file also needs SyncNames before it is sure to
// outlast a power cut.
void Disk::Sync(platform::File file) {
  Node& node = NodeAt(OpenAt(file).node);
  node.durable = node.data;
  node.durable_mode = node.mode;
}

int Disk::CopyMode(platform::File from, platform::File to) {
  Node& fresh = NodeAt(OpenAt(to).node);
  unsigned wanted = NodeAt(OpenAt(from).node).mode;
  // Every file belongs to the user, whose mode changes the volume may
  // still refuse; whether that matters is decided as the POSIX half does.
  if (volume.mode_refusal == 0) {
    fresh.mode = wanted;
    return 0;
  }
  // A refusal leaves the mode as it was; the shared POSIX rule judges from the wanted and the
  // present mode whether to report it.
  return platform::refusals::ModeRefusalIsHarmless(volume.mode_refusal, wanted, fresh.mode)
             ? 0
             : volume.mode_refusal;
}

void Disk::Close(platform::File& file) {
  // The slot is kept, not erased, so the handles of files opened later still point at their own
  // entries.
  OpenAt(file).node = -1;
  file.handle = -1;
}

int Disk::Remove(const std::string& name) {
  std::string stored = Stored(name);
  if (stored.empty()) return ENOENT;
  if (NodeAt(names_[stored]).directory) return EISDIR;
  if (!MayChangeNamesBeside(stored)) return EACCES;
  RemoveName(stored);
  return 0;
}

int Disk::Rename(const std::string& from, const std::string& to) {
  std::string moved = Stored(from);
  if (moved.empty()) return ENOENT;
  std::string replaced = Stored(to);
  if (!replaced.empty() && NodeAt(names_[replaced]).directory) return EISDIR;
  if (!MayChangeNamesBeside(moved) || !MayChangeNamesBeside(to)) return EACCES;
  int node = names_[moved];
  names_.erase(moved);
  names_.erase(replaced);
  // The name as the rename gave it, on a case-insensitive volume too.
  names_[to] = node;
  // One change for the whole move, so a power cut leaves the names as before or after it, never
  // with the target missing in between.
  changes_.push_back({NameChange::kRename, to, moved, node, replaced});
  return 0;
}

int Disk::Link(const std::string& existing, const std::string& link) {
  if (volume.link_refusal != 0)
    return platform::refusals::MeansNoLinks(volume.link_refusal) ? platform::kNoLinks
                                                                 : volume.link_refusal;
  std::string stored = Stored(existing);
  if (stored.empty()) return ENOENT;
  // Unlike Rename, a link never replaces an entry, and on a case-insensitive volume a name
  // differing only in case counts as taken.
  if (!Stored(link).empty()) return EEXIST;
  if (!MayChangeNamesBeside(link)) return EACCES;
  int node = names_[stored];
  names_[link] = node;
  changes_.push_back({NameChange::kLink, link, stored, node, ""});
  return 0;
}

// Hard links, and spellings that find the same entry, compare equal; two missing names do not,
// though both give -1.
bool Disk::IsSameFile(const std::string& a, const std::string& b) const {
  int node = NodeOf(a);
  return node >= 0 && node == NodeOf(b);
}

void Disk::SyncNames() {
  synced_names_ = names_;
  changes_.clear();
}

// The pointer leads into nodes_, so use it before any call that adds a node or changes this file.
const std::string* Disk::FileBytes(const std::string& name) const {
  int node = NodeOf(name);
  return node >= 0 && !NodeAt(node).directory ? &NodeAt(node).data : nullptr;
}

platform::Entry Disk::Probe(const char* name) const {
  return Stored(name).empty() ? platform::Entry::kMissing : platform::Entry::kThere;
}

bool Disk::List(const char* directory, chars::NameMatch& match) const {
  std::string prefix = std::strcmp(directory, ".") == 0 ? "" : directory;
  if (!prefix.empty()) {
    if (prefix.back() == '/') prefix.pop_back();
    int node = NodeOf(prefix);
    if (node < 0 || !NodeAt(node).directory) return false;
    // The slash keeps "d" from matching "dir/x". With prefix "d/", "d/x" is offered as "x", and
    // "d/e/f" is passed over for its further slash.
    prefix += '/';
  }
  for (const auto& entry : names_) {
    const std::string& name = entry.first;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.find('/', prefix.size()) == std::string::npos)
      match.Offer(name.c_str() + prefix.size());
  }
  return true;
}

}  // namespace fake
