// Runs the conversion loop on bytes given in memory, through real files in
// a directory, a way of the chunk pass or the line-at-a-time reference, and gives back everything
// it left: the output file, what went to standard output, the counts and the exit status. Shared by
// the sameness tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "converters/block_pass.h"
#include "converters/line_rule.h"

namespace pass_runner {

struct Setup {
  const converters::Rule* rule;
  // The chunk pass this way, or, when null, the line-at-a-time reference
  // it must match.
  const converters::Way* way = nullptr;
  std::size_t read_size = 64 * 1024;    // at most this many bytes a read
  std::size_t buffer_size = 64 * 1024;  // the output's buffer
  bool first_line_read = false;         // the program reads the first line itself, as ZDRUP3
  // In a child process with this limit on the size of every file it
  // writes, standard output included; 0 runs in this process, unlimited.
  std::uint64_t file_size_limit = 0;
};

struct Outcome {
  int status = 0;  // 0, or the code of the runtime failure that stopped it
  std::string console;
  std::string output;
  converters::LineCounts counts;  // when status is 0
};

// `dir` is an existing directory for the files.
Outcome Run(const std::string& dir, const std::string& input, const Setup& setup);

// A rule of every kind of row at once, which neither program's rule is:
// the walk then goes through the line starts and finds the marks too, and
// an empty line becomes two bytes.
extern const converters::Rule kEveryKindOfRow;

}  // namespace pass_runner
