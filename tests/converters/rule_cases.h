// The cases of the two line rules: a line, what the rule makes of it and
// whether that counts as a change. Run by the rules' own tests and, inside
// data files, through every way of the chunk pass.
#pragma once

#include <ostream>
#include <string>

namespace rule_cases {

struct RuleCase {
  std::string in;
  std::string out;
  bool changed;
};

inline void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << "\"" << c.in << "\"";
}

// ---- Version 2 to 3 ---------------------------------------------------------

inline const std::string kLongTail = std::string(246, 'x') + "Z";  // 247 characters

inline const RuleCase kV2ToV3Cases[] = {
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

// ---- Version 1 to 2 ---------------------------------------------------------

inline const RuleCase kV1ToV2Cases[] = {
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

}  // namespace rule_cases
