// The two line rules and the version mark, one line at a time.
#include <gtest/gtest.h>

#include <string>

#include "chars/case_map.h"
#include "converters/up2/convert_v1_v2.h"
#include "converters/up3/convert_v2_v3.h"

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

struct RuleCase {
  std::string in;
  std::string out;
  bool changed;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << "\"" << c.in << "\"";
}

// ---- Version 2 to 3 ---------------------------------------------------------

class ConvertLineV2ToV3Test : public testing::TestWithParam<RuleCase> {};

TEST_P(ConvertLineV2ToV3Test, RewritesTheLineAndReportsAChangeOfItsUpperCase) {
  const RuleCase& c = GetParam();
  Line line = LineOf(c.in);
  bool changed = converters::up3::ConvertLineV2ToV3(line);
  EXPECT_EQ(BytesOf(line), c.out);
  EXPECT_EQ(changed, c.changed);
  // A line counts as changed exactly when its upper case is no longer the
  // upper case it came in with.
  EXPECT_EQ(changed, UpperOf(BytesOf(line)) != UpperOf(c.in));
}

const std::string kLongTail = std::string(246, 'x') + "Z";  // 247 characters

const RuleCase kV2ToV3Cases[] = {
    // A condition without a tilde gets the tilde and the sign; one with a
    // tilde loses it to the sign.
    RuleCase{"@IFSEC 50 Welcome", "@IFSEC ~<50 Welcome", true},
    RuleCase{"@ifsec ~50 x", "@ifsec <50 x", true},
    RuleCase{"@IFTIME 10 Bye", "@IFTIME ~>10 Bye", true},
    RuleCase{"@IFTIME ~10 Bye", "@IFTIME >10 Bye", true},
    RuleCase{"@IfTime ~1", "@IfTime >1", true},
    RuleCase{"@iFsEc 3", "@iFsEc ~<3", true},
    // Code-page 437 letters fold into the command word: i-diaeresis,
    // i-circumflex and i-grave all stand for I.
    RuleCase{"@\213FSEC 5", "@\213FSEC ~<5", true},
    RuleCase{"@\214FT\215ME ~9", "@\214FT\215ME >9", true},
    // Only the first < and the first > become braces.
    RuleCase{"Press <Enter> and <Esc>", "Press {Enter} and <Esc>", true},
    RuleCase{"x > y", "x } y", true},
    RuleCase{"a > b < c > d < e", "a } b { c > d < e", true},
    RuleCase{"<", "{", true},
    // The braces come first, then the condition; the sign the condition
    // gets is not turned into a brace.
    RuleCase{"@IFSEC <5", "@IFSEC ~<{5", true},
    RuleCase{"@IFSEC ~5 <a> <b>", "@IFSEC <5 {a} <b>", true},
    RuleCase{"@IFTIME >5", "@IFTIME ~>}5", true},
    // The command word must stand at the very start, followed by a blank.
    RuleCase{"@IFSEC", "@IFSEC", false},
    RuleCase{"@IFTIME", "@IFTIME", false},
    RuleCase{" @IFSEC 5", " @IFSEC 5", false},
    RuleCase{"@IFSEC\t5", "@IFSEC\t5", false},
    RuleCase{"@IFSECS 5", "@IFSECS 5", false},
    RuleCase{"x @IFTIME 5", "x @IFTIME 5", false},
    RuleCase{"@IFSEC ", "@IFSEC ~<", true},
    RuleCase{"@IFTIME ", "@IFTIME ~>", true},
    RuleCase{"@IFSEC ~", "@IFSEC <", true},
    // Lines without anything to convert.
    RuleCase{"", "", false},
    RuleCase{"Hello, caller", "Hello, caller", false},
    RuleCase{"@DISPLAY ~50 {x}", "@DISPLAY ~50 {x}", false},
    RuleCase{std::string("\0<\0", 3), std::string("\0{\0", 3), true},
    // The line keeps at most 255 characters after an insertion.
    RuleCase{"@IFSEC " + kLongTail, "@IFSEC ~<" + kLongTail.substr(0, 246), true},
    RuleCase{"@IFSEC " + kLongTail + "Q", "@IFSEC ~<" + kLongTail.substr(0, 246), true},
    RuleCase{"@IFTIME ~" + std::string(246, 'y'), "@IFTIME >" + std::string(246, 'y'), true},
};

INSTANTIATE_TEST_SUITE_P(Lines, ConvertLineV2ToV3Test, testing::ValuesIn(kV2ToV3Cases));

TEST(ReadVersionMark, LooksOnlyAtTheFirstTwoCharacters) {
  using converters::up3::ReadVersionMark;
  using converters::up3::VersionMark;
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
  bool changed = converters::up2::ConvertLineV1ToV2(line);
  EXPECT_EQ(BytesOf(line), c.out);
  EXPECT_EQ(changed, c.changed);
}

const RuleCase kV1ToV2Cases[] = {
    RuleCase{" Hello", "\"Hello", true},
    RuleCase{" ", "\"", true},
    RuleCase{"", "\"", true},  // an empty line is a blank line
    RuleCase{"_Menu", "\"Menu|", true},
    RuleCase{"_", "\"|", true},
    RuleCase{"%abc", "'abc", true},
    RuleCase{"*cmd", "=cmd", true},
    RuleCase{",x", "*x|", true},
    RuleCase{",", "*|", true},
    RuleCase{".y", "*y", true},
    // Only the first character is ever replaced.
    RuleCase{"%a%b*c,d._e", "'a%b*c,d._e", true},
    RuleCase{",,_", "*,_|", true},
    RuleCase{"  x", "\" x", true},
    // Every other kind stays as it is and does not count.
    RuleCase{"@cmd", "@cmd", false},
    RuleCase{"\"quoted", "\"quoted", false},
    RuleCase{"=x", "=x", false},
    RuleCase{"'x", "'x", false},
    RuleCase{"|", "|", false},
    RuleCase{"\t_x", "\t_x", false},
    RuleCase{std::string("\0_", 2), std::string("\0_", 2), false},
    RuleCase{"x _", "x _", false},
    // The appended bar is lost when it would be the 256th character.
    RuleCase{std::string(255, '_'), "\"" + std::string(254, '_'), true},
    RuleCase{std::string(254, '_'), "\"" + std::string(253, '_') + "|", true},
    RuleCase{"," + std::string(254, 'a'), "*" + std::string(254, 'a'), true},
};

INSTANTIATE_TEST_SUITE_P(Lines, ConvertLineV1ToV2Test, testing::ValuesIn(kV1ToV2Cases));

}  // namespace
