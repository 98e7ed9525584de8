// The chunk pass against the line-at-a-time reference: on many
// generated data files and on files made to hit its edges, with every way
// this processor has and with small buffers that put the buffers' edges
// everywhere, it must leave the same output, console text and counts, and
// where a write fails, stop with the same console text and the same
// partial output. The rules' own cases go through every way too.
#include "converters/block_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "converters/processor.h"
#include "tests/converters/pass_runner.h"
#include "tests/converters/rule_cases.h"
#include "tests/unit/scratch_dir.h"
#include "zdrup2/convert_v1_v2.h"
#include "zdrup3/convert_v2_v3.h"

namespace {

using converters::Rule;
using converters::Way;

// The portable way everywhere, first; on x86 the vector ways the processor
// has, narrowest first, SSE2 always on x86-64.
TEST(Ways, PortableComesFirstThenTheVectorWaysByWidth) {
  const std::vector<std::string> kOrder = {"portable", "sse2", "avx2", "avx512"};
  std::vector<std::string> names;
  for (const Way& way : converters::WaysHere()) names.push_back(way.name);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "portable");
  std::size_t next = 0;
  for (const std::string& name : names) {
    auto at = std::find(kOrder.begin() + static_cast<std::ptrdiff_t>(next), kOrder.end(), name);
    ASSERT_NE(at, kOrder.end()) << name << " out of order";
    next = static_cast<std::size_t>(at - kOrder.begin()) + 1;
  }
  if constexpr (ZDR_X86_VECTORS && sizeof(void*) == 8) {
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[1], "sse2");
  }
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

struct ProgramRule {
  const char* name;
  const Rule* data;
  bool first_line_read;  // ZDRUP3 reads the first line itself
};

const ProgramRule kRules[] = {
    {"V2ToV3", &zdrup3::kLineRuleV2ToV3, true},
    {"V1ToV2", &zdrup2::kLineRuleV1ToV2, false},
    {"EveryKindOfRow", &pass_runner::kEveryKindOfRow, false},
};

std::string Show(const pass_runner::Setup& s, const char* way) {
  return std::string(way) + " read " + std::to_string(s.read_size) + " buffer " +
         std::to_string(s.buffer_size) + " limit " + std::to_string(s.file_size_limit);
}

// The same output, console text and counts; where not, what differs.
testing::AssertionResult Same(const pass_runner::Outcome& got,
                              const pass_runner::Outcome& expected) {
  if (got.output != expected.output)
    return testing::AssertionFailure() << "output " << got.output.size() << " bytes, not "
                                       << expected.output.size() << " as line by line";
  if (got.console != expected.console)
    return testing::AssertionFailure()
           << "console " << got.console.size() << " bytes, not " << expected.console.size();
  if (got.counts.read != expected.counts.read || got.counts.converted != expected.counts.converted)
    return testing::AssertionFailure()
           << "counts " << got.counts.read << "/" << got.counts.converted << ", not "
           << expected.counts.read << "/" << expected.counts.converted;
  return testing::AssertionSuccess();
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
    for (const ProgramRule& rule : kRules) {
      pass_runner::Setup reference{rule.data};
      reference.first_line_read = rule.first_line_read;
      const pass_runner::Outcome expected = pass_runner::Run(Dir(), input, reference);
      for (const Way& way : converters::WaysHere())
        for (std::size_t read_size : kReadSizes)
          for (std::size_t buffer_size : kBufferSizes) {
            if (read_size < 3 && input.size() > 2000) continue;
            pass_runner::Setup setup = reference;
            setup.way = &way;
            setup.read_size = read_size;
            setup.buffer_size = buffer_size;
            const pass_runner::Outcome got = pass_runner::Run(Dir(), input, setup);
            SCOPED_TRACE(std::string(rule.name) + " file " + std::to_string(n) + " " +
                         Show(setup, way.name));
            ASSERT_TRUE(Same(got, expected));
          }
    }
  }
}

// ---- Files made to hit the pass's edges -------------------------------------

// Filler of n bytes with brackets, tildes, NUL and high bytes among the
// letters, and none of the first bytes that either rule changes.
std::string Filler(std::size_t n, unsigned seed) {
  static const char kBytes[] = "abc<xy>z~ Q\0\xFF\x80<<>>\t";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += kBytes[(i * 7 + seed) % (sizeof kBytes - 1)];
  if (!text.empty() && (text[0] == ' ' || text[0] == '@')) text[0] = 'x';
  return text;
}

// A first line of every length from 0 to 130 before the same lines puts
// each of these at every offset of a 64-byte chunk.
std::vector<std::string> AtEveryOffset(const std::string& lines) {
  std::vector<std::string> files;
  for (std::size_t shift = 0; shift <= 130; ++shift)
    files.push_back(Filler(shift, 1) + "\r\n" + lines);
  return files;
}

// Families of data files, each at the edges of something the pass finds
// by bits or handles in its own way.
std::vector<std::string> EdgeFiles() {
  std::vector<std::string> files;
  auto add = [&files](const std::vector<std::string>& more) {
    files.insert(files.end(), more.begin(), more.end());
  };
  // Lines of every length around 64, 128 and 255, of every kind.
  {
    static const char* const kHeads[] = {"",  " ",       "_",         ",",      "%", ".",
                                         "*", "@IFSEC ", "@iftime ~", "@IFSEC", "<", ">"};
    std::string lines;
    for (std::size_t length : {0,   1,   2,   7,   8,   9,   61,  62,  63,  64,  65,  66,  126,
                               127, 128, 129, 130, 250, 251, 252, 253, 254, 255, 256, 257, 300})
      for (const char* head : kHeads) {
        std::string line = head;
        line += Filler(length > line.size() ? length - line.size() : 0, length);
        lines += line + "\r\n";
      }
    add(AtEveryOffset(lines));
  }
  // The command words at every offset, split across chunks, with and
  // without the tilde, cut short, and in other letter cases.
  add(
      AtEveryOffset("@IFSEC 5 <x>\r\n@iftime ~7 y>\r\n@IFSEC \r\n@IFSEC\r\n@IFTIM\r\n@\x8B"
                    "fSeC ~<\r\n@IFTIME \r\n@IFSEC ~\r\n@IFSEC ~~\r\n@@IFSEC 1\r\n"));
  // Each line end at every offset: CR, LF, CR LF and LF CR, and runs of them.
  for (const char* end : {"\r", "\n", "\r\n", "\n\r", "\r\r\n", "\n\n"}) {
    std::string lines;
    for (std::size_t length = 0; length < 70; ++length)
      lines += (length % 3 == 0 ? "_" : length % 3 == 1 ? "@IFSEC " : "") + Filler(length, 3) + end;
    files.push_back(lines);
    files.push_back(lines + "no end");
  }
  // An end mark anywhere in a file of every kind of line.
  {
    std::string base;
    for (const char* line :
         {"@IFSEC 5 <a>", "", "_Menu", ",x", " Hello", "plain <and> more", "@IFTIME ~9", "%label"})
      base += std::string(line) + "\r\n";
    base += "last";
    for (std::size_t at = 0; at <= base.size(); ++at) {
      std::string file = base;
      file.insert(at, 1, '\x1A');
      files.push_back(file);
    }
  }
  // NUL bytes, and nothing but line ends.
  files.push_back(std::string(200, '\0') + "\r\n" + std::string("\0<\0>\0", 5) + "\r\n");
  files.push_back(std::string(300, '\n'));
  files.push_back(std::string(300, '\r'));
  files.push_back("\r\n\r\n\r\n\r\n");
  files.push_back("");
  // Lines across the input's buffer of 64 KiB: a CR at its very end, its
  // LF in the next read, and lines of 255 bytes across it.
  for (std::size_t shift : {0, 1, 2, 3, 63, 64, 65, 127, 200}) {
    std::string file = Filler(shift, 5) + "\r\n";
    while (file.size() < 66 * 1024)
      file += (file.size() % 3 == 0 ? "@IFSEC 1 " : "_") + Filler(file.size() % 300, 7) + "\r\n";
    files.push_back(file);
  }
  return files;
}

TEST_F(BlockPass, EveryWayLeavesWhatTheLineByLineLoopLeavesOnFilesAtItsEdges) {
  const std::size_t kReadSizes[] = {65536, 4093, 100};
  const std::size_t kBufferSizes[] = {65536, 1000, 257};
  const std::vector<std::string> files = EdgeFiles();
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string& input = files[f];
    for (const ProgramRule& rule : kRules)
      for (std::size_t read_size : kReadSizes)
        for (std::size_t buffer_size : kBufferSizes) {
          if (read_size < 4096 && input.size() > 20000) continue;
          pass_runner::Setup setup{rule.data};
          setup.first_line_read = rule.first_line_read;
          setup.read_size = read_size;
          setup.buffer_size = buffer_size;
          const pass_runner::Outcome expected = pass_runner::Run(Dir(), input, setup);
          for (const Way& way : converters::WaysHere()) {
            setup.way = &way;
            const pass_runner::Outcome got = pass_runner::Run(Dir(), input, setup);
            SCOPED_TRACE(std::string(rule.name) + " edge file " + std::to_string(f) + " " +
                         Show(setup, way.name));
            ASSERT_TRUE(Same(got, expected));
          }
          setup.way = nullptr;
        }
  }
}

// ---- The rules' own cases ------------------------------------------------------

struct CaseTable {
  const char* name;
  const Rule* data;
  std::vector<rule_cases::RuleCase> cases;
};

// Every case of a rule's table, all in one data file behind a first line
// that puts them at every offset of a chunk: every way writes each case's
// line as the table says and counts the changed ones.
TEST_F(BlockPass, EveryWayConvertsTheRulesCasesAsTheirTablesSay) {
  const CaseTable kTables[] = {
      {"V2ToV3",
       &zdrup3::kLineRuleV2ToV3,
       {std::begin(rule_cases::kV2ToV3Cases), std::end(rule_cases::kV2ToV3Cases)}},
      {"V1ToV2",
       &zdrup2::kLineRuleV1ToV2,
       {std::begin(rule_cases::kV1ToV2Cases), std::end(rule_cases::kV1ToV2Cases)}},
  };
  for (const CaseTable& table : kTables) {
    std::string lines, converted;
    std::uint16_t changed = 0;
    for (const rule_cases::RuleCase& c : table.cases) {
      lines += c.in + "\r\n";
      converted += c.out + "\r\n";
      changed += c.changed ? 1 : 0;
    }
    for (std::size_t shift = 1; shift <= 64; ++shift) {
      const std::string first(shift, 'x');  // neither rule changes it
      for (const Way& way : converters::WaysHere()) {
        pass_runner::Setup setup{table.data};
        setup.way = &way;
        const pass_runner::Outcome got = pass_runner::Run(Dir(), first + "\r\n" + lines, setup);
        SCOPED_TRACE(std::string(table.name) + " " + way.name + " after " + std::to_string(shift));
        ASSERT_EQ(got.output, first + "\r\n" + converted);
        EXPECT_EQ(got.counts.read, table.cases.size() + 1);
        EXPECT_EQ(got.counts.converted, changed);
      }
    }
  }
}

// The same, for a file of many short lines, a few of them empty, where the
// counts pass 65535 and wrap.
TEST_F(BlockPass, CountsWrapAfter65535AsLineByLine) {
  std::string input;
  for (int i = 0; i < 70000; ++i) input += i % 7 == 0 ? "\r\n" : i % 3 ? "<a>\r\n" : "_x\r\n";
  for (const ProgramRule& rule : kRules) {
    pass_runner::Setup setup{rule.data};
    const pass_runner::Outcome expected = pass_runner::Run(Dir(), input, setup);
    setup.way = &converters::WaysHere().back();
    const pass_runner::Outcome got = pass_runner::Run(Dir(), input, setup);
    EXPECT_EQ(got.output, expected.output) << rule.name;
    EXPECT_EQ(got.console.size(), expected.console.size()) << rule.name;
    EXPECT_EQ(got.counts.read, 70000 - 65536) << rule.name;
    EXPECT_EQ(got.counts.converted, expected.counts.converted) << rule.name;
  }
}

// A file size limit stops the run at a write: of the output, or of standard
// output (where the dots go when the console's buffer fills). Whichever it
// is, the chunk pass must have written the same before it, and left the
// same.
TEST_F(BlockPass, StopsAtAFailedWriteWithTheSameDotsAndPartialOutputAsLineByLine) {
  const std::uint64_t kLimits[] = {1, 60, 511, 512, 700, 1100, 4000, 9000, 30000};
  const std::size_t kBufferSizes[] = {257, 4096, 65536};
  DataFiles files(1989);
  std::string input;
  while (input.size() < 120000) input += files.Next() + "\r\n";
  input.erase(std::remove(input.begin(), input.end(), '\x1A'), input.end());
  for (const ProgramRule& rule : kRules)
    for (std::size_t buffer_size : kBufferSizes)
      for (std::uint64_t limit : kLimits) {
        pass_runner::Setup setup{rule.data};
        setup.first_line_read = rule.first_line_read;
        setup.buffer_size = buffer_size;
        setup.read_size = 1000;
        setup.file_size_limit = limit;
        const pass_runner::Outcome expected = pass_runner::Run(Dir(), input, setup);
        ASSERT_EQ(expected.status, 101) << "the limit must stop the run";
        for (const Way& way : converters::WaysHere()) {
          setup.way = &way;
          const pass_runner::Outcome got = pass_runner::Run(Dir(), input, setup);
          SCOPED_TRACE(std::string(rule.name) + " " + Show(setup, way.name));
          EXPECT_EQ(got.status, expected.status);
          EXPECT_EQ(got.console, expected.console);
          EXPECT_EQ(got.output, expected.output);
        }
      }
}

}  // namespace
