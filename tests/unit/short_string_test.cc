#include "chars/short_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using chars::ShortString;

template <std::size_t N>
std::string Str(const ShortString<N>& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

TEST(ShortString, AssignKeepsTheFirstCharactersUpToTheCapacity) {
  ShortString<5> s("abcdefg");
  EXPECT_EQ(Str(s), "abcde");
  s.Assign("xy");
  EXPECT_EQ(Str(s), "xy");
  s.Assign(ShortString<80>("0123456789"));
  EXPECT_EQ(Str(s), "01234");
  s.Assign("nul\0in", 6);
  EXPECT_EQ(Str(s), std::string("nul\0i", 5));
}

TEST(ShortString, AppendStopsSilentlyAtTheCapacity) {
  ShortString<5> s("abc");
  s.Append("defg");
  EXPECT_EQ(Str(s), "abcde");
  s.Append('x').Append(static_cast<unsigned char>(0xFF)).Append(ShortString<3>("yz"));
  EXPECT_EQ(Str(s), "abcde");

  ShortString<255> full;
  for (int i = 0; i < 300; ++i) full.Append('a');
  EXPECT_EQ(full.size(), 255u);
}

TEST(ShortString, AppendOfItselfDoublesTheText) {
  ShortString<80> s("ab");
  s.Append(s);
  EXPECT_EQ(Str(s), "abab");
}

TEST(ShortString, AppendNumberWritesPlainDecimal) {
  struct Case {
    long long value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {65535, "65535"},
      {10000, "10000"},
      {-7, "-7"},
      {LLONG_MAX, "9223372036854775807"},
      {LLONG_MIN, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    ShortString<80> s("n=");
    s.AppendNumber(c.value);
    EXPECT_EQ(Str(s), std::string("n=") + c.text);
  }
}

TEST(ShortString, AppendNumberIsCutLikeAnyText) {
  ShortString<4> s("ab");
  s.AppendNumber(12345);
  EXPECT_EQ(Str(s), "ab12");

  ShortString<4> year;
  year.AppendNumber(12345);
  EXPECT_EQ(Str(year), "1234");
}

TEST(ShortString, FindGivesThePositionOfTheFirstOccurrence) {
  ShortString<80> s("a:b:c");
  EXPECT_EQ(s.Find(':'), 1);
  EXPECT_EQ(s.Find('a'), 0);
  EXPECT_EQ(s.Find('c'), 4);
  EXPECT_EQ(s.Find('x'), -1);
  EXPECT_EQ(ShortString<80>().Find(':'), -1);

  ShortString<80> bytes;
  bytes.Assign("x\0\xFF", 3);
  EXPECT_EQ(bytes.Find(0x00), 1);
  EXPECT_EQ(bytes.Find(0xFF), 2);
}

TEST(ShortString, FindDoesNotLookPastTheLength) {
  ShortString<80> s("ab:c");
  s.Truncate(2);
  EXPECT_EQ(s.Find(':'), -1);
}

TEST(ShortString, InsertPutsTextBeforeThePosition) {
  ShortString<80> s("abcd");
  s.Insert(2, "XY");
  EXPECT_EQ(Str(s), "abXYcd");
  s.Insert(0, "<");
  EXPECT_EQ(Str(s), "<abXYcd");
  s.Insert(7, ">");
  EXPECT_EQ(Str(s), "<abXYcd>");
  s.Insert(50, "!");  // beyond the end: at the end
  EXPECT_EQ(Str(s), "<abXYcd>!");
}

TEST(ShortString, InsertLosesWhatWouldLieBeyondTheCapacity) {
  ShortString<5> s("abc");
  s.Insert(1, "WXYZ");
  EXPECT_EQ(Str(s), "aWXYZ");

  s.Assign("abc");
  s.Insert(3, "defgh");
  EXPECT_EQ(Str(s), "abcde");

  s.Assign("abcde");
  s.Insert(0, "1234567");
  EXPECT_EQ(Str(s), "12345");
}

TEST(ShortString, InsertIntoA254CharacterLineGrowsTo255AndLosesTheLastCharacter) {
  std::string line(253, 'x');
  line += 'L';  // 254 characters, the last one marked
  ShortString<255> s;
  s.Assign(line.data(), line.size());

  ShortString<255> one = s;
  one.Insert(10, "#");
  ASSERT_EQ(one.size(), 255u);
  EXPECT_EQ(one[10], '#');
  EXPECT_EQ(one[254], 'L');  // one more character still fits

  ShortString<255> two = s;
  two.Insert(10, "#$");
  ASSERT_EQ(two.size(), 255u);
  EXPECT_EQ(Str(two), std::string(10, 'x') + "#$" + std::string(243, 'x'));

  ShortString<255> full;
  full.Assign(line.data(), line.size()).Append('E');
  full.Insert(0, "#");
  ASSERT_EQ(full.size(), 255u);
  EXPECT_EQ(full[0], '#');
  EXPECT_EQ(full[254], 'L');  // the last character, E, is lost
}

TEST(ShortString, SetLengthAndTruncateStayWithinBounds) {
  ShortString<5> s("abc");
  s.SetLength(200);
  EXPECT_EQ(s.size(), 5u);
  s.Assign("abc");
  s.Truncate(10);
  EXPECT_EQ(Str(s), "abc");
  s.Truncate(1);
  EXPECT_EQ(Str(s), "a");
}

TEST(ShortString, ComparesByLengthAndBytes) {
  ShortString<80> s("MAIN.DAT");
  EXPECT_TRUE(s == "MAIN.DAT");
  EXPECT_FALSE(s == "MAIN.DA");
  EXPECT_FALSE(s == "MAIN.DAT ");
  EXPECT_TRUE(s == ShortString<11>("MAIN.DAT"));
  EXPECT_FALSE(s == ShortString<11>("main.dat"));
  EXPECT_TRUE(s.StartsWith("MAIN"));
  EXPECT_TRUE(s.StartsWith(""));
  EXPECT_FALSE(s.StartsWith("MAIN.DAT!"));
}

TEST(ShortString, CStrEndsTheTextWithNul) {
  ShortString<8> s("abcdefghij");
  EXPECT_STREQ(s.c_str(), "abcdefgh");
  s.Truncate(3);
  EXPECT_STREQ(s.c_str(), "abc");
}

}  // namespace
