// The block pass against the line-at-a-time loop it replaces: on many
// generated data files, with every way of scanning this processor has and
// with small buffers that put the buffers' edges everywhere, it must leave
// the same output, console text and counts, and where a write fails, stop
// with the same console text and the same partial output.
#include "converters/block_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "converters/byte_scan.h"
#include "converters/up2/convert_v1_v2.h"
#include "converters/up3/convert_v2_v3.h"
#include "tests/converters/pass_runner.h"
#include "tests/unit/scratch_dir.h"

namespace {

using converters::ByteScan;
using converters::RuleData;

// ---- The scans --------------------------------------------------------------

// Every byte value at every place of a chunk, and random bytes, with
// marks of every kind: printable, a control character, and the same twice.
TEST(ByteScan, EveryWayFindsExactlyTheControlsAndTheMarks) {
  const converters::ScanMarks kMarks[] = {{{'<', '>'}},   {{'\r', '\r'}}, {{'~', '~'}},
                                          {{0x00, 0xFF}}, {{0x1A, 0x1B}}, {{0x80, 0x7F}}};
  std::vector<unsigned char> bytes(64 * 64);
  std::mt19937 rng(7);
  for (int round = 0; round < 258; ++round) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = round < 256 ? static_cast<unsigned char>((i % 64 == i / 64) ? round : 'x')
                             : static_cast<unsigned char>(rng());
    for (const converters::ScanMarks& marks : kMarks) {
      std::vector<std::uint64_t> controls(64), found(64);
      for (std::size_t c = 0; c < 64; ++c)
        for (unsigned k = 0; k < 64; ++k) {
          unsigned char b = bytes[64 * c + k];
          controls[c] |= std::uint64_t{b < 0x1B} << k;
          found[c] |= std::uint64_t{b == marks.bytes[0] || b == marks.bytes[1]} << k;
        }
      for (const ByteScan& scan : converters::ByteScansHere()) {
        SCOPED_TRACE(scan.name);
        std::vector<std::uint64_t> got_controls(64, ~0ULL), got_found(64, ~0ULL);
        scan.find(bytes.data(), 64, marks, got_controls.data(), got_found.data());
        ASSERT_EQ(got_controls, controls) << "round " << round;
        ASSERT_EQ(got_found, found) << "round " << round;
      }
    }
  }
}

TEST(ByteScan, PortableComesFirstAndTheFastestIsOneOfThem) {
  auto scans = converters::ByteScansHere();
  ASSERT_FALSE(scans.empty());
  EXPECT_STREQ(scans[0].name, "portable");
  EXPECT_EQ(converters::FastestByteScan(), scans.back().find);
}

// ---- Generated data files -----------------------------------------------------

// Lines of every kind both rules know, and the edges of their lengths.
class DataFiles {
 public:
  explicit DataFiles(unsigned seed) : rng_(seed) {}

  std::string Next() {
    std::string file;
    int lines = Pick(4) == 0 ? Pick(3) : 1 + Pick(120);
    for (int i = 0; i < lines; ++i) {
      file += Line();
      if (i + 1 < lines || Pick(3) != 0) file += LineEnd();
    }
    if (Pick(8) == 0) {  // an end mark anywhere, and text after it
      file.insert(Pick(static_cast<int>(file.size()) + 1), 1, '\x1A');
      if (Pick(2)) file += "after the mark\r\n";
    }
    return file;
  }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string Text(int n) {
    static const char kLetters[] = "abcxyz ABCXYZ 0123456789 ,.;:!?\"'~@_%*=|{}";
    std::string text;
    for (int i = 0; i < n; ++i) {
      int kind = Pick(40);
      if (kind == 0)
        text += '<';
      else if (kind == 1)
        text += '>';
      else if (kind == 2)
        text += static_cast<char>(Pick(2) ? '\t' : '\0');
      else if (kind == 3)
        text += static_cast<char>(0x80 + Pick(128));
      else if (kind == 4)
        text += static_cast<char>(0x1B + Pick(5));
      else
        text += kLetters[Pick(sizeof kLetters - 1)];
    }
    return text;
  }

  // "@IFSEC " or "@IFTIME " in any letter case, code-page 437 letters that
  // fold to I and E included, or something that nearly is one.
  std::string Command() {
    static const char* const kI[] = {"I", "i", "\x8B", "\x8C", "\x8D", "\xA1"};
    static const char* const kE[] = {"E", "e", "\x88", "\x89", "\x8A"};
    auto letter = [&](char upper) {
      return std::string(1, Pick(2) ? upper : static_cast<char>(upper + 32));
    };
    std::string i = kI[Pick(6)], e = kE[Pick(5)];
    std::string word = Pick(2)
                           ? "@" + i + letter('F') + letter('S') + e + letter('C')
                           : "@" + i + letter('F') + letter('T') + kI[Pick(6)] + letter('M') + e;
    switch (Pick(8)) {
      case 0:
        return word;  // no blank after it
      case 1:
        return " " + word + " ";  // not at the start
      case 2:
        return word.substr(0, 4) + " ";  // a shorter word
      default:
        return word + " " + (Pick(2) ? "~" : "");
    }
  }

  std::string Line() {
    switch (Pick(12)) {
      case 0:
        return "";
      case 1:
        return Command() + Text(Pick(30));
      case 2:
        return Command() + Text(246 + Pick(12));  // cut at 255 after the pair
      case 3:
        return std::string(1, " _%*,."[Pick(6)]) + Text(Pick(30));
      case 4:
        return std::string(1, " _%*,."[Pick(6)]) + Text(252 + Pick(6));
      case 5:
        return Text(250 + Pick(10));  // around 255
      case 6:
        return Text(256 + Pick(800));  // far longer
      case 7:
        return "Press <Enter> and <Esc>, x > y, " + Text(Pick(20));
      default:
        return Text(Pick(60));
    }
  }

  std::string LineEnd() {
    switch (Pick(10)) {
      case 0:
        return "\n";
      case 1:
        return "\r";
      case 2:
        return "\n\r";
      default:
        return "\r\n";
    }
  }

  std::mt19937 rng_;
};

struct Rule {
  const char* name;
  const RuleData* data;
  bool first_line_read;  // ZDRUP3 reads the first line itself
};

const Rule kRules[] = {
    {"V2ToV3", &converters::up3::kLineRuleV2ToV3, true},
    {"V1ToV2", &converters::up2::kLineRuleV1ToV2, false},
};

std::string Show(const pass_runner::Setup& s, const char* scan) {
  return std::string(scan) + " read " + std::to_string(s.read_size) + " buffer " +
         std::to_string(s.buffer_size) + " limit " + std::to_string(s.file_size_limit);
}

class BlockPass : public unit::ScratchDir {
 protected:
  std::string Dir() const { return PathOf("."); }
};

TEST_F(BlockPass, LeavesWhatTheLineByLineLoopLeavesOnEveryFileAndEveryBufferEdge) {
  // Reads of a byte or two are for small files only: they cost a system
  // call a byte.
  const std::size_t kReadSizes[] = {1, 2, 3, 64, 65, 255, 257, 4093, 65536};
  const std::size_t kBufferSizes[] = {257, 258, 1000, 65536};
  DataFiles files(1991);
  for (int n = 0; n < 60; ++n) {
    const std::string input = files.Next();
    for (const Rule& rule : kRules) {
      pass_runner::Setup reference{rule.data};
      reference.first_line_read = rule.first_line_read;
      const pass_runner::Outcome expected = pass_runner::Run(Dir(), input, reference);
      for (const ByteScan& scan : converters::ByteScansHere())
        for (std::size_t read_size : kReadSizes)
          for (std::size_t buffer_size : kBufferSizes) {
            if (read_size < 3 && input.size() > 2000) continue;
            pass_runner::Setup setup = reference;
            setup.scan = scan.find;
            setup.read_size = read_size;
            setup.buffer_size = buffer_size;
            const pass_runner::Outcome got = pass_runner::Run(Dir(), input, setup);
            SCOPED_TRACE(std::string(rule.name) + " file " + std::to_string(n) + " " +
                         Show(setup, scan.name));
            ASSERT_EQ(got.output, expected.output);
            ASSERT_EQ(got.console, expected.console);
            ASSERT_EQ(got.counts.read, expected.counts.read);
            ASSERT_EQ(got.counts.converted, expected.counts.converted);
          }
    }
  }
}

// The same, for a file of many short lines, a few of them empty, where the
// counts pass 65535 and wrap.
TEST_F(BlockPass, CountsWrapAfter65535AsLineByLine) {
  std::string input;
  for (int i = 0; i < 70000; ++i) input += i % 7 == 0 ? "\r\n" : i % 3 ? "<a>\r\n" : "_x\r\n";
  for (const Rule& rule : kRules) {
    pass_runner::Setup setup{rule.data};
    const pass_runner::Outcome expected = pass_runner::Run(Dir(), input, setup);
    setup.scan = converters::FastestByteScan();
    const pass_runner::Outcome got = pass_runner::Run(Dir(), input, setup);
    EXPECT_EQ(got.output, expected.output) << rule.name;
    EXPECT_EQ(got.console.size(), expected.console.size()) << rule.name;
    EXPECT_EQ(got.counts.read, 70000 - 65536) << rule.name;
    EXPECT_EQ(got.counts.converted, expected.counts.converted) << rule.name;
  }
}

// A file size limit stops the run at a write: of the output, or of standard
// output (where the dots go in pieces of 512 bytes). Whichever it is, the
// block pass must have written the same before it, and left the same.
TEST_F(BlockPass, StopsAtAFailedWriteWithTheSameDotsAndPartialOutputAsLineByLine) {
  const std::uint64_t kLimits[] = {1, 60, 511, 512, 700, 1100, 4000, 9000, 30000};
  const std::size_t kBufferSizes[] = {257, 4096, 65536};
  DataFiles files(1989);
  std::string input;
  while (input.size() < 120000) input += files.Next() + "\r\n";
  input.erase(std::remove(input.begin(), input.end(), '\x1A'), input.end());
  for (const Rule& rule : kRules)
    for (std::size_t buffer_size : kBufferSizes)
      for (std::uint64_t limit : kLimits) {
        pass_runner::Setup setup{rule.data};
        setup.first_line_read = rule.first_line_read;
        setup.buffer_size = buffer_size;
        setup.read_size = 1000;
        setup.file_size_limit = limit;
        const pass_runner::Outcome expected = pass_runner::Run(Dir(), input, setup);
        ASSERT_EQ(expected.status, 101) << "the limit must stop the run";
        for (const ByteScan& scan : converters::ByteScansHere()) {
          setup.scan = scan.find;
          const pass_runner::Outcome got = pass_runner::Run(Dir(), input, setup);
          SCOPED_TRACE(std::string(rule.name) + " " + Show(setup, scan.name));
          EXPECT_EQ(got.status, expected.status);
          EXPECT_EQ(got.console, expected.console);
          EXPECT_EQ(got.output, expected.output);
        }
      }
}

}  // namespace
