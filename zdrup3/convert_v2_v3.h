// Version 3 of the command data files: the version ID line and the rule
// that rewrites one version 2 line.
#pragma once

#include "converters/block_pass.h"
#include "converters/line_rule.h"

namespace zdrup3 {
using converters::Line;

constexpr const char kVersionIdLine[] = ";3 ZANDREL(tm)/Door command data file version ID";

enum class VersionMark {
  kNone,      // version 2: the first line does not begin with a semicolon
  kVersion3,  // ";3..."
  kInvalid,   // any other ";..." line
};

VersionMark ReadVersionMark(const Line& first_line);

// Angle brackets become braces (the first < and the first > only), and the
// conditions of @IFSEC and @IFTIME get their comparison sign.
extern const converters::Rule kLineRuleV2ToV3;
// The rule on one line, as the table says.
bool ConvertLineV2ToV3(Line& line);

}  // namespace zdrup3
