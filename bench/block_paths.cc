// Each way of the converters' block pass on the same data files, in turn:
// the time of the whole pass (reads, conversion, writes) in this process,
// so that the ways can be compared without the program's start and the
// dialogue. Run by bench/converters.py when built (-DZDR_BENCH=ON).
//
// Usage: zdr_block_paths V2_FILE V1_FILE OUT_FILE ROUNDS
// Prints, for each rule and way, the median wall time of its rounds with
// the lowest and the highest, and its ratio to the portable way's median.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "converters/block_pass.h"
#include "run/console.h"
#include "zdrup2/convert_v1_v2.h"
#include "zdrup3/convert_v2_v3.h"

namespace {

// Too large for a stack.
text::TextReader reader;
text::TextWriter writer;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Convert(const char* in, const char* out, const converters::RuleData& rule,
               const converters::BlockPath& path) {
  unlink(out);
  if (!reader.Open(in)) {
    std::perror(in);
    std::exit(2);
  }
  writer.Create(out);
  const auto start = std::chrono::steady_clock::now();
  converters::ConvertLines(rule, reader, writer, nullptr, path);
  writer.Close();
  const auto end = std::chrono::steady_clock::now();
  reader.Close();
  run::console::Flush();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s V2_FILE V1_FILE OUT_FILE ROUNDS\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[4]);
  // The dots go nowhere, as into a pipe nobody reads slowly.
  const int devnull = open("/dev/null", O_WRONLY);
  const int saved = dup(STDOUT_FILENO);
  dup2(devnull, STDOUT_FILENO);
  struct Job {
    const char* name;
    const char* file;
    const converters::RuleData* rule;
  } const jobs[] = {{"zdrup3 rule", argv[1], &zdrup3::kLineRuleV2ToV3},
                    {"zdrup2 rule", argv[2], &zdrup2::kLineRuleV1ToV2}};
  const auto paths = converters::BlockPathsHere();
  std::string report;
  for (const Job& job : jobs) {
    std::vector<std::vector<double>> times(paths.size());
    for (int r = 0; r < rounds; ++r)  // the ways alternate, round by round
      for (std::size_t p = 0; p < paths.size(); ++p)
        times[p].push_back(Convert(job.file, argv[3], *job.rule, paths[(p + r) % paths.size()]));
    // times[p] holds the rounds of way (p + r) % n: put them back by way.
    std::vector<std::vector<double>> by_way(paths.size());
    for (int r = 0; r < rounds; ++r)
      for (std::size_t p = 0; p < paths.size(); ++p)
        by_way[(p + r) % paths.size()].push_back(times[p][r]);
    const double portable = Median(by_way[0]);
    for (std::size_t w = 0; w < paths.size(); ++w) {
      const auto [low, high] = std::minmax_element(by_way[w].begin(), by_way[w].end());
      char line[200];
      std::snprintf(line, sizeof line,
                    "  %s, %-8s median %6.1f ms  (rounds %.1f .. %.1f)  %.2f of portable\n",
                    job.name, paths[w].name, Median(by_way[w]), *low, *high,
                    Median(by_way[w]) / portable);
      report += line;
    }
  }
  dup2(saved, STDOUT_FILENO);
  std::fputs(report.c_str(), stdout);
  return 0;
}
