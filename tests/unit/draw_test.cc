#include "zdrpick/draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

using zdrpick::DrawEntry;
using zdrpick::RandomGenerator;
using zdrpick::SelectionList;

constexpr std::uint32_t kMultiplier = 134775813u;
constexpr std::uint32_t kInverse = 3645876429u;  // of the multiplier, modulo 2^32
static_assert(kMultiplier * kInverse == 1u);

// The seed whose next advance has `upper` in its upper 16 bits and zeros below.
constexpr std::uint32_t SeedBefore(std::uint16_t upper) {
  return ((static_cast<std::uint32_t>(upper) << 16) - 1u) * kInverse;
}

TEST(RandomGenerator, SeedHoldsHourAndMinuteLowAndSecondAndHundredthsHigh) {
  EXPECT_EQ(RandomGenerator::FromTimeOfDay({13, 45, 30, 99}).seed(), 0x1E630D2Du);
  EXPECT_EQ(RandomGenerator::FromTimeOfDay({0, 0, 0, 0}).seed(), 0u);
  EXPECT_EQ(RandomGenerator::FromTimeOfDay({23, 59, 59, 99}).seed(), 0x3B63173Bu);
  EXPECT_EQ(RandomGenerator::FromTimeOfDay({0, 1, 0, 1}).seed(), 0x00010001u);
}

TEST(RandomGenerator, EachDrawAdvancesTheSeedAndTakesItsUpperHalfModuloN) {
  RandomGenerator from_zero(0);
  EXPECT_EQ(from_zero.Below(65535), 0);  // seed 0x00000001
  EXPECT_EQ(from_zero.seed(), 0x00000001u);
  EXPECT_EQ(from_zero.Below(65535), 2056);  // seed 0x08088406
  EXPECT_EQ(from_zero.seed(), 0x08088406u);
  EXPECT_EQ(from_zero.Below(1000), 429);  // seed 0xDC6DAC1F: 56429 % 1000
  EXPECT_EQ(from_zero.seed(), 0xDC6DAC1Fu);

  RandomGenerator from_clock(0x1E630D2Du);
  EXPECT_EQ(from_clock.Below(100), 78);  // seed 0x7C2275E2: 31778 % 100
  EXPECT_EQ(from_clock.Below(7), 0);     // seed 0xF084D56B: 61572 % 7
  EXPECT_EQ(from_clock.Below(65535), 13307);
  EXPECT_EQ(from_clock.seed(), 0x33FB5718u);
  EXPECT_EQ(from_clock.Below(1), 0);
  EXPECT_EQ(from_clock.seed(), 0x15911379u);
}

TEST(RandomGenerator, DrawBelowZeroIsZeroButStillAdvancesTheSeed) {
  RandomGenerator random(0x1E630D2Du);
  EXPECT_EQ(random.Below(0), 0);
  EXPECT_EQ(random.seed(), 0x7C2275E2u);
}

TEST(RandomGenerator, LargeNUsesTheFullUpperHalf) {
  RandomGenerator random(SeedBefore(0xFFFF));
  EXPECT_EQ(random.Below(65535), 0);
  RandomGenerator again(SeedBefore(0xFFFE));
  EXPECT_EQ(again.Below(65535), 0xFFFE);
}

// The list as loading it makes it: the entries laid end to end.
SelectionList ListOf(std::initializer_list<std::pair<const char*, int>> entries) {
  SelectionList list;
  for (const auto& [name, weight] : entries)
    zdrpick::AddEntry(list, zdrpick::EntryName(name), weight);
  return list;
}

std::string Str(const text::EntryName& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

TEST(AddEntry, LaysTheRangesEndToEndInListOrder) {
  const SelectionList list = ListOf({{"ONE", 1}, {"TWO", 2}, {"HUNDRED", 100}});
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.total, 103);
  struct Range {
    std::uint16_t low, high;
  } const ranges[] = {{0, 0}, {1, 2}, {3, 102}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.entries[i].low, ranges[i].low) << i;
    EXPECT_EQ(list.entries[i].high, ranges[i].high) << i;
  }
}

// A draw seeded from the clock, as a run makes it: the file a known time of
// day picks.
TEST(DrawEntry, KnownTimeOfDayDrawsKnownFile) {
  const SelectionList three = ListOf({{"ONE.DAT", 1}, {"TWO.DAT", 2}, {"THREE.DAT", 3}});
  struct Row {
    platform::TimeOfDay time;
    SelectionList list;
    const char* file;
    std::uint16_t number;
  };
  const Row rows[] = {
      {{10, 11, 12, 35}, three, "THREE.DAT", 4},
      {{23, 59, 59, 99}, three, "TWO.DAT", 1},
      {{0, 0, 0, 0}, three, "ONE.DAT", 0},
      {{23, 59, 59, 99}, ListOf({{"A", 50}, {"B", 50}}), "B", 53},
      {{7, 8, 9, 50}, ListOf({{"ONLY.DAT", 5}}), "ONLY.DAT", 1},
      {{10, 11, 12, 35},
       ListOf({{"MAIN.DAT", 50},
               {"SECOND.DAT", 50},
               {"THIRD.DAT", 50},
               {"FOURTH.DAT", 1},
               {"PLUS.DAT", 7},
               {" #BLANK FIRST.DAT", 2},
               {"LAST.DAT", 9}}),
       "LAST.DAT",
       160},
  };
  for (const Row& row : rows) {
    RandomGenerator random = RandomGenerator::FromTimeOfDay(row.time);
    zdrpick::Draw draw = DrawEntry(row.list, random);
    EXPECT_EQ(Str(draw.name), row.file) << row.time.hour << ":" << row.time.minute;
    EXPECT_EQ(draw.number, row.number) << row.time.hour << ":" << row.time.minute;
  }
}

TEST(DrawEntry, PicksTheEntryWhoseRangeHoldsTheNumber) {
  const SelectionList list = ListOf({{"A", 50}, {"B", 50}});
  struct Case {
    std::uint16_t number;
    const char* name;
  };
  for (const Case& c : {Case{17, "A"}, Case{0, "A"}, Case{49, "A"}, Case{50, "B"}, Case{99, "B"}}) {
    RandomGenerator random(SeedBefore(c.number));
    zdrpick::Draw draw = DrawEntry(list, random);
    EXPECT_EQ(draw.number, c.number);
    EXPECT_EQ(Str(draw.name), c.name) << "number " << c.number;
  }
}

TEST(DrawEntry, NumberIsTheDrawBelowTheTotalWeight) {
  const SelectionList list = ListOf({{"ONE", 1}, {"TWO", 2}, {"FOUR", 4}});
  // 1234 % 7 is 2: the second number of TWO's range 1..2.
  RandomGenerator random(SeedBefore(1234));
  zdrpick::Draw draw = DrawEntry(list, random);
  EXPECT_EQ(draw.number, 2);
  EXPECT_EQ(Str(draw.name), "TWO");
  EXPECT_EQ(random.seed(), static_cast<std::uint32_t>(1234) << 16);
}

TEST(DrawEntry, SingleEntryIsAlwaysChosen) {
  const SelectionList list = ListOf({{"ONLY.DAT", 5}});
  RandomGenerator random(0x1E630D2Du);
  for (int i = 0; i < 200; ++i) {
    zdrpick::Draw draw = DrawEntry(list, random);
    EXPECT_LT(draw.number, 5);
    EXPECT_EQ(Str(draw.name), "ONLY.DAT");
  }
}

TEST(DrawEntry, EmptyListGivesAnEmptyNameAndNumberZero) {
  const SelectionList list{};
  RandomGenerator random(SeedBefore(17));
  zdrpick::Draw draw = DrawEntry(list, random);
  EXPECT_TRUE(draw.name.empty());
  EXPECT_EQ(draw.number, 0);
}

TEST(DrawEntry, FullListReachesEveryEntry) {
  SelectionList list;
  for (int i = 0; i < 100; ++i)
    zdrpick::AddEntry(list, zdrpick::EntryName("F").AppendNumber(i), 100);
  ASSERT_EQ(list.total, 10000);
  for (std::uint16_t number : {0, 99, 100, 5050, 9900, 9999}) {
    RandomGenerator random(SeedBefore(number));
    zdrpick::Draw draw = DrawEntry(list, random);
    EXPECT_EQ(draw.number, number);
    EXPECT_EQ(Str(draw.name), "F" + std::to_string(number / 100));
  }
}

}  // namespace
