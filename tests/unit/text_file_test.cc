#include "text/text_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/unit/scratch_dir.h"

namespace {

using chars::ShortString;

constexpr std::size_t k64K = 64 * 1024;

class TextFile : public unit::ScratchDir {
 protected:
  // Every line of `bytes`, read as a text file into strings of capacity N.
  template <std::size_t N = 255>
  std::vector<std::string> ReadLines(const std::string& bytes) {
    WriteFile("in.txt", bytes);
    std::string name = PathOf("in.txt");
    auto reader = std::make_unique<text::TextReader>();
    std::vector<std::string> lines;
    if (!reader->Open(name.c_str())) {
      ADD_FAILURE() << "cannot open " << name;
      return lines;
    }
    while (!reader->AtEnd()) {
      ShortString<N> line;
      reader->ReadLine(line);
      lines.emplace_back(reinterpret_cast<const char*>(line.data()), line.size());
      if (lines.size() > bytes.size() + 1) {
        ADD_FAILURE() << "the reader does not come to an end";
        break;
      }
    }
    EXPECT_TRUE(reader->AtEnd()) << "the end is not lasting";
    reader->Close();
    return lines;
  }

  // Writes `lines` to a new file through TextWriter::Create.
  void CreateWith(const std::string& name, const std::vector<std::string>& lines) {
    std::string path = PathOf(name);
    auto writer = std::make_unique<text::TextWriter>();
    writer->Create(path.c_str());
    for (const std::string& line : lines)
      writer->WriteLine(reinterpret_cast<const unsigned char*>(line.data()), line.size());
    writer->Close();
  }

  // Opens the file through TextWriter::OpenForAppending and adds one line.
  void AppendLine(const std::string& name, const std::string& line) {
    std::string path = PathOf(name);
    auto writer = std::make_unique<text::TextWriter>();
    writer->OpenForAppending(path.c_str());
    writer->WriteLine(ShortString<255>(line.c_str()));
    writer->Close();
  }
};

using Lines = std::vector<std::string>;

TEST_F(TextFile, LineEndsAtCrLfAtCrAndAtLoneLf) {
  EXPECT_EQ(ReadLines("a\r\nb\rc\nd\r\n"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(ReadLines("a\n\rb"), (Lines{"a", "", "b"}));    // LF then CR: two line ends
  EXPECT_EQ(ReadLines("a\r\rb"), (Lines{"a", "", "b"}));    // two lone CRs
  EXPECT_EQ(ReadLines("a\r\n\nb"), (Lines{"a", "", "b"}));  // CR LF then a lone LF
  EXPECT_EQ(ReadLines("\r\n\r\n"), (Lines{"", ""}));
}

TEST_F(TextFile, LastLineEndAddsNoEmptyLine) {
  EXPECT_EQ(ReadLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(ReadLines("a\rb\r"), (Lines{"a", "b"}));
  EXPECT_EQ(ReadLines("a\nb\n"), (Lines{"a", "b"}));
}

TEST_F(TextFile, TextAfterTheLastLineEndIsOneMoreLine) {
  EXPECT_EQ(ReadLines("a\r\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(ReadLines("only"), (Lines{"only"}));
  EXPECT_EQ(ReadLines(""), Lines{});
}

TEST_F(TextFile, CtrlZEndsTheInputWhereverItStands) {
  EXPECT_EQ(ReadLines("a\r\nb\x1A"
                      "c\r\nd\r\n"),
            (Lines{"a", "b"}));  // within a line
  EXPECT_EQ(ReadLines("a\r\n\x1A"
                      "b\r\n"),
            (Lines{"a"}));                           // at a line start
  EXPECT_EQ(ReadLines("a\r\x1A\nb"), (Lines{"a"}));  // between CR and LF
  EXPECT_EQ(ReadLines("\x1A"
                      "a\r\n"),
            Lines{});  // first byte
  EXPECT_EQ(ReadLines("a\r\n\x1A\x1A"), (Lines{"a"}));
}

TEST_F(TextFile, NulAndOtherControlBytesAreOrdinary) {
  const std::string bytes("a\0b\x01\x1B\x7F\xFF\tc\r\n", 11);
  EXPECT_EQ(ReadLines(bytes), (Lines{std::string("a\0b\x01\x1B\x7F\xFF\tc", 9)}));
}

TEST_F(TextFile, EveryByteButTheLineStopsBelongsToTheLine) {
  // Lines of every length up to 40 over all byte values but CR, LF and
  // Ctrl-Z, the control characters next to the stops among them, so that
  // they stand at every place within a word of the scan. A lone CR is
  // always followed by a line that is not empty.
  std::string pool;
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n' && b != 0x1A) pool += static_cast<char>(b);
  Lines expected;
  std::string bytes;
  std::size_t next = 0;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int end = 0; end < 3; ++end) {
      std::string line;
      for (std::size_t i = 0; i < length; ++i) line += pool[next++ % pool.size()];
      expected.push_back(line);
      bytes += line + (end == 0 ? "\r\n" : end == 1 ? "\n" : "\r");
    }
  }
  EXPECT_EQ(ReadLines(bytes), expected);
}

TEST_F(TextFile, CapacityCutSkipsTheRestOfTheLine) {
  EXPECT_EQ(ReadLines<4>("abcdefgh\r\nxy\r\n12345\n6"), (Lines{"abcd", "xy", "1234", "6"}));
  EXPECT_EQ(ReadLines<4>("abcd\r\n"), (Lines{"abcd"}));
  // The skip stops at an end mark, which still ends the input.
  EXPECT_EQ(ReadLines<4>("abcdef\x1A"
                         "gh\r\nij\r\n"),
            (Lines{"abcd"}));
}

TEST_F(TextFile, CrAtTheEndOfOneBufferAndLfAtTheStartOfTheNextIsOneLineEnd) {
  std::string bytes(k64K - 1, 'x');
  bytes += "\r\nnext\r\n";  // the CR is the last byte of the first 64 KiB
  ASSERT_EQ(bytes[k64K - 1], '\r');
  ASSERT_EQ(bytes[k64K], '\n');
  EXPECT_EQ(ReadLines(bytes), (Lines{std::string(255, 'x'), "next"}));
}

TEST_F(TextFile, LoneCrAtTheEndOfOneBufferEndsTheLineBeforeTheNextBuffer) {
  std::string bytes(k64K - 1, 'x');
  bytes += "\rnext\r\n";
  EXPECT_EQ(ReadLines(bytes), (Lines{std::string(255, 'x'), "next"}));
}

TEST_F(TextFile, CtrlZAtTheStartOfTheNextBufferEndsTheInput) {
  std::string bytes(k64K - 2, 'x');
  bytes +=
      "\r\n\x1A"
      "after\r\n";
  ASSERT_EQ(bytes[k64K], '\x1A');
  EXPECT_EQ(ReadLines(bytes), (Lines{std::string(255, 'x')}));
}

TEST_F(TextFile, LinesSpanningBufferBoundariesAreReadWhole) {
  // Lines of varying length and line end, about 200 KiB in all, so that the
  // buffer boundaries fall inside lines and between CR and LF.
  Lines expected;
  std::string bytes;
  static const char* const kEnds[] = {"\r\n", "\r", "\n"};
  for (int i = 0; bytes.size() < 3 * k64K + 5000; ++i) {
    std::string line =
        std::to_string(i) + ':' +
        std::string(static_cast<std::size_t>(i % 251), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    bytes += line + kEnds[i % 3];
  }
  EXPECT_EQ(ReadLines(bytes), expected);
}

TEST_F(TextFile, OpenFailsForAMissingFileAndForADirectory) {
  auto reader = std::make_unique<text::TextReader>();
  std::string missing = PathOf("missing.txt");
  EXPECT_FALSE(reader->Open(missing.c_str()));
  std::string directory = PathOf("sub");
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  EXPECT_FALSE(reader->Open(directory.c_str()));
}

TEST_F(TextFile, WrittenLinesEndWithCrLfAndNoEndMark) {
  CreateWith("out.txt", {"first", "", std::string("n\0l", 3)});
  EXPECT_EQ(ReadFile("out.txt"), std::string("first\r\n\r\nn\0l\r\n", 14));

  CreateWith("empty.txt", {});
  EXPECT_TRUE(Exists("empty.txt"));
  EXPECT_EQ(ReadFile("empty.txt"), "");
}

TEST_F(TextFile, CreateReplacesAnExistingFile) {
  WriteFile("out.txt", std::string(1000, 'o'));
  CreateWith("out.txt", {"new"});
  EXPECT_EQ(ReadFile("out.txt"), "new\r\n");
}

TEST_F(TextFile, WrittenFileLargerThanTheBufferIsComplete) {
  Lines lines;
  std::string expected;
  for (int i = 0; expected.size() < 3 * k64K; ++i) {
    lines.push_back(std::to_string(i) + std::string(200, 'w'));
    expected += lines.back() + "\r\n";
  }
  CreateWith("big.txt", lines);
  EXPECT_EQ(ReadFile("big.txt"), expected);
}

TEST_F(TextFile, AppendAddsLinesAfterTheText) {
  WriteFile("log", "old line\r\n");
  AppendLine("log", "new line");
  EXPECT_EQ(ReadFile("log"), "old line\r\nnew line\r\n");
}

TEST_F(TextFile, AppendCreatesAMissingFile) {
  AppendLine("log", "first");
  EXPECT_EQ(ReadFile("log"), "first\r\n");
}

TEST_F(TextFile, AppendCutsAtTheFirstCtrlZWithinTheLast128Bytes) {
  WriteFile("mark-at-end", "old\r\n\x1A");
  AppendLine("mark-at-end", "new");
  EXPECT_EQ(ReadFile("mark-at-end"), "old\r\nnew\r\n");

  WriteFile("two-marks", "old\r\n\x1Ajunk\x1Amore");
  AppendLine("two-marks", "new");
  EXPECT_EQ(ReadFile("two-marks"), "old\r\nnew\r\n");

  WriteFile("only-mark", "\x1A");
  AppendLine("only-mark", "new");
  EXPECT_EQ(ReadFile("only-mark"), "new\r\n");

  // The mark is the first of the last 128 bytes of a longer file.
  std::string head(300, 'h');
  WriteFile("edge", head + '\x1A' + std::string(127, 't'));
  AppendLine("edge", "new");
  EXPECT_EQ(ReadFile("edge"), head + "new\r\n");
}

TEST_F(TextFile, AppendLeavesACtrlZFurtherBackAlone) {
  // The mark stands 129 bytes before the end: just outside the window.
  const std::string old = std::string(300, 'h') + '\x1A' + std::string(128, 't');
  WriteFile("log", old);
  AppendLine("log", "new");
  EXPECT_EQ(ReadFile("log"), old + "new\r\n");

  // Only a mark inside the window counts, though one further back exists.
  const std::string both = std::string(10, 'a') + '\x1A' + std::string(200, 'b') + '\x1A' + "end";
  WriteFile("both", both);
  AppendLine("both", "new");
  EXPECT_EQ(ReadFile("both"), std::string(10, 'a') + '\x1A' + std::string(200, 'b') + "new\r\n");
}

}  // namespace
