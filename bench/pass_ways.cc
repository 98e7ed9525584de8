// Each way of the converters' chunk pass, and the line-at-a-time
// reference, on the same data files, in turn: the time of the whole pass
// (reads, conversion, writes) in this process, so that the ways can be
// compared without the program's start and the dialogue. Run by
// bench/converters.py when built (-DZDR_BENCH=ON).
//
// Usage: zdr_pass_ways OUT_FILE ROUNDS RULE:FILE...
//   prints, for each file and way, the median wall time of its rounds with
//   the lowest and the highest, and its ratio to the portable way's median;
//   and for each way the time in its walk alone (the chunk pass's own work
//   in user space, without the reads and writes between its calls), which
//   the machine's other work disturbs far less;
// or:    zdr_pass_ways OUT_FILE once WAY RULE:FILE
//   converts the file once the one way ("reference" for the reference), for
//   counting its instructions (valgrind --tool=callgrind).
// RULE is zdrup3, zdrup2, or none: a rule that changes nothing, for what
// the pass costs by itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "converters/block_pass.h"
#include "converters/ways.h"
#include "run/console.h"
#include "zdrup2/convert_v1_v2.h"
#include "zdrup3/convert_v2_v3.h"

namespace {

constexpr converters::RuleTable kNoChange = {};
constinit const converters::Rule kNone = converters::RuleOf<kNoChange>();

// Too large for a stack.
text::TextReader reader;
text::TextWriter writer;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Job {
  std::string name;
  std::string file;
  const converters::Rule* rule;
};

Job JobOf(const char* argument) {
  const char* colon = std::strchr(argument, ':');
  const std::string rule = colon != nullptr ? std::string(argument, colon) : "";
  const converters::Rule* const found = rule == "zdrup3"   ? &zdrup3::kLineRuleV2ToV3
                                        : rule == "zdrup2" ? &zdrup2::kLineRuleV1ToV2
                                        : rule == "none"   ? &kNone
                                                           : nullptr;
  if (found == nullptr) {
    std::fprintf(stderr, "not RULE:FILE with RULE zdrup3, zdrup2 or none: %s\n", argument);
    std::exit(2);
  }
  return {argument, colon + 1, found};
}

// The walk of the way being timed, called through TimedWalk, which adds
// up the time spent in it: the chunk pass's own work, without the reads
// and writes between its calls.
converters::ChunkWalk timed_walk = nullptr;
std::chrono::steady_clock::duration in_walk{};

void TimedWalk(text::TextReader& input, text::TextWriter& output, converters::LineCounts& counts) {
  const auto start = std::chrono::steady_clock::now();
  timed_walk(input, output, counts);
  in_walk += std::chrono::steady_clock::now() - start;
}

// The time of a pass, and of it in the walk.
struct Times {
  double wall;
  double walk;
};

// The way, or null for the reference.
Times Convert(const Job& job, const char* out, const converters::Way* way) {
  unlink(out);
  if (!reader.Open(job.file.c_str())) {
    std::perror(job.file.c_str());
    std::exit(2);
  }
  writer.Create(out);
  in_walk = {};
  const auto start = std::chrono::steady_clock::now();
  if (way != nullptr) {
    timed_walk = job.rule->walks[way->index];
    converters::Rule timed = *job.rule;
    timed.walks[way->index] = TimedWalk;
    converters::ConvertLines(timed, reader, writer, nullptr, *way);
  } else {
    converters::ConvertLinesOneByOne(*job.rule, reader, writer, nullptr);
  }
  writer.Close();
  const auto end = std::chrono::steady_clock::now();
  reader.Close();
  run::console::Flush();
  return {std::chrono::duration<double, std::milli>(end - start).count(),
          std::chrono::duration<double, std::milli>(in_walk).count()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s OUT_FILE ROUNDS RULE:FILE...\n   or: %s OUT_FILE once WAY RULE:FILE\n",
                 argv[0], argv[0]);
    return 2;
  }
  const char* out = argv[1];
  // The tool removes OUT_FILE before every pass: never a device or a
  // directory (run as root, /dev/null would go).
  struct stat there {};
  if (lstat(out, &there) == 0 && !S_ISREG(there.st_mode)) {
    std::fprintf(stderr, "%s: OUT_FILE must be a regular file or not there\n", out);
    return 2;
  }
  const auto ways = converters::WaysHere();
  // The dots go nowhere, as into a pipe nobody reads slowly.
  const int devnull = open("/dev/null", O_WRONLY);
  const int saved = dup(STDOUT_FILENO);
  dup2(devnull, STDOUT_FILENO);

  if (std::strcmp(argv[2], "once") == 0) {
    if (argc != 5) return 2;
    const converters::Way* way = nullptr;
    for (const converters::Way& here : ways)
      if (std::strcmp(here.name, argv[3]) == 0) way = &here;
    if (way == nullptr && std::strcmp(argv[3], "reference") != 0) {
      dup2(saved, STDOUT_FILENO);
      std::fprintf(stderr, "no way %s here\n", argv[3]);
      return 2;
    }
    Convert(JobOf(argv[4]), out, way);
    return 0;
  }

  const int rounds = std::atoi(argv[2]);
  std::string report;
  for (int a = 3; a < argc; ++a) {
    const Job job = JobOf(argv[a]);
    // The reference last, as one more way.
    const std::size_t count = ways.size() + 1;
    auto way_of = [&](std::size_t w) { return w < ways.size() ? &ways[w] : nullptr; };
    std::vector<std::vector<double>> by_way(count);
    std::vector<std::vector<double>> walk_by_way(count);
    for (int r = 0; r < rounds; ++r)  // the ways alternate, round by round
      for (std::size_t p = 0; p < count; ++p) {
        const std::size_t w = (p + static_cast<std::size_t>(r)) % count;
        const Times times = Convert(job, out, way_of(w));
        by_way[w].push_back(times.wall);
        walk_by_way[w].push_back(times.walk);
      }
    const double portable = Median(by_way[0]);
    for (std::size_t w = 0; w < count; ++w) {
      const auto [low, high] = std::minmax_element(by_way[w].begin(), by_way[w].end());
      char line[300];
      std::snprintf(line, sizeof line,
                    "  %-24s %-9s median %6.1f ms  (rounds %.1f .. %.1f)  %.2f of portable",
                    job.name.substr(0, job.name.find(':')).c_str(),
                    w < ways.size() ? ways[w].name : "reference", Median(by_way[w]), *low, *high,
                    Median(by_way[w]) / portable);
      report += line;
      if (w < ways.size()) {
        const auto [walk_low, walk_high] =
            std::minmax_element(walk_by_way[w].begin(), walk_by_way[w].end());
        std::snprintf(line, sizeof line, "; the walk %5.1f ms (%.1f .. %.1f)",
                      Median(walk_by_way[w]), *walk_low, *walk_high);
        report += line;
      }
      report += "\n";
    }
  }
  dup2(saved, STDOUT_FILENO);
  std::fputs(report.c_str(), stdout);
  return 0;
}
