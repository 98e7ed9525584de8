#include "tests/converters/pass_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "converters/ways.h"
#include "platform/platform.h"
#include "run/console.h"

namespace pass_runner {
namespace {

using converters::Line;
using converters::LineCounts;

// Too large for a stack; one run at a time uses them.
text::TextReader reader;
text::TextWriter writer;

std::string ReadAll(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char chunk[65536];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
  close(fd);
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    perror(path.c_str());
    std::abort();
  }
  close(fd);
}

// The pass as a converter makes it, with its console line before the dots;
// standard output is wherever the caller put it.
LineCounts Pass(const std::string& dir, const Setup& setup) {
  std::string input = dir + "/IN.DAT", output = dir + "/OUT.NEW";
  if (!reader.Open(input.c_str())) std::abort();
  reader.LimitReads(setup.read_size);
  writer.Create(output.c_str());
  writer.LimitBuffer(setup.buffer_size);
  run::console::Write("Coverting IN.DAT to test format...");
  Line first;
  const Line* first_line = nullptr;
  if (setup.first_line_read && !reader.AtEnd()) {
    reader.ReadLine(first);
    first_line = &first;
  }
  LineCounts counts =
      setup.way != nullptr
          ? converters::ConvertLines(*setup.rule, reader, writer, first_line, *setup.way)
          : converters::ConvertLinesOneByOne(*setup.rule, reader, writer, first_line);
  writer.Close();
  reader.Close();
  run::console::Flush();
  return counts;
}

constexpr converters::FirstByteRow kKinds[] = {{'_', '"', '|'}, {'%', '\''}, {'.', '*'}};
constexpr converters::ByteChange kChanges[] = {{'<', '{'}, {'>', '}'}};
constexpr converters::HeadRow kHeads[] = {{"@IFSEC ", '~', '<', "~<"}, {"@IFT", 'I', 'X', "!"}};
constexpr converters::RuleTable kEveryKind = {
    .first_bytes = kKinds,
    .empty_line_as = '_',
    .first_of = kChanges,
    .heads = kHeads,
};

}  // namespace

constinit const converters::Rule kEveryKindOfRow = converters::RuleOf<kEveryKind>();

Outcome Run(const std::string& dir, const std::string& input, const Setup& setup) {
  const std::string console = dir + "/console.out";
  // Removed rather than emptied: a file system may put an emptied file
  // that is written again on its disk when it is closed.
  for (const char* name : {"/IN.DAT", "/OUT.NEW", "/console.out"}) unlink((dir + name).c_str());
  WriteAll(dir + "/IN.DAT", input);
  Outcome outcome;
  std::fflush(stdout);
  if (setup.file_size_limit == 0) {
    int saved = dup(STDOUT_FILENO);
    int to = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(to, STDOUT_FILENO);
    close(to);
    outcome.counts = Pass(dir, setup);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  } else {
    int counts_pipe[2];
    if (pipe(counts_pipe) != 0) std::abort();
    pid_t child = fork();
    if (child == 0) {
      int to = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      dup2(to, STDOUT_FILENO);
      close(to);
      platform::InstallBreakHandling(
          platform::IgnoredBreak::kTakenAsABreak);  // a write past the limit fails, as in the
                                                    // programs
      rlimit limit = {setup.file_size_limit, setup.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      LineCounts counts = Pass(dir, setup);
      if (write(counts_pipe[1], &counts, sizeof counts) != sizeof counts) _exit(99);
      _exit(0);
    }
    close(counts_pipe[1]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    unsigned char counts[sizeof(LineCounts)];
    if (read(counts_pipe[0], counts, sizeof counts) == sizeof counts)
      std::memcpy(&outcome.counts, counts, sizeof counts);
    close(counts_pipe[0]);
  }
  outcome.console = ReadAll(console);
  outcome.output = ReadAll(dir + "/OUT.NEW");
  return outcome;
}

}  // namespace pass_runner
