#include "text/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using text::ShortString;

struct FirstWordResult {
  bool found;
  std::string word;
  bool operator==(const FirstWordResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FirstWordResult& r) {
  return out << (r.found ? "word \"" + r.word + '"' : std::string("no word"));
}

// FirstWord of the arguments that follow the program name.
template <std::size_t N = 80>
FirstWordResult FirstWordOf(std::initializer_list<const char*> args) {
  std::vector<const char*> argv{"prog"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  ShortString<N> word("stale text");
  bool found = text::FirstWord(static_cast<int>(argv.size() - 1), argv.data(), word);
  return {found, std::string(reinterpret_cast<const char*>(word.data()), word.size())};
}

TEST(FirstWord, IsTheFirstWordOfTheArgumentsJoinedWithBlanks) {
  struct Case {
    std::initializer_list<const char*> args;
    FirstWordResult expected;
  };
  const Case cases[] = {
      {{}, {false, ""}},
      {{""}, {false, ""}},
      {{"", ""}, {false, ""}},
      {{"   ", "\t"}, {false, ""}},
      {{"-t"}, {true, "-t"}},
      {{"", "-t"}, {true, "-t"}},
      {{"main x"}, {true, "main"}},
      {{"-t", "-n"}, {true, "-t"}},
      {{"ab", "cd"}, {true, "ab"}},
      {{"  /h  "}, {true, "/h"}},
      {{"\t-n"}, {true, "-n"}},
      {{"a\x01"
        "b"},
       {true, "a"}},
      {{"a\x1F"
        "b"},
       {true, "a"}},
      {{" ", "", " x y"}, {true, "x"}},
      {{"\x21\x7F\x80\xFF"}, {true, "\x21\x7F\x80\xFF"}},  // bytes above 0x20 are no breaks
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string("[") + a + "]";
    EXPECT_EQ(FirstWordOf(c.args), c.expected) << "arguments " << shown;
  }
}

TEST(FirstWord, IsCutToTheCapacity) {
  EXPECT_EQ(FirstWordOf<3>({"abcdef", "gh"}), (FirstWordResult{true, "abc"}));
  std::string long_word(200, 'w');
  EXPECT_EQ(FirstWordOf<80>({long_word.c_str()}), (FirstWordResult{true, std::string(80, 'w')}));
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<char> storage(line.size() + 1, '#');
  std::vector<const char*> words(line.size() / 2 + 2, reinterpret_cast<const char*>(1));
  text::SplitWords(reinterpret_cast<const unsigned char*>(line.data()), line.size(), storage.data(),
                   words.data());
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
