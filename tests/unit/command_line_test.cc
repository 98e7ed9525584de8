#include "chars/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using chars::ShortString;

struct WordResult {
  bool found;
  std::string word;
  bool operator==(const WordResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WordResult& r) {
  return out << (r.found ? "word \"" + r.word + '"' : std::string("no word"));
}

// A command line given as one text.
class LineSource {
 public:
  explicit LineSource(std::string line) : line_(std::move(line)) {}
  int Next() { return at_ < line_.size() ? static_cast<unsigned char>(line_[at_++]) : -1; }

 private:
  std::string line_;
  std::size_t at_ = 0;
};

template <std::size_t N>
WordResult NextWordOf(LineSource& source) {
  ShortString<N> word("stale text");
  bool found = chars::NextWord(source, word);
  return {found, std::string(reinterpret_cast<const char*>(word.data()), word.size())};
}

template <std::size_t N = 80>
WordResult FirstWordOf(const std::string& line) {
  LineSource source(line);
  return NextWordOf<N>(source);
}

TEST(NextWord, FirstIsTheTextUpToTheFirstBreakAfterLeadingBreaks) {
  struct Case {
    std::string line;
    WordResult expected;
  };
  const Case cases[] = {
      {"", {false, ""}},
      {" ", {false, ""}},
      {"    \t ", {false, ""}},
      {std::string("\0\r\n", 3), {false, ""}},
      {"-t", {true, "-t"}},
      {" -t", {true, "-t"}},
      {"main x", {true, "main"}},
      {"-t -n", {true, "-t"}},
      {"  /h  ", {true, "/h"}},
      {"\t-n", {true, "-n"}},
      {"a\x01"
       "b",
       {true, "a"}},
      {"a\x1F"
       "b",
       {true, "a"}},
      {"\"main x\"", {true, "\"main"}},                  // quotes are ordinary characters
      {"\x21\x7F\x80\xFF", {true, "\x21\x7F\x80\xFF"}},  // bytes above 0x20 are no breaks
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirstWordOf(c.line), c.expected) << "line [" << c.line << "]";
}

TEST(NextWord, IsCutToTheCapacity) {
  EXPECT_EQ(FirstWordOf<3>("abcdef gh"), (WordResult{true, "abc"}));
  EXPECT_EQ(FirstWordOf<80>(std::string(200, 'w')), (WordResult{true, std::string(80, 'w')}));
}

// As zdrbox reads the door's words: a word cut to the capacity leaves
// nothing of itself for the next call.
TEST(NextWord, CalledAgainGivesTheWordsInTurnThenNoWord) {
  LineSource source("  abcdef\tgh \x01i  ");
  EXPECT_EQ(NextWordOf<3>(source), (WordResult{true, "abc"}));
  EXPECT_EQ(NextWordOf<3>(source), (WordResult{true, "gh"}));
  EXPECT_EQ(NextWordOf<3>(source), (WordResult{true, "i"}));
  EXPECT_EQ(NextWordOf<3>(source), (WordResult{false, ""}));
  EXPECT_EQ(NextWordOf<3>(source), (WordResult{false, ""}));
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<char> storage(line.size() + 1, '#');
  std::vector<const char*> words(line.size() / 2 + 2, reinterpret_cast<const char*>(1));
  chars::SplitWords(reinterpret_cast<const unsigned char*>(line.data()), line.size(),
                    storage.data(), words.data());
  std::vector<std::string> result;
  for (std::size_t i = 0; i < words.size() && words[i] != nullptr; ++i) result.push_back(words[i]);
  EXPECT_LT(result.size(), words.size()) << "the word list is not ended";
  return result;
}

using Words = std::vector<std::string>;

TEST(SplitWords, SplitsAtEveryByteUpToBlank) {
  EXPECT_EQ(Split("MAIN.DAT -N"), (Words{"MAIN.DAT", "-N"}));
  EXPECT_EQ(Split(" -N"), (Words{"-N"}));
  EXPECT_EQ(Split("MAIN.DAT"), (Words{"MAIN.DAT"}));
  EXPECT_EQ(Split("  a\t\x01"
                  "b \x1F"
                  "c  "),
            (Words{"a", "b", "c"}));
  EXPECT_EQ(Split("\x80\xFF~ x"), (Words{"\x80\xFF~", "x"}));
}

TEST(SplitWords, GivesNoWordForAnEmptyOrBlankLine) {
  EXPECT_EQ(Split(""), Words{});
  EXPECT_EQ(Split("   "), Words{});
  EXPECT_EQ(Split(std::string("\0\t\r\n", 4)), Words{});
}

TEST(SplitWords, FillsTheWorstCaseWithinTheStatedRoom) {
  // One-letter words between single blanks: the most words a line can hold.
  EXPECT_EQ(Split("a b c d e"), (Words{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(Split("a b c d "), (Words{"a", "b", "c", "d"}));
}

}  // namespace
