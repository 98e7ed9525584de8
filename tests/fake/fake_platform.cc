#include "tests/fake/fake_platform.h"

#include <errno.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "chars/name_match.h"
#include "platform/name_lookup.h"
#include "platform/refusals-posix.h"

namespace fake {
namespace {

// A run's way back to Run(): platform::Exit and a crash jump here. Nothing
// between here and there may need a destructor run: the programs keep to
// plain data, and the fake's own calls hold no objects when they jump.
std::jmp_buf* way_back = nullptr;
int exit_status = -1;
bool crashed = false;

System& TheSystem() {
  static System system;
  return system;
}

[[noreturn]] void JumpBack() {
  if (way_back == nullptr) std::abort();  // the program ran outside Run()
  std::longjmp(*way_back, 1);
}

enum class Verdict { kGo, kFail, kShort };

// Counts the call, and says whether the fault strikes it.
Verdict Intercept(Op op, const char* name, int& code) {
  System& s = TheSystem();
  s.calls.push_back({op, name != nullptr ? name : ""});
  if (!s.fault || s.fault_hit) return Verdict::kGo;
  const Fault& f = *s.fault;
  int count = 0;
  for (const Call& call : s.calls)
    if (f.op == Op::kAny || call.op == f.op) ++count;
  if ((f.op != Op::kAny && f.op != op) || count != f.nth) return Verdict::kGo;
  s.fault_hit = true;
  if (f.kind == Fault::kCrash) {
    crashed = true;
    JumpBack();
  }
  code = f.code;
  return f.kind == Fault::kShortWrite ? Verdict::kShort : Verdict::kFail;
}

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

// The name as the disk stores it, or "" when there is no such entry.
std::string Stored(const std::string& name) {
  System& s = TheSystem();
  if (s.names.count(name) != 0) return name;
  if (s.case_insensitive)
    for (const auto& entry : s.names)
      if (SameIgnoringCase(entry.first, name)) return entry.first;
  return "";
}

int NodeOf(const std::string& name) {
  std::string stored = Stored(name);
  return stored.empty() ? -1 : TheSystem().names[stored];
}

System::Node& NodeAt(int node) {
  return TheSystem().nodes[static_cast<std::size_t>(node)];
}

System::OpenFile& OpenAt(platform::File file) {
  return TheSystem().open_files[static_cast<std::size_t>(file.handle)];
}

// What the user the program runs as may do.
bool MayRead(const System::Node& node) {
  return TheSystem().user == 0 || (node.mode & 0400) != 0;
}
bool MayWrite(const System::Node& node) {
  return TheSystem().user == 0 || (node.mode & 0200) != 0;
}
bool MayChangeNamesBeside(const std::string& name) {
  System& s = TheSystem();
  if (s.user == 0) return true;
  std::string parent = ParentOf(name);
  int directory = parent.empty() ? -1 : NodeOf(parent);
  unsigned mode = parent.empty() ? s.top_mode : directory >= 0 ? NodeAt(directory).mode : 0;
  return (mode & 0200) != 0;
}

int Open(int node, platform::File& file) {
  System& s = TheSystem();
  s.open_files.push_back({node, 0});
  file.handle = static_cast<std::intptr_t>(s.open_files.size() - 1);
  return 0;
}

// A new empty file of that name, in a directory that must be there.
int Create(const std::string& name, platform::File& file) {
  System& s = TheSystem();
  std::string parent = ParentOf(name);
  if (!parent.empty() && (NodeOf(parent) < 0 || !NodeAt(NodeOf(parent)).directory)) return ENOENT;
  if (!MayChangeNamesBeside(name)) return EACCES;
  s.nodes.push_back({false, "", "", s.new_file_mode, s.new_file_mode});
  int node = static_cast<int>(s.nodes.size() - 1);
  s.names[name] = node;
  s.changes.push_back({System::NameChange::kAdd, name, "", node, ""});
  return Open(node, file);
}

void RemoveName(const std::string& stored) {
  System& s = TheSystem();
  s.changes.push_back({System::NameChange::kRemove, stored, "", s.names[stored], ""});
  s.names.erase(stored);
}

// The disk as the POSIX half's name look-up asks about it.
struct FakeVolume {
  platform::Entry Probe(const char* name) {
    return Stored(name).empty() ? platform::Entry::kMissing : platform::Entry::kThere;
  }
  bool List(const char* directory, chars::NameMatch& match) {
    std::string prefix = std::strcmp(directory, ".") == 0 ? "" : directory;
    if (!prefix.empty()) {
      if (prefix.back() == '/') prefix.pop_back();
      int node = NodeOf(prefix);
      if (node < 0 || !NodeAt(node).directory) return false;
      prefix += '/';
    }
    for (const auto& entry : TheSystem().names) {
      const std::string& name = entry.first;
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      if (name.find('/', prefix.size()) == std::string::npos)
        match.Offer(name.c_str() + prefix.size());
    }
    return true;
  }
};

}  // namespace

const char* NameOf(Op op) {
  static const char* const kNames[] = {
      "OpenForReading",
      "CreateForWriting",
      "OpenForAppending",
      "ReadBytes",
      "WriteBytes",
      "FileSize",
      "ReadAt",
      "Truncate",
      "SyncFile",
      "CopyAttributes",
      "LockFile",
      "CloseFile",
      "RemoveFile",
      "RenameFile",
      "LinkFile",
      "SyncDirectoryOf",
      "WriteStandardOutput",
      "RunProgram",
      "AbsoluteName",
      "RunEmulator",
      "any call",
  };
  return kNames[static_cast<int>(op)];
}

void System::Put(const std::string& name, const std::string& bytes, unsigned mode) {
  int node = names.count(name) ? names[name] : -1;
  if (node < 0) {
    nodes.push_back({});
    node = static_cast<int>(nodes.size() - 1);
  }
  nodes[static_cast<std::size_t>(node)] = {false, bytes, bytes, mode, mode};
  names[name] = synced_names[name] = node;
}

void System::MakeDirectory(const std::string& name) {
  nodes.push_back({true, "", "", 0755, 0755});
  names[name] = synced_names[name] = static_cast<int>(nodes.size() - 1);
}

std::map<std::string, std::string> System::Files() const {
  std::map<std::string, std::string> files;
  for (const auto& [name, node] : names)
    if (!nodes[static_cast<std::size_t>(node)].directory)
      files[name] = nodes[static_cast<std::size_t>(node)].data;
  return files;
}

std::map<std::string, unsigned> System::Modes() const {
  std::map<std::string, unsigned> modes;
  for (const auto& [name, node] : names) modes[name] = nodes[static_cast<std::size_t>(node)].mode;
  return modes;
}

std::size_t System::UnsyncedNameChanges() const {
  return changes.size();
}

std::map<std::string, int> System::NamesAfterPowerCut(std::size_t kept) const {
  std::map<std::string, int> kept_names = synced_names;
  for (std::size_t i = 0; i < kept && i < changes.size(); ++i) {
    const NameChange& change = changes[i];
    if (change.kind == NameChange::kRemove) kept_names.erase(change.name);
    if (change.kind == NameChange::kRename) {
      kept_names.erase(change.other);
      kept_names.erase(change.replaced);
    }
    if (change.kind != NameChange::kRemove) kept_names[change.name] = change.node;
  }
  return kept_names;
}

std::map<std::string, std::string> System::PowerCut(std::size_t kept) const {
  std::map<std::string, std::string> files;
  for (const auto& [name, node] : NamesAfterPowerCut(kept))
    if (!nodes[static_cast<std::size_t>(node)].directory)
      files[name] = nodes[static_cast<std::size_t>(node)].durable;
  return files;
}

std::map<std::string, unsigned> System::PowerCutModes(std::size_t kept) const {
  std::map<std::string, unsigned> modes;
  for (const auto& [name, node] : NamesAfterPowerCut(kept))
    modes[name] = nodes[static_cast<std::size_t>(node)].durable_mode;
  return modes;
}

System System::ForNextRun() const {
  System next = *this;
  next.fault.reset();
  next.fault_hit = false;
  next.calls.clear();
  next.doors.clear();
  next.emulators.clear();
  next.open_files.clear();
  next.key_at = 0;
  next.reads = 0;
  next.key_input_on = false;
  next.out.clear();
  next.out_writes.clear();
  next.screen.clear();
  return next;
}

System System::AfterPowerCut(std::size_t kept) const {
  System after = ForNextRun();
  for (Node& node : after.nodes) {
    node.data = node.durable;
    node.mode = node.durable_mode;
  }
  after.names = after.synced_names = NamesAfterPowerCut(kept);
  after.changes.clear();
  return after;
}

System& Reset() {
  TheSystem() = System();
  return TheSystem();
}

System& Current() {
  return TheSystem();
}

Outcome Run(Entry entry, const std::vector<std::string>& args) {
  std::vector<std::string> words = {"program"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  std::jmp_buf here;
  way_back = &here;
  exit_status = -1;
  crashed = false;
  // A main routine never returns: it ends through platform::Exit, which
  // comes back here.
  if (setjmp(here) == 0) entry(static_cast<int>(words.size()), argv.data());
  way_back = nullptr;
  System& s = TheSystem();
  return Outcome{crashed ? -1 : exit_status, crashed, s.out, s.screen};
}

}  // namespace fake

// ---- The seam ------------------------------------------------------------------

namespace platform {

using fake::Op;
using fake::TheSystem;
using fake::Verdict;

const char kLineEnd[] = "\n";
const bool kSlashBeginsAbsoluteNames = true;
const char* const kDefaultEmulator = "dosbox";
const char kDirectorySeparator = '/';

TimeOfDay LocalTimeOfDay() {
  return TheSystem().time;
}

Date LocalDate() {
  return TheSystem().date;
}

std::uint64_t MonotonicMilliseconds() {
  fake::System& s = TheSystem();
  s.milliseconds += s.milliseconds_per_reading;
  return s.milliseconds;
}

bool StandardOutputIsTerminal() {
  return TheSystem().terminal;
}

int WriteStandardOutput(const void* bytes, std::size_t n) {
  int code = 0;
  Verdict verdict = fake::Intercept(Op::kWriteStandardOutput, "standard output", code);
  if (verdict == Verdict::kFail) return code;
  std::size_t taken = verdict == Verdict::kShort ? n / 2 : n;
  TheSystem().out.append(static_cast<const char*>(bytes), taken);
  TheSystem().out_writes.push_back(TheSystem().out.size());
  return verdict == Verdict::kShort ? platform::kDiskFull : 0;
}

void Exit(int status) {
  TheSystem().key_input_on = false;  // as the real halves put the keyboard back
  fake::exit_status = status;
  fake::JumpBack();
}

void InstallBreakHandling() {}

// The fake's breaks come only at the question, where nothing is unwritten.
void NoteUnwrittenOutput(const unsigned char*, const volatile std::size_t*) {}

void LookUpName(const char* formed, Path& actual) {
  fake::FakeVolume volume;
  LookUpNameOn(volume, formed, actual);
}

int OpenForReading(const Path& name, File& file) {
  int code = 0;
  if (fake::Intercept(Op::kOpenForReading, name.text, code) != Verdict::kGo) return code;
  int node = fake::NodeOf(name.text);
  if (node < 0) return ENOENT;
  if (fake::NodeAt(node).directory) return EISDIR;
  if (!fake::MayRead(fake::NodeAt(node))) return EACCES;
  return fake::Open(node, file);
}

int CreateForWriting(const Path& name, File& file) {
  int code = 0;
  if (fake::Intercept(Op::kCreateForWriting, name.text, code) != Verdict::kGo) return code;
  std::string stored = fake::Stored(name.text);
  if (stored.empty()) return fake::Create(name.text, file);
  int node = TheSystem().names[stored];
  if (fake::NodeAt(node).directory) return EISDIR;
  // Always a new file, as on the systems: what the name stood for is
  // removed, where its name may be, whatever the file's own mode.
  if (!fake::MayChangeNamesBeside(stored)) return EACCES;
  fake::RemoveName(stored);
  return fake::Create(stored, file);
}

int OpenForAppending(const Path& name, File& file) {
  int code = 0;
  if (fake::Intercept(Op::kOpenForAppending, name.text, code) != Verdict::kGo) return code;
  int node = fake::NodeOf(name.text);
  if (node < 0) return fake::Create(name.text, file);
  if (fake::NodeAt(node).directory) return EISDIR;
  if (!fake::MayWrite(fake::NodeAt(node))) return EACCES;
  return fake::Open(node, file);
}

int ReadBytes(File file, void* bytes, std::size_t n, std::size_t* got) {
  int code = 0;
  if (fake::Intercept(Op::kReadBytes, nullptr, code) != Verdict::kGo) return code;
  fake::System::OpenFile& open = fake::OpenAt(file);
  const std::string& data = fake::NodeAt(open.node).data;
  std::size_t left = open.position < data.size() ? data.size() - open.position : 0;
  fake::System& s = TheSystem();
  if (!s.read_sizes.empty()) {
    std::size_t most = s.read_sizes[s.reads++ % s.read_sizes.size()];
    if (most < left) left = most;
  }
  *got = n < left ? n : left;
  std::memcpy(bytes, data.data() + open.position, *got);
  open.position += *got;
  return 0;
}

int WriteBytes(File file, const void* bytes, std::size_t n) {
  int code = 0;
  Verdict verdict = fake::Intercept(Op::kWriteBytes, nullptr, code);
  if (verdict == Verdict::kFail) return code;
  std::size_t taken = verdict == Verdict::kShort ? n / 2 : n;
  fake::NodeAt(fake::OpenAt(file).node).data.append(static_cast<const char*>(bytes), taken);
  return verdict == Verdict::kShort ? platform::kDiskFull : 0;
}

int FileSize(File file, std::uint64_t* size) {
  int code = 0;
  if (fake::Intercept(Op::kFileSize, nullptr, code) != Verdict::kGo) return code;
  *size = fake::NodeAt(fake::OpenAt(file).node).data.size();
  return 0;
}

int ReadAt(File file, std::uint64_t offset, void* bytes, std::size_t n, std::size_t* got) {
  int code = 0;
  if (fake::Intercept(Op::kReadAt, nullptr, code) != Verdict::kGo) return code;
  const std::string& data = fake::NodeAt(fake::OpenAt(file).node).data;
  std::size_t left = offset < data.size() ? data.size() - offset : 0;
  *got = n < left ? n : left;
  std::memcpy(bytes, data.data() + offset, *got);
  return 0;
}

int Truncate(File file, std::uint64_t size) {
  int code = 0;
  if (fake::Intercept(Op::kTruncate, nullptr, code) != Verdict::kGo) return code;
  std::string& data = fake::NodeAt(fake::OpenAt(file).node).data;
  if (size < data.size()) data.resize(size);
  return 0;
}

int SyncFile(File file) {
  int code = 0;
  if (fake::Intercept(Op::kSyncFile, nullptr, code) != Verdict::kGo) return code;
  fake::System::Node& node = fake::NodeAt(fake::OpenAt(file).node);
  node.durable = node.data;
  node.durable_mode = node.mode;
  return 0;
}

int CopyAttributes(File from, File to) {
  int code = 0;
  if (fake::Intercept(Op::kCopyAttributes, nullptr, code) != Verdict::kGo) return code;
  fake::System& s = TheSystem();
  fake::System::Node& fresh = fake::NodeAt(fake::OpenAt(to).node);
  unsigned wanted = fake::NodeAt(fake::OpenAt(from).node).mode;
  // Every file belongs to the user, whose mode changes the volume may
  // still refuse; whether that matters is decided as the POSIX half does.
  int refused = s.mode_refusal;
  if (refused == 0) {
    fresh.mode = wanted;
    return 0;
  }
  return refusals::ModeRefusalIsHarmless(refused, wanted, fresh.mode) ? 0 : refused;
}

int LockFile(File) {
  int code = 0;
  if (fake::Intercept(Op::kLockFile, nullptr, code) != Verdict::kGo) return code;
  return 0;
}

int CloseFile(File& file) {
  int code = 0;
  Verdict verdict = fake::Intercept(Op::kCloseFile, nullptr, code);
  fake::OpenAt(file).node = -1;
  file.handle = -1;  // closed whatever the result
  return verdict == Verdict::kGo ? 0 : code;
}

int RemoveFile(const Path& name) {
  int code = 0;
  if (fake::Intercept(Op::kRemoveFile, name.text, code) != Verdict::kGo) return code;
  std::string stored = fake::Stored(name.text);
  if (stored.empty()) return ENOENT;
  if (fake::NodeAt(TheSystem().names[stored]).directory) return EISDIR;
  if (!fake::MayChangeNamesBeside(stored)) return EACCES;
  fake::RemoveName(stored);
  return 0;
}

int RenameFile(const Path& from, const Path& to) {
  int code = 0;
  if (fake::Intercept(Op::kRenameFile, from.text, code) != Verdict::kGo) return code;
  fake::System& s = TheSystem();
  std::string moved = fake::Stored(from.text);
  if (moved.empty()) return ENOENT;
  std::string replaced = fake::Stored(to.text);
  if (!replaced.empty() && fake::NodeAt(s.names[replaced]).directory) return EISDIR;
  if (!fake::MayChangeNamesBeside(moved) || !fake::MayChangeNamesBeside(to.text)) return EACCES;
  int node = s.names[moved];
  s.names.erase(moved);
  s.names.erase(replaced);
  // The name as the rename gave it, on a case-insensitive volume too.
  s.names[to.text] = node;
  s.changes.push_back({fake::System::NameChange::kRename, to.text, moved, node, replaced});
  return 0;
}

int LinkFile(const Path& existing, const Path& link) {
  int code = 0;
  if (fake::Intercept(Op::kLinkFile, existing.text, code) != Verdict::kGo) return code;
  fake::System& s = TheSystem();
  if (s.link_refusal != 0)
    return refusals::MeansNoLinks(s.link_refusal) ? kNoLinks : s.link_refusal;
  std::string stored = fake::Stored(existing.text);
  if (stored.empty()) return ENOENT;
  if (!fake::Stored(link.text).empty()) return EEXIST;
  if (!fake::MayChangeNamesBeside(link.text)) return EACCES;
  int node = s.names[stored];
  s.names[link.text] = node;
  s.changes.push_back({fake::System::NameChange::kLink, link.text, stored, node, ""});
  return 0;
}

bool IsSameFile(const Path& a, const Path& b) {
  int node = fake::NodeOf(a.text);
  return node >= 0 && node == fake::NodeOf(b.text);
}

int SyncDirectoryOf(const Path& name) {
  int code = 0;
  if (fake::Intercept(Op::kSyncDirectoryOf, name.text, code) != Verdict::kGo) return code;
  TheSystem().synced_names = TheSystem().names;
  TheSystem().changes.clear();
  return 0;
}

bool RunProgram(const char* name, const unsigned char* command_line, std::size_t n) {
  int code = 0;
  if (fake::Intercept(Op::kRunProgram, name, code) != Verdict::kGo) return false;
  TheSystem().doors.push_back({name, std::string(reinterpret_cast<const char*>(command_line), n)});
  return TheSystem().door_starts;
}

bool BeginKeyInput() {
  if (!TheSystem().keyboard) return false;
  TheSystem().key_input_on = true;
  return true;
}

int ReadKey() {
  fake::System& s = TheSystem();
  if (s.key_at >= s.keys.size()) return -1;
  int key = s.keys[s.key_at++];
  if (key != fake::kBreakKey) return key;
  // The break at the question: "^C" on the screen, the keyboard put back.
  s.screen += "^C\n";
  s.key_input_on = false;
  fake::exit_status = 255;
  fake::JumpBack();
}

void EndKeyInput() {
  TheSystem().key_input_on = false;
}

int AbsoluteName(const Path& name, Path& absolute) {
  int code = 0;
  if (fake::Intercept(Op::kAbsoluteName, name.text, code) != Verdict::kGo) return code;
  std::string full = name.text[0] == '/'             ? std::string(name.text)
                     : std::string(name.text) == "." ? TheSystem().directory
                                                     : TheSystem().directory + "/" + name.text;
  std::strncpy(absolute.text, full.c_str(), Path::kCapacity - 1);
  absolute.text[Path::kCapacity - 1] = 0;
  return 0;
}

unsigned long ProcessNumber() {
  return 4242;
}

bool EmulatorText(const Path& name, Path& text) {
  std::memcpy(text.text, name.text, std::strlen(name.text) + 1);
  return true;
}

int StartEmulator(const EmulatorStart& start) {
  int code = 0;
  if (fake::Intercept(Op::kRunEmulator, start.program, code) != Verdict::kGo) return code;
  fake::System& s = TheSystem();
  if (!s.emulator_starts) return ENOENT;
  fake::EmulatorRun run;
  run.program = start.program;
  run.search = start.search;
  run.window = start.window;
  run.output = start.output != nullptr;
  const std::string here = s.directory + "/";
  for (const char* const* a = start.arguments; *a != nullptr; ++a) {
    run.arguments.push_back(*a);
    std::string name = *a;
    if (name.compare(0, here.size(), here) == 0) name = name.substr(here.size());
    int node = fake::NodeOf(name.c_str());
    if (node >= 0 && !fake::NodeAt(node).directory) run.files[*a] = fake::NodeAt(node).data;
  }
  s.emulators.push_back(run);
  if (start.output != nullptr)
    fake::NodeAt(fake::OpenAt(*start.output).node).data += s.emulator_output;
  s.emulator_running = true;
  return 0;
}

int FinishEmulator() {
  fake::System& s = TheSystem();
  s.emulator_running = false;
  return s.emulator_status;
}

void EndEmulator() {
  TheSystem().emulator_running = false;
}

int RunEmulator(const EmulatorStart& start, int& status) {
  int code = StartEmulator(start);
  if (code == 0) status = FinishEmulator();
  return code;
}

// The caller's line has no fake: zdrbox's line is tested with the real
// parts. A run on the fake that asks for a caller finds none.
int OpenStandardStreams(Stream&, Stream&) {
  return EBADF;
}

int OpenInheritedSocket(std::uint64_t, Stream&) {
  return ENOTSOCK;
}

int ReadStream(const Stream&, void*, std::size_t, std::size_t* got) {
  *got = 0;
  return kStreamEnded;
}

int WriteStream(const Stream&, const void*, std::size_t, std::size_t* put) {
  *put = 0;
  return kStreamEnded;
}

void CloseStream(Stream& stream) {
  stream = Stream{};
}

void ReleaseStream(Stream& stream) {
  stream = Stream{};
}

int ListenOnLoopback(Listener&) {
  return EACCES;
}

int AcceptConnection(const Listener&, Stream& connection) {
  connection = Stream{};
  return 0;
}

void CloseListener(Listener& listener) {
  listener = Listener{};
}

bool IsEmulatorsConnection(const Stream&, const Listener&) {
  return false;
}

int KeepOffTheNetwork() {
  return kSharedNetwork;
}

int WaitForLine(StreamWatch*, std::size_t, const Listener*, std::uint32_t, LineEvents& events) {
  events = LineEvents{};
  events.emulator_ended = true;
  return 0;
}

int BeginRawTerminal(const Stream&) {
  return ENOTTY;
}

void EndRawTerminal() {}

}  // namespace platform
