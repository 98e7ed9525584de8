// The two line rules and the version mark, one line at a time.
#include <gtest/gtest.h>

#include <string>

#include "chars/case_map.h"
#include "tests/converters/rule_cases.h"
#include "zdrup2/convert_v1_v2.h"
#include "zdrup3/convert_v2_v3.h"

namespace {

using converters::Line;

Line LineOf(const std::string& bytes) {
  Line line;
  line.Assign(bytes.data(), bytes.size());
  return line;
}

std::string BytesOf(const Line& line) {
  return std::string(reinterpret_cast<const char*>(line.data()), line.size());
}

std::string UpperOf(const std::string& bytes) {
  Line line = LineOf(bytes);
  chars::UpCaseString(line, line);
  return BytesOf(line);
}

using rule_cases::kV1ToV2Cases;
using rule_cases::kV2ToV3Cases;
using rule_cases::RuleCase;

// ---- Version 2 to 3 ---------------------------------------------------------

class ConvertLineV2ToV3Test : public testing::TestWithParam<RuleCase> {};

TEST_P(ConvertLineV2ToV3Test, RewritesTheLineAndReportsAChangeOfItsUpperCase) {
  const RuleCase& c = GetParam();
  Line line = LineOf(c.in);
  bool changed = zdrup3::ConvertLineV2ToV3(line);
  EXPECT_EQ(BytesOf(line), c.out);
  EXPECT_EQ(changed, c.changed);
  // A line counts as changed exactly when its upper case is no longer the
  // upper case it came in with.
  EXPECT_EQ(changed, UpperOf(BytesOf(line)) != UpperOf(c.in));
}

INSTANTIATE_TEST_SUITE_P(Lines, ConvertLineV2ToV3Test, testing::ValuesIn(kV2ToV3Cases));

TEST(ReadVersionMark, LooksOnlyAtTheFirstTwoCharacters) {
  using zdrup3::ReadVersionMark;
  using zdrup3::VersionMark;
  struct {
    const char* first_line;
    VersionMark mark;
  } const cases[] = {
      {";3", VersionMark::kVersion3},
      {";3 anything", VersionMark::kVersion3},
      {";3 ZANDREL(tm)/Door command data file version ID", VersionMark::kVersion3},
      {";2", VersionMark::kInvalid},
      {";", VersionMark::kInvalid},
      {"; 3", VersionMark::kInvalid},
      {"", VersionMark::kNone},
      {"x;3", VersionMark::kNone},
      {" ;3", VersionMark::kNone},
      {"3", VersionMark::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadVersionMark(Line(c.first_line)), c.mark) << '"' << c.first_line << '"';
}

// ---- Version 1 to 2 ---------------------------------------------------------

class ConvertLineV1ToV2Test : public testing::TestWithParam<RuleCase> {};

TEST_P(ConvertLineV1ToV2Test, ReplacesTheFirstCharacterByItsKind) {
  const RuleCase& c = GetParam();
  Line line = LineOf(c.in);
  bool changed = zdrup2::ConvertLineV1ToV2(line);
  EXPECT_EQ(BytesOf(line), c.out);
  EXPECT_EQ(changed, c.changed);
}

INSTANTIATE_TEST_SUITE_P(Lines, ConvertLineV1ToV2Test, testing::ValuesIn(kV1ToV2Cases));

}  // namespace
