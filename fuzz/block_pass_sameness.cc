// The chunk pass against the line-at-a-time reference on any data file:
// the output, the console text and both counts must be the same.
//
// The first byte picks the rule (ZDRUP3's, ZDRUP2's, or one of every kind
// of row), whether the program read the first line itself, and the way
// (portable, or a vector way this processor has); the second the sizes of
// the reads and of the output's buffer; the rest is the data file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "converters/block_pass.h"
#include "tests/converters/pass_runner.h"
#include "zdrup2/convert_v1_v2.h"
#include "zdrup3/convert_v2_v3.h"

namespace {

const converters::Rule* const kRules[] = {&zdrup3::kLineRuleV2ToV3, &zdrup2::kLineRuleV1ToV2,
                                          &pass_runner::kEveryKindOfRow};
const std::size_t kReadSizes[] = {1,   2,   3,   5,   16,  63,   64,   65,
                                  127, 255, 256, 257, 511, 4096, 4097, 65536};
const std::size_t kBufferSizes[] = {257, 258, 600, 65536};

std::string scratch;

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

const std::string& Scratch() {
  if (scratch.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp != nullptr ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/zdr-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      perror("mkdtemp");
      abort();
    }
    scratch = pattern;
    atexit(RemoveScratch);
  }
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto ways = converters::WaysHere();
  pass_runner::Setup reference{kRules[data[0] % 3]};
  reference.first_line_read = (data[0] / 3) % 2 != 0;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  const pass_runner::Outcome expected = pass_runner::Run(Scratch(), input, reference);

  pass_runner::Setup setup = reference;
  setup.way = &ways[(data[0] / 6) % ways.size()];
  // Reads of a few bytes cost a system call each: those go with short files.
  setup.read_size = kReadSizes[data[1] & 15];
  if (setup.read_size < 16 && input.size() > 512) setup.read_size += 64;
  setup.buffer_size = kBufferSizes[(data[1] >> 4) & 3];
  const pass_runner::Outcome got = pass_runner::Run(Scratch(), input, setup);
  if (got.output != expected.output || got.console != expected.console ||
      got.counts.read != expected.counts.read ||
      got.counts.converted != expected.counts.converted) {
    fprintf(stderr,
            "chunk pass differs: output %zu/%zu bytes, console %zu/%zu, counts %u/%u %u/%u\n",
            got.output.size(), expected.output.size(), got.console.size(), expected.console.size(),
            got.counts.read, expected.counts.read, got.counts.converted, expected.counts.converted);
    abort();
  }
  return 0;
}
