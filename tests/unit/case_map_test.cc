#include "chars/case_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using chars::LoCaseChar;
using chars::LoCaseString;
using chars::ShortString;
using chars::UpCaseChar;
using chars::UpCaseString;

struct Fold {
  unsigned char from;
  unsigned char to;
};

// Code page 437's accented letters and symbols between 0x81 and 0xA7, each
// with its upper-case form.
constexpr Fold kUpperAccents[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49},
    {0x8D, 0x49}, {0x8E, 0x8E}, {0x8F, 0x8F}, {0x90, 0x90}, {0x91, 0x92}, {0x92, 0x92},
    {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
    {0x99, 0x99}, {0x9A, 0x9A}, {0x9B, 0x9B}, {0x9C, 0x9C}, {0x9D, 0x9D}, {0x9E, 0x9E},
    {0x9F, 0x9F}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
    {0xA5, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F},
};

// The only capitals above 0x7F that have a small form.
constexpr Fold kLowerAccents[] = {
    {0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82},
    {0x92, 0x91}, {0x99, 0x94}, {0x9A, 0x81}, {0xA5, 0xA4},
};

std::array<unsigned char, 256> ExpectedUpper() {
  std::array<unsigned char, 256> table;
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 'a' + 'A');
  for (const Fold& f : kUpperAccents) table[f.from] = f.to;
  return table;
}

std::array<unsigned char, 256> ExpectedLower() {
  std::array<unsigned char, 256> table;
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c - 'A' + 'a');
  for (const Fold& f : kLowerAccents) table[f.from] = f.to;
  return table;
}

std::string Hex(int c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", c);
  return text;
}

TEST(CaseMap, UpCaseCharMatchesTheCodePageTableForEveryCode) {
  static_assert(std::size(kUpperAccents) == 39);
  const auto expected = ExpectedUpper();
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(Hex(UpCaseChar(static_cast<unsigned char>(c))), Hex(expected[c])) << "of " << Hex(c);
}

TEST(CaseMap, LoCaseCharMatchesTheCodePageTableForEveryCode) {
  const auto expected = ExpectedLower();
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(Hex(LoCaseChar(static_cast<unsigned char>(c))), Hex(expected[c])) << "of " << Hex(c);
}

TEST(CaseMap, DirectionsAreNotInverses) {
  EXPECT_EQ(LoCaseChar(UpCaseChar(0x83)), 'a');   // â -> A -> a
  EXPECT_EQ(UpCaseChar(LoCaseChar(0x80)), 0x80);  // Ç -> ç -> Ç
  EXPECT_EQ(LoCaseChar(0x84), 0x84);              // ä has no lower form of its own
}

TEST(CaseMap, StringFunctionsMapEveryCharacterAndKeepTheLength) {
  ShortString<255> all;
  for (int i = 0; i < 255; ++i) all.Append(static_cast<unsigned char>(i + 1));
  const auto upper = ExpectedUpper();
  const auto lower = ExpectedLower();

  ShortString<255> up, down;
  UpCaseString(up, all);
  LoCaseString(down, all);
  ASSERT_EQ(up.size(), 255u);
  ASSERT_EQ(down.size(), 255u);
  for (int i = 0; i < 255; ++i) {
    EXPECT_EQ(up[i], upper[i + 1]) << "at " << i;
    EXPECT_EQ(down[i], lower[i + 1]) << "at " << i;
  }
}

TEST(CaseMap, EmptyStringMapsToEmptyAndReplacesOldContent) {
  ShortString<80> dest("left over");
  UpCaseString(dest, ShortString<80>());
  EXPECT_TRUE(dest.empty());

  dest.Assign("left over");
  LoCaseString(dest, ShortString<10>("AB"));
  EXPECT_EQ(dest, "ab");
}

TEST(CaseMap, StringFunctionsWorkInPlace) {
  ShortString<80> s("main.dat \x84\x81:50");
  UpCaseString(s, s);
  EXPECT_EQ(s, "MAIN.DAT \x8E\x9A:50");
  LoCaseString(s, s);
  EXPECT_EQ(s, "main.dat \x84\x81:50");
}

TEST(CaseMap, ShorterDestinationKeepsTheFirstCharacters) {
  ShortString<4> up;
  UpCaseString(up, ShortString<80>("abcdefgh"));
  EXPECT_EQ(up, "ABCD");

  ShortString<3> down;
  LoCaseString(down, ShortString<255>("XYZW"));
  EXPECT_EQ(down, "xyz");
}

}  // namespace
