#include "tests/e2e/harness.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "chars/code_page_437.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the harness waits for the last output once the program ended.
constexpr milliseconds kDrainTime{2000};

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// ---- Code page 437 for Wine ---------------------------------------------------

std::string Utf8Of(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    std::uint32_t u = chars::UnicodeOf(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | u >> 6);
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | u >> 12);
      out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// UTF-8 back to code page 437; what is no such character stays as it is.
std::string Cp437Of(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t n = c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC0 && c < 0xE0 ? 2 : 1;
    std::uint32_t u = n == 3 ? c & 0x0F : n == 2 ? c & 0x1F : c;
    bool ok = i + n <= utf8.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      unsigned char cont = static_cast<unsigned char>(utf8[i + k]);
      ok = (cont & 0xC0) == 0x80;
      u = u << 6 | (cont & 0x3F);
    }
    int byte = ok ? chars::CodePage437Of(u) : -1;
    if (byte >= 0 && (n > 1 || c < 0x80)) {
      out += static_cast<char>(byte);
      i += n;
    } else {
      out += static_cast<char>(c);
      i += 1;
    }
  }
  return out;
}

// A name of the tests (code page 437) as it is on the disk the program sees.
std::string DiskName(const std::string& name) {
  return Target().wine ? Utf8Of(name) : name;
}

// Console text with the system's line ends, as the tests compare it: every
// CR LF becomes LF, after checking that no line ends otherwise.
std::string LinesOf(const std::string& raw, const char* what, const std::string& program) {
  if (!Target().wine) return raw;
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'))
      ADD_FAILURE() << program << ": a line of " << what << " ends with LF alone, at byte " << i
                    << " of " << Quoted(raw);
    text += raw[i];
  }
  return text;
}

// Without the lines that Wine's own code writes to the Unix standard error
// of a Windows program it runs, such as DOSBox for Windows: its sound
// driver's ALSA messages and "wine: Read access denied for device" when a
// program asks for the volume of Z:. No Windows program under test writes
// such lines.
std::string WithoutWinesOwnLines(const std::string& text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + at, end - at);
    if (line.rfind("ALSA lib ", 0) != 0 && line.rfind("wine: ", 0) != 0) kept += line;
    at = end;
  }
  return kept;
}

// The screen as Wine draws it on a terminal: its cursor sequences around
// every write, CR LF written as CR CR LF, and the characters in UTF-8.
std::string ScreenOf(std::string raw) {
  for (const char* sequence : {"\x1B[?25l", "\x1B[?25h"}) {
    for (std::size_t at; (at = raw.find(sequence)) != std::string::npos;)
      raw.erase(at, std::string_view(sequence).size());
  }
  for (std::size_t at; (at = raw.find("\r\r\n")) != std::string::npos;) raw.erase(at, 1);
  return Cp437Of(raw);
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Errno(const char* what) {
  return std::string(what) + ": " + strerror(errno);
}

void SetCloseOnExec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}
void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

bool WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  ok = close(fd) == 0 && ok;
  return ok && chmod(path.c_str(), mode) == 0;
}

bool ReadFile(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t r = read(fd, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(r));
  }
  close(fd);
  return true;
}

// Makes every parent directory of `name` (relative to `base`).
void MakeParents(const std::string& base, const std::string& name) {
  for (std::size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    mkdir((base + "/" + name.substr(0, slash)).c_str(), 0755);
  }
}

// Gives every directory below `path` the rights needed to empty it, then
// removes it all.
void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void SnapshotInto(const std::string& base, const std::string& relative, Result& result) {
  std::string path = relative.empty() ? base : base + "/" + relative;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    std::string child = relative.empty() ? name : relative + "/" + name;
    std::string shown = Target().wine ? Cp437Of(child) : child;
    struct stat st;
    if (lstat((base + "/" + child).c_str(), &st) != 0) continue;
    result.modes[shown] = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      result.directories.insert(shown);
      SnapshotInto(base, child, result);
    } else if (S_ISREG(st.st_mode)) {
      ReadFile(base + "/" + child, result.files[shown]);
    }
  }
}

// ---- The frozen clock ---------------------------------------------------

std::string FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

struct FrozenClock {
  std::string error;  // empty when faketime gave its settings
  std::map<std::string, std::string> env;
};

// Asks faketime for the environment it gives its programs: the preloaded
// library and the FAKETIME setting. Empty on failure.
std::map<std::string, std::string> AskFaketime(const std::string& faketime, const std::string& env,
                                               const std::string& timestamp) {
  std::map<std::string, std::string> settings;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return settings;
  const char* argv[] = {faketime.c_str(), "-f", timestamp.c_str(), env.c_str(), "-0", nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t r; (r = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    out.append(buffer, static_cast<std::size_t>(r));
  }
  close(fds[0]);
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\0', start);
    if (end == std::string::npos) end = out.size();
    std::string entry = out.substr(start, end - start);
    start = end + 1;
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string name = entry.substr(0, eq);
    if (name == "LD_PRELOAD" || name == "FAKETIME") settings[name] = entry.substr(eq + 1);
  }
  if (settings.size() != 2) settings.clear();
  return settings;
}

// faketime runs its program as a child of its own and waits for it, so the
// program's death by a signal would come back as faketime's status 1, and a
// Ctrl-C on the terminal would reach faketime too. The harness therefore
// asks faketime once for its settings and starts the program itself with
// them. The time is given in faketime's absolute form, a clock that stands
// still and needs none of the shared memory that faketime's "@" start
// times keep (and that goes stale across runs, giving the real time now
// and then). faketime's wrapper occasionally fails to set up its own
// semaphore under load, so it is asked a few times.
const FrozenClock& FrozenClockFor(const std::string& timestamp) {
  static std::map<std::string, FrozenClock> cache;
  auto found = cache.find(timestamp);
  if (found != cache.end()) return found->second;
  FrozenClock& clock = cache[timestamp];

  std::string faketime = FindOnPath("faketime");
  std::string env = FindOnPath("env");
  if (faketime.empty() || env.empty()) {
    clock.error = "faketime (Debian package faketime) was not found on PATH";
    return clock;
  }
  for (int attempt = 0; attempt < 10 && clock.env.empty(); ++attempt) {
    if (attempt > 0) usleep(20000);
    clock.env = AskFaketime(faketime, env, timestamp);
  }
  if (clock.env.empty())
    clock.error = faketime + " -f '" + timestamp + "' env gave no LD_PRELOAD and FAKETIME settings";
  return clock;
}

// The program's environment: the harness's own, TZ=UTC, the frozen clock,
// and what the test asked for.
bool BuildEnvironment(const Options& options, std::vector<std::string>& env, std::string& error) {
  std::map<std::string, std::string> vars;
  for (char** p = environ; *p != nullptr; ++p) {
    std::string entry = *p;
    std::size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  vars["TZ"] = "UTC";
  // Wine reads file names and arguments in the locale's character set.
  if (Target().wine) vars["LC_ALL"] = "C.UTF-8";
  if (options.frozen_clock && Target().clock_can_be_frozen) {
    const FrozenClock& clock = FrozenClockFor(*options.frozen_clock);
    if (!clock.error.empty()) {
      error = clock.error;
      return false;
    }
    std::string preload = clock.env.at("LD_PRELOAD");
    if (vars.count("LD_PRELOAD") && !vars["LD_PRELOAD"].empty())
      preload += ":" + vars["LD_PRELOAD"];
    vars["LD_PRELOAD"] = preload;
    vars["FAKETIME"] = clock.env.at("FAKETIME");
    vars.erase("FAKETIME_SHARED");
    // A sanitized build insists on coming first among the preloaded libraries.
    std::string& asan = vars["ASAN_OPTIONS"];
    asan += asan.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
  }
  for (const auto& [name, value] : options.env) vars[name] = value;
  env.clear();
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return true;
}

}  // namespace

// ---- The system --------------------------------------------------------------

const TargetTraits& Target() {
  static const TargetTraits traits = [] {
    TargetTraits s;
    const char* name = getenv("ZDR_E2E_SYSTEM");
    if (name != nullptr && std::string(name) == "wine") {
      s.wine = true;
      s.name = "wine";
      s.directory_code = 5;
      s.case_variants_coexist = false;
      s.clock_can_be_frozen = false;
      s.slash_path_rule = false;
    }
    return s;
  }();
  return traits;
}

namespace {

// The Windows cross build: ZDR_E2E_WINDOWS_BUILD, or the one the build names.
std::string WindowsBuild() {
  const char* dir = getenv("ZDR_E2E_WINDOWS_BUILD");
  if (dir != nullptr && *dir != 0) return dir;
  return ZDR_E2E_WINDOWS_BUILD_DIR;
}

std::string WindowsProgram(const std::string& relative) {
  std::string path = WindowsBuild() + "/" + relative;
  if (access(path.c_str(), R_OK) != 0)
    ADD_FAILURE() << "no " << path << ": build the Windows programs first (make windows)";
  return path;
}

}  // namespace

std::string ProgramPath(const std::string& name) {
  struct Known {
    const char* name;
    const char* native;
    const char* windows;  // in the cross build
  };
  static const Known known[] = {
      {"zdrpick", ZDR_E2E_ZDRPICK, "zdrpick/ZDRPICK.EXE"},
      {"zdrup3", ZDR_E2E_ZDRUP3, "zdrup3/ZDRUP3.EXE"},
      {"zdrup2", ZDR_E2E_ZDRUP2, "zdrup2/ZDRUP2.EXE"},
      {"zdrbox", ZDR_E2E_ZDRBOX, "zdrbox/ZDRBOX.EXE"},
      {"door", "", "tests/windows/ZDR.EXE"},
      {"emulator", "", "tests/windows/EMULATOR.EXE"},
      {"bbs", "", "tests/windows/BBS.EXE"},
  };
  for (const Known& k : known) {
    if (name != k.name) continue;
    return Target().wine ? WindowsBuild() + "/" + k.windows : k.native;
  }
  ADD_FAILURE() << "no program named " << name;
  return name;
}

File StandInDoor() {
  std::string bytes;
  if (!ReadFile(WindowsProgram("tests/windows/ZDR.EXE"), bytes))
    ADD_FAILURE() << Errno("cannot read the stand-in door");
  return File(bytes, 0755);
}

File CopyOfProgram(const std::string& path) {
  std::string bytes;
  if (!ReadFile(path, bytes)) ADD_FAILURE() << Errno("cannot read") << " " << path;
  return File(bytes, 0755);
}

// ---- Files -----------------------------------------------------------------

File Executable(std::string bytes) {
  return File(std::move(bytes), 0755);
}

File Directory(mode_t mode) {
  File file("", mode);
  file.directory = true;
  return file;
}

// ---- Terminal settings ------------------------------------------------------

termios TerminalSettingsAtStart() {
  termios t{};
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_cflag = CS8 | CREAD;
  t.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ISIG;
  for (cc_t& c : t.c_cc) c = _POSIX_VDISABLE;
  t.c_cc[VINTR] = 0x03;
  // Wine ends at once with status 0 on SIGQUIT, and would stop on SIGTSTP.
  t.c_cc[VQUIT] = Target().wine ? _POSIX_VDISABLE : 0x1C;
  t.c_cc[VERASE] = 0x7F;
  t.c_cc[VKILL] = 0x15;
  t.c_cc[VEOF] = 0x04;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

bool SameTerminalSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

bool Result::TerminalRestored() const {
  return has_terminal_settings && SameTerminalSettings(terminal_before, terminal_after);
}

// ---- Sandbox ----------------------------------------------------------------

namespace {

std::string TemporaryDirectory() {
  const char* tmp = getenv("TMPDIR");
  return tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
}

}  // namespace

Sandbox::Sandbox() : Sandbox(TemporaryDirectory()) {}

Sandbox::Sandbox(const std::string& parent) {
  std::string pattern = parent + "/zdr-e2e-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << Errno("mkdtemp") << " (" << pattern << ")";
    return;
  }
  root_ = buffer.data();
  work_ = root_ + "/work";
  if (mkdir(work_.c_str(), 0755) != 0) ADD_FAILURE() << Errno("mkdir") << " (" << work_ << ")";
}

Sandbox::~Sandbox() {
  if (!root_.empty()) RemoveTree(root_);
}

void Sandbox::Put(const std::string& name, const File& file) {
  MakeParents(work_, DiskName(name));
  std::string path = PathOf(DiskName(name));
  bool ok = file.directory ? (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) &&
                                 chmod(path.c_str(), file.mode) == 0
                           : WriteFile(path, file.bytes, file.mode);
  if (!ok) ADD_FAILURE() << Errno("cannot put") << " (" << path << ")";
}

void Sandbox::Put(const Tree& files) {
  for (const auto& [name, file] : files) Put(name, file);
}

void Sandbox::GiveTo(uid_t user) {
  // Where the volume keeps no owners, what it says is kept.
  chmod(root_.c_str(), 0755);
  std::vector<std::string> names = {work_};
  for (std::size_t i = 0; i < names.size(); ++i) {
    (void)!chown(names[i].c_str(), user, user);
    if (DIR* dir = opendir(names[i].c_str())) {
      while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(names[i] + "/" + name);
      }
      closedir(dir);
    }
  }
}

Result Sandbox::Run(const std::string& program, const Options& options) {
  Process process(*this, program, options);
  return process.Finish();
}

Result Run(const std::string& program, const Options& options) {
  Sandbox sandbox;
  return sandbox.Run(program, options);
}

// ---- Process ----------------------------------------------------------------

namespace {

// Wine starts a program, and a console the first time, much more slowly.
milliseconds TimeoutOf(const Options& options) {
  return Target().wine ? 3 * options.timeout : options.timeout;
}

}  // namespace

Process::Process(Sandbox& sandbox, const std::string& program, const Options& options)
    : sandbox_(sandbox),
      program_(program),
      deadline_(Clock::now() + TimeoutOf(options)),
      timeout_(TimeoutOf(options)) {
  sandbox.Put(options.files);
  int run = ++sandbox.runs_;
  frozen_clock_ = options.frozen_clock.has_value() && Target().clock_can_be_frozen;

  std::vector<std::string> env;
  std::string error;
  if (!BuildEnvironment(options, env, error)) {
    ADD_FAILURE() << "cannot run " << program << ": " << error;
    return;
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args;
  const bool windows_program = Target().wine && EndsWith(program, ".EXE");
  // Wine passes an argument on as it is unless it is empty or holds a blank,
  // a tab or a quotation mark, which it quotes; only then is the launcher
  // needed to give the program the command line a DOS program gets.
  bool plain = std::all_of(options.args.begin(), options.args.end(), [](const std::string& a) {
    return !a.empty() && a.find_first_of(" \t\"") == std::string::npos;
  });
  if (windows_program && plain) {
    args = {FindOnPath("wine"), program};
    for (const std::string& arg : options.args) args.push_back(Utf8Of(arg));
  } else if (windows_program) {
    std::string line = program.substr(program.rfind('/') + 1);
    if (!options.args.empty()) line += " ";
    for (std::size_t i = 0; i < options.args.size(); ++i)
      line += (i > 0 ? " " : "") + options.args[i];
    args = {FindOnPath("wine"), WindowsProgram("tests/windows/LAUNCH.EXE"), program,
            Hex(Utf8Of(line))};
  } else {
    args.push_back(program);
    args.insert(args.end(), options.args.begin(), options.args.end());
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Standard input: the given bytes from a file of the harness, or /dev/null.
  std::string input = "/dev/null";
  if (options.stdin_bytes) {
    input = sandbox.root_ + "/stdin." + std::to_string(run);
    if (!WriteFile(input, *options.stdin_bytes, 0600)) ADD_FAILURE() << Errno("stdin file");
  }
  int in_fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  int out_file_fd = -1;
  if (options.stdout_file) {
    out_file_fd = open(options.stdout_file->c_str(), O_WRONLY | O_CLOEXEC);
    if (out_file_fd < 0) ADD_FAILURE() << Errno("cannot open") << " " << *options.stdout_file;
  }
  int out[2] = {-1, -1}, err[2] = {-1, -1}, exec_status[2] = {-1, -1};
  if (in_fd < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
      pipe2(exec_status, O_CLOEXEC) != 0) {
    ADD_FAILURE() << Errno("cannot set up the standard handles");
    return;
  }

  char slave_name[128] = {};
  if (options.terminal == Terminal::kPty) {
    master_fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_fd_ < 0 || grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0 ||
        ptsname_r(master_fd_, slave_name, sizeof slave_name) != 0) {
      ADD_FAILURE() << Errno("cannot open a pseudo-terminal");
      return;
    }
    SetCloseOnExec(master_fd_);
    SetNonBlocking(master_fd_);
    slave_fd_ = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios start = TerminalSettingsAtStart();
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (slave_fd_ < 0 || tcsetattr(slave_fd_, TCSANOW, &start) != 0 ||
        ioctl(slave_fd_, TIOCSWINSZ, &size) != 0 ||
        tcgetattr(slave_fd_, &result_.terminal_before) != 0) {
      ADD_FAILURE() << Errno("cannot set up the pseudo-terminal");
      return;
    }
  }
  const bool pty = options.terminal == Terminal::kPty;
  const bool stdout_on_terminal = pty && options.stdout_on_terminal;
  std::string directory = sandbox.work_;
  if (!options.directory.empty()) {
    directory += "/" + DiskName(options.directory);
    MakeParents(sandbox.work_, DiskName(options.directory) + "/.");
    if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST)
      ADD_FAILURE() << Errno("mkdir") << " (" << directory << ")";
  }
  const char* work = directory.c_str();

  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << Errno("fork");
    return;
  }
  if (pid == 0) {
    // The child: a session of its own, the terminal, the handles, then the program.
    setsid();
    int tty = -1;
    if (pty) {
      tty = open(slave_name, O_RDWR);
      if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) {
        int e = errno;
        ssize_t ignored = write(exec_status[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
      }
    }
    dup2(in_fd, STDIN_FILENO);
    dup2(out_file_fd >= 0 ? out_file_fd : out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // Wine gives a program a console only when a standard handle is a
    // terminal; standard output stays the pipe, byte for byte.
    if (tty >= 0 && windows_program) {
      dup2(tty, STDIN_FILENO);
      dup2(tty, STDERR_FILENO);
    }
    if (tty >= 0 && stdout_on_terminal) dup2(tty, STDOUT_FILENO);
    if (tty >= 0 && options.stdin_on_terminal) dup2(tty, STDIN_FILENO);
    if (tty >= 0) close(tty);
    // The test's descriptors, in two steps so that none is overwritten
    // before it is taken.
    int kept[16];
    std::size_t n = options.descriptors.size() < 16 ? options.descriptors.size() : 16;
    for (std::size_t i = 0; i < n; ++i) {
      int fd = options.descriptors[i].second;
      kept[i] = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 100);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (kept[i] < 0)
        close(options.descriptors[i].first);  // a closed standard handle, say
      else
        dup2(kept[i], options.descriptors[i].first);
    }
    struct sigaction by_default = {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    for (int s = 1; s < NSIG; ++s) sigaction(s, &by_default, nullptr);
    struct sigaction ignore = by_default;
    ignore.sa_handler = SIG_IGN;
    for (int s : options.ignored_signals) sigaction(s, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(work) == 0) execve(argv[0], argv.data(), envp.data());
    int e = errno;
    ssize_t ignored = write(exec_status[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  pid_ = pid;
  close(in_fd);
  if (out_file_fd >= 0) close(out_file_fd);
  close(out[1]);
  close(err[1]);
  close(exec_status[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  SetNonBlocking(out_fd_);
  SetNonBlocking(err_fd_);

  int exec_errno = 0;
  ssize_t got;
  while ((got = read(exec_status[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
  }
  close(exec_status[0]);
  if (got > 0) ADD_FAILURE() << "cannot start " << program << ": " << strerror(exec_errno);
}

Process::~Process() {
  if (!finished_ && pid_ > 0) {
    KillGroup();
    Reap();
  }
  CloseFd(out_fd_);
  CloseFd(err_fd_);
  CloseFd(master_fd_);
  CloseFd(slave_fd_);
}

void Process::Pump(milliseconds slice) {
  struct pollfd fds[3];
  std::string* sinks[3];
  int* owners[3];
  nfds_t n = 0;
  auto add = [&](int& fd, std::string& sink) {
    if (fd < 0) return;
    fds[n] = {fd, POLLIN, 0};
    sinks[n] = &sink;
    owners[n] = &fd;
    ++n;
  };
  add(out_fd_, result_.out);
  add(err_fd_, result_.err);
  add(master_fd_, result_.terminal);
  if (n == 0) {
    usleep(static_cast<useconds_t>(std::min<long>(slice.count(), 5) * 1000));
    return;
  }
  if (poll(fds, n, static_cast<int>(slice.count())) <= 0) return;
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[4096];
    ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
    if (r > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(r));
    } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
      // The end of a pipe, or a terminal whose every slave side is closed.
      CloseFd(*owners[i]);
    }
  }
}

bool Process::ChildEnded() {
  if (pid_ <= 0 || reaped_) return true;
  siginfo_t info = {};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid != 0;
}

namespace {

// The processes of the session `session` leads, but for the leader itself
// and those already ended: "name (pid)", read from /proc (none elsewhere).
std::vector<std::pair<pid_t, std::string>> OthersInSession(pid_t session) {
  std::vector<std::pair<pid_t, std::string>> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (struct dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != 0 || pid <= 0 || pid == session) continue;
    std::string stat;
    if (!ReadFile("/proc/" + std::string(entry->d_name) + "/stat", stat)) continue;
    // pid (name) state ppid pgrp session ...; the name may hold anything.
    std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, group = 0, sid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &group, &sid) != 4)
      continue;
    if (sid == session && state != 'Z')
      found.push_back({static_cast<pid_t>(pid), stat.substr(open + 1, close - open - 1)});
  }
  closedir(proc);
  return found;
}

}  // namespace

void Process::KillGroup() {
  // The program leads its own process group and session until it is
  // reaped, so this also ends whatever it started and left behind, in its
  // group or in another group of the session.
  if (pid_ <= 0 || reaped_) return;
  kill(-pid_, SIGKILL);
  for (const auto& [pid, name] : OthersInSession(pid_)) kill(pid, SIGKILL);
}

void Process::Reap() {
  if (pid_ <= 0 || reaped_) return;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // The preloaded clock library of a process that has none to join makes a
  // shared clock named after the process, which its children join, and
  // removes it at exit; a process that dies of a signal or leaves through
  // _exit leaves it behind.
  if (frozen_clock_) {
    std::string id = std::to_string(pid_);
    shm_unlink(("/faketime_shm_" + id).c_str());
    sem_unlink(("/faketime_sem_" + id).c_str());
  }
  if (WIFEXITED(status)) {
    result_.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.signal = WTERMSIG(status);
  }
}

void Process::DrainPipes() {
  auto until = Clock::now() + kDrainTime;
  while ((out_fd_ >= 0 || err_fd_ >= 0) && Clock::now() < until) {
    int master = master_fd_;
    master_fd_ = -1;  // the terminal never reaches its end while the harness holds the slave
    Pump(milliseconds(50));
    master_fd_ = master;
  }
  CloseFd(out_fd_);
  CloseFd(err_fd_);
}

void Process::DrainTerminal() {
  // With the slave closed, the master reads what is left and then fails.
  auto until = Clock::now() + kDrainTime;
  while (master_fd_ >= 0 && Clock::now() < until) Pump(milliseconds(50));
  CloseFd(master_fd_);
}

testing::AssertionResult Process::WaitForOutput(std::string_view wanted) {
  // The output is raw while the program runs: a Windows line ends with CR LF.
  std::string text(wanted);
  if (Target().wine) {
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
      text.insert(at, "\r");
  }
  for (;;) {
    std::size_t at = result_.out.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return testing::AssertionSuccess();
    }
    auto now = Clock::now();
    if (out_fd_ < 0 || pid_ <= 0) {
      return testing::AssertionFailure()
             << program_ << " closed its standard output before writing " << Quoted(text)
             << "; it wrote " << Quoted(result_.out.substr(matched_));
    }
    if (now >= deadline_) {
      return testing::AssertionFailure()
             << program_ << " did not write " << Quoted(text) << " within " << timeout_.count()
             << " ms; it wrote " << Quoted(result_.out.substr(matched_));
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline_ - now);
    Pump(std::min(left + milliseconds(1), milliseconds(50)));
  }
}

void Process::SendKeys(std::string_view typed) {
  // Wine takes the keys as the characters they are, in UTF-8.
  const std::string converted = Target().wine ? Utf8Of(std::string(typed)) : std::string(typed);
  std::string_view keys = converted;
  if (master_fd_ < 0) {
    ADD_FAILURE() << "SendKeys(" << Quoted(keys) << ") without an open terminal";
    return;
  }
  while (!keys.empty()) {
    ssize_t w = write(master_fd_, keys.data(), keys.size());
    if (w > 0) {
      keys.remove_prefix(static_cast<std::size_t>(w));
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (Clock::now() >= deadline_) {
        ADD_FAILURE() << "the terminal took no more keys; left: " << Quoted(keys);
        return;
      }
      Pump(milliseconds(10));  // the program may be waiting for us to read
    } else {
      ADD_FAILURE() << Errno("cannot type on the terminal");
      return;
    }
  }
}

testing::AssertionResult Process::WaitForTerminal(std::string_view text) {
  for (;;) {
    if (result_.terminal.find(text) != std::string::npos) return testing::AssertionSuccess();
    if (master_fd_ < 0 || ChildEnded() || Clock::now() >= deadline_)
      return testing::AssertionFailure()
             << program_ << " did not show " << Quoted(std::string(text))
             << " on the terminal; it showed " << Quoted(result_.terminal);
    Pump(milliseconds(10));
  }
}

testing::AssertionResult Process::WaitForKeyInput() {
  for (;;) {
    termios now{};
    if (slave_fd_ < 0 || tcgetattr(slave_fd_, &now) != 0)
      return testing::AssertionFailure() << "no terminal to read keys from";
    if ((now.c_lflag & ICANON) == 0) return testing::AssertionSuccess();
    if (ChildEnded() || Clock::now() >= deadline_)
      return testing::AssertionFailure()
             << program_ << " never read single keys; it wrote " << Quoted(result_.out);
    Pump(milliseconds(10));
  }
}

void Process::CloseTerminal() {
  // Read what the program wrote so far: a closed master loses it.
  if (master_fd_ >= 0) Pump(milliseconds(0));
  CloseFd(master_fd_);
  CloseFd(slave_fd_);  // hung up now: its settings are gone
}

void Process::Signal(int signal_number) {
  if (pid_ > 0 && !reaped_) kill(pid_, signal_number);
}

std::vector<std::string> Process::OthersRunning() const {
  std::vector<std::string> names;
  if (pid_ <= 0 || reaped_) return names;
  for (const auto& [pid, name] : OthersInSession(pid_))
    names.push_back(name + " (" + std::to_string(pid) + ")");
  return names;
}

testing::AssertionResult Process::WaitForAllToEnd(milliseconds timeout) {
  auto until = Clock::now() + timeout;
  while (!ChildEnded() || !OthersRunning().empty()) {
    if (Clock::now() >= until) {
      std::string left;
      for (const std::string& name : OthersRunning()) left += " " + name;
      return testing::AssertionFailure()
             << program_ << (ChildEnded() ? " ended" : " still runs") << ", and" << left
             << " still run after " << timeout.count() << " ms";
    }
    Pump(milliseconds(20));
  }
  return testing::AssertionSuccess();
}

Result Process::Finish() {
  if (finished_) return result_;
  finished_ = true;
  while (!ChildEnded()) {
    auto now = Clock::now();
    if (now >= deadline_) {
      result_.timed_out = true;
      break;
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline_ - now);
    Pump(std::min(left + milliseconds(1), milliseconds(20)));
  }
  result_.left_running = OthersRunning();
  KillGroup();
  Reap();
  DrainPipes();
  if (slave_fd_ >= 0) {
    result_.has_terminal_settings = tcgetattr(slave_fd_, &result_.terminal_after) == 0;
    CloseFd(slave_fd_);
  }
  DrainTerminal();
  result_.raw_out = result_.out;
  result_.raw_terminal = result_.terminal;
  if (Target().wine) {
    result_.out = LinesOf(result_.raw_out, "standard output", program_);
    result_.terminal =
        LinesOf(ScreenOf(WithoutWinesOwnLines(result_.terminal)), "the screen", program_);
    result_.err = WithoutWinesOwnLines(result_.err);
  }
  SnapshotInto(sandbox_.work_, "", result_);
  if (result_.timed_out) {
    ADD_FAILURE() << program_ << " did not end within " << timeout_.count()
                  << " ms and was killed; standard output: " << Quoted(result_.out)
                  << "; terminal: " << Quoted(result_.terminal);
  }
  return result_;
}

}  // namespace e2e
