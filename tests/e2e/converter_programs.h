// The two converters as the end-to-end tests see them: their texts, and the
// console transcripts built from those texts, byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace converters_e2e {

struct Program {
  std::string label;  // for test names: "Zdrup3"
  std::string path;
  std::string usage_line;
  std::string product_line;
  std::string warning_first_line;
  std::vector<std::string> warning_more_lines;
  std::string question_tail;  // after the base name
  std::string cancel_line;
  std::string backup_extension;
  std::string heading;  // after "Coverting " and the base name
  // A small data file of the program's input version, what it becomes, and
  // how many of its lines the rule changes.
  std::string sample;
  std::string sample_converted;
  int sample_lines = 0;
  int sample_changed = 0;
};

const Program& Zdrup3();
const Program& Zdrup2();
// Both, for tests of what they share.
std::vector<const Program*> BothPrograms();
std::string ProgramName(const testing::TestParamInfo<const Program*>& info);
inline void PrintTo(const Program* p, std::ostream* os) {
  *os << p->label;
}

constexpr char kVersionIdLine[] = ";3 ZANDREL(tm)/Door command data file version ID\r\n";

// The product line and the two credit lines.
std::string Banner(const Program& p);
// The banner and the empty line that open every normal run.
std::string Opening(const Program& p);
// The warning, the bell line and the question, whose line stays open.
std::string Question(const Program& p, const std::string& base);
// The question with its answer, and the empty line after it.
std::string Answered(const Program& p, const std::string& base, char letter);
// Everything a conversion writes after the answer: the backup line, the
// heading with one dot per line, and the counts.
std::string ConversionReport(const Program& p, const std::string& base, int lines_read,
                             int lines_converted);
// What the run writes when the operator says N (or cannot say anything).
std::string Cancelled(const Program& p, const std::string& base);

using FileMap = std::map<std::string, std::string>;
// The regular files of a tree, as a run's snapshot lists them.
FileMap FilesOf(const e2e::Tree& tree);

// Starts the program with a terminal, waits for the question and types the
// keys; gives back the finished run.
// `ignored_signals`: what the program is started with ignored.
e2e::Result RunAnswering(e2e::Sandbox& box, const Program& p, const std::vector<std::string>& args,
                         const std::string& keys, const std::vector<int>& ignored_signals = {});
e2e::Result RunAnswering(const Program& p, const std::vector<std::string>& args,
                         const e2e::Tree& files, const std::string& keys);

}  // namespace converters_e2e
