// The two line rules and the version mark, one line at a time.
#include <gtest/gtest.h>

#include <span>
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

// ---- The tables ----------------------------------------------------------------

// Each fault a table can have that the chunk pass could not keep to, in a
// table that has only it.
TEST(RuleTable, FaultOfNamesWhatThePassesCouldNotKeepTo) {
  using converters::ByteChange;
  using converters::FirstByteRow;
  using converters::HeadRow;
  using converters::RuleTable;
  using converters::TableFault;
  static constexpr FirstByteRow kCrRow[] = {{'\r', 'x'}};
  static constexpr FirstByteRow kSameRow[] = {{'a', 'A'}};
  static constexpr FirstByteRow kTwoRows[] = {{'_', '"'}, {'_', '='}};
  static constexpr FirstByteRow kBlankRow[] = {{' ', '"'}};
  static constexpr FirstByteRow kLtRow[] = {{'<', '"'}};
  static constexpr ByteChange kLfChange[] = {{'\n', 'x'}};
  static constexpr ByteChange kBraces[] = {{'<', '{'}, {'>', '}'}};
  static constexpr ByteChange kThree[] = {{'<', '{'}, {'>', '}'}, {'[', '('}};
  static constexpr ByteChange kTildes[] = {{'~', '-'}};
  static constexpr HeadRow kCommand[] = {{"@IFSEC ", '~', '<', "~<"}};
  static constexpr HeadRow kLower[] = {{"@ifsec ", '~', '<', "~<"}};
  static constexpr HeadRow kLong[] = {{"@IFSECOND ", '~', '<', "~<"}};
  static constexpr HeadRow kThreeInserted[] = {{"@IFSEC ", '~', '<', "~<<"}};
  auto table = [](std::span<const FirstByteRow> first_bytes, unsigned char empty_line_as,
                  std::span<const ByteChange> first_of, std::span<const HeadRow> heads) {
    return RuleTable{first_bytes, empty_line_as, first_of, heads};
  };
  struct {
    const char* what;
    RuleTable table;
    TableFault fault;
  } const cases[] = {
      {"the rules' kinds", table(kBlankRow, ' ', kBraces, kCommand), TableFault::kNone},
      {"a row for CR", table(kCrRow, 0, {}, {}), TableFault::kLineEnd},
      {"a change of LF", table({}, 0, kLfChange, {}), TableFault::kLineEnd},
      {"a row to its own upper case", table(kSameRow, 0, {}, {}), TableFault::kNoChange},
      {"two rows for one byte", table(kTwoRows, 0, {}, {}), TableFault::kTwice},
      {"a changed byte with a row", table(kLtRow, 0, kBraces, {}), TableFault::kMarkBegins},
      {"a changed byte after a word", table({}, 0, kTildes, kCommand), TableFault::kMarkAfterWord},
      {"three changes", table({}, 0, kThree, {}), TableFault::kTooMany},
      {"three bytes inserted", table({}, 0, {}, kThreeInserted), TableFault::kTooMany},
      {"a word in lower case", table({}, 0, {}, kLower), TableFault::kWord},
      {"a word of ten bytes", table({}, 0, {}, kLong), TableFault::kWord},
      {"an empty line as a byte without a row", table({}, '_', {}, {}), TableFault::kEmptyLine},
      {"an empty line as a changed byte", table({}, '<', kBraces, {}), TableFault::kEmptyLine},
  };
  for (const auto& c : cases) EXPECT_EQ(converters::FaultOf(c.table), c.fault) << c.what;
}

}  // namespace
