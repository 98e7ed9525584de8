// What the converters do with their command line, and what ZDRUP3 reports
// about a data file before it asks anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/harness.h"

namespace converters_e2e {
namespace {

using e2e::Result;
using e2e::Terminal;
using Args = std::vector<std::string>;

class ConverterCommandLine : public testing::TestWithParam<const Program*> {};

INSTANTIATE_TEST_SUITE_P(Programs, ConverterCommandLine, testing::ValuesIn(BothPrograms()),
                         ProgramName);

// A data file that the program would convert if it got that far.
e2e::Tree SampleFile(const Program& p) {
  return {{"MAIN.DAT", p.sample}};
}

TEST_P(ConverterCommandLine, HelpFormsAndNoArgumentShowTheUsageLineOnly) {
  const Program& p = *GetParam();
  const Args cases[] = {{},     {""},   {" "},  {"?"},     {"-?"}, {"/?"},
                        {"/h"}, {"-H"}, {"-h"}, {"/help"}, {"?x"}, {"", "-h"}};
  for (const Args& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    // A terminal is there, so a question would hang the run.
    Result r = e2e::Run(p.path, {.args = args, .files = SampleFile(p), .terminal = Terminal::kPty});
    EXPECT_EQ(r.out, p.usage_line + "\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files, FilesOf(SampleFile(p)));
  }
}

TEST_P(ConverterCommandLine, VersionFormsShowTheBannerOnly) {
  const Program& p = *GetParam();
  const Args cases[] = {{"!"}, {"-!"}, {"/!"}, {"/v"}, {"-V"}, {"-v"}, {"/VERSION"}, {"!x"}};
  for (const Args& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Result r = e2e::Run(p.path, {.args = args, .files = SampleFile(p), .terminal = Terminal::kPty});
    EXPECT_EQ(r.out, Banner(p));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files, FilesOf(SampleFile(p)));
  }
}

struct BaseNameCase {
  Args args;
  std::string base;
};

const BaseNameCase kBaseNames[] = {
    {{"main"}, "MAIN"},
    {{"main.dat"}, "MAIN.DAT"},  // so the file looked for is MAIN.DAT.DAT
    {{"-x"}, "-X"},
    {{"/x"}, "/X"},
    {{"-"}, "-"},
    {{"m\x81ll"}, "M\x9ALL"},  // code page 437: u-diaeresis folds to its capital
    {{"\x84\x94\x87\xA4\x83"}, "\x8E\x99\x80\xA5\x41"},
    {{"main x"}, "MAIN"},  // only the first word counts
    {{"main", "other"}, "MAIN"},
    {{"", "main"}, "MAIN"},
    {{"\tmain"}, "MAIN"},
    // The base name keeps 80 characters; the names formed from it are never cut.
    {{std::string(100, 'a')}, std::string(80, 'A')},
};

TEST_P(ConverterCommandLine, LeadingSlashWithAnotherFurtherOnIsAPathOnPosixAndAnOptionOnWindows) {
  const Program& p = *GetParam();
  // On POSIX /v/main names a file in the directory /v; under DOS rules, as
  // on Windows, the slash stands for the dash and V asks for the version.
  Result r = e2e::Run(p.path, {.args = {"/v/main"}, .terminal = Terminal::kNone});
  if (e2e::Target().slash_path_rule) {
    EXPECT_EQ(r.out,
              Opening(p) + (&p == &Zdrup3() ? "/V/MAIN.DAT not found\n" : Cancelled(p, "/V/MAIN")));
  } else {
    EXPECT_EQ(r.out, Banner(p));
  }
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.files.empty());
}

TEST(Zdrup3BaseName, IsTheUpperCasedFirstWordAndNamesTheFileLookedFor) {
  for (const BaseNameCase& c : kBaseNames) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // MAIN.DAT is there, but only the base name main finds it; the rest
    // report their own name as not found.
    e2e::Tree files = {{"MAIN.DAT", ";3\r\n"}};
    Result r =
        e2e::Run(Zdrup3().path, {.args = c.args, .files = files, .terminal = Terminal::kPty});
    std::string verdict = c.base == "MAIN" ? "MAIN.DAT is a version 3.x data file.\n"
                                             "No conversion is required.\n"
                                           : c.base + ".DAT not found\n";
    EXPECT_EQ(r.out, Opening(Zdrup3()) + verdict);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files, FilesOf(files));
  }
}

TEST(Zdrup2BaseName, IsTheUpperCasedFirstWordShownInTheQuestion) {
  for (const BaseNameCase& c : kBaseNames) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Result r = e2e::Run(Zdrup2().path, {.args = c.args, .terminal = Terminal::kNone});
    EXPECT_EQ(r.out, Opening(Zdrup2()) + Cancelled(Zdrup2(), c.base));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.files.empty());
  }
}

TEST(Zdrup3Console, ShowsCodePage437AsItsCharactersOnAWindowsConsoleAndAsBytesElsewhere) {
  // The base name M\x9ALL: on a terminal Windows shows the code page's
  // U-diaeresis (UTF-8 C3 9C under Wine); POSIX writes the byte as it is.
  Result r = e2e::Run(
      Zdrup3().path, {.args = {"m\x81ll"}, .terminal = Terminal::kPty, .stdout_on_terminal = true});
  EXPECT_EQ(r.terminal, Opening(Zdrup3()) + "M\x9ALL.DAT not found\n");
  const std::string shown = e2e::Target().wine ? "M\xC3\x9CLL.DAT" : "M\x9ALL.DAT";
  EXPECT_NE(r.raw_terminal.find(shown), std::string::npos) << r.raw_terminal;
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Zdrup3NotFound, IsReportedBeforeAnyQuestion) {
  const e2e::Tree cases[] = {
      {},
      {{"MAIN.DAT", e2e::Directory()}},  // a directory cannot be read as a file
      {{"MAIN.DAT", e2e::Directory()}, {"MAIN.DAT/x", "a\r\n"}},
      {{"MAIN.NEW", "a\r\n"}, {"MAIN.V2", "a\r\n"}, {"MAIN", "a\r\n"}},
  };
  for (const e2e::Tree& files : cases) {
    Result r =
        e2e::Run(Zdrup3().path, {.args = {"main"}, .files = files, .terminal = Terminal::kPty});
    EXPECT_EQ(r.out, Opening(Zdrup3()) + "MAIN.DAT not found\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files, FilesOf(files));
    EXPECT_EQ(r.terminal, "");
  }
}

TEST(Zdrup3VersionMark, MarkedFilesAreReportedWithoutQuestionAndLeftAlone) {
  const std::string kVersion3 =
      "MAIN.DAT is a version 3.x data file.\nNo conversion is required.\n";
  const std::string kInvalid = "MAIN.DAT contains an invalid version ID.\n";
  struct {
    std::string data;
    std::string report;
  } const cases[] = {
      {kVersionIdLine + std::string("@IFSEC ~<5\r\n"), kVersion3},
      {";3\r\n", kVersion3},
      {";3", kVersion3},
      {";3 anything at all\r\n@IFSEC 5\r\n", kVersion3},
      {";3\n@IFSEC 5\n", kVersion3},
      {";2\r\n@IFSEC 5\r\n", kInvalid},
      {";\r\n", kInvalid},
      {";", kInvalid},
      {"; 3\r\n", kInvalid},
      {";\x1A;3\r\n", kInvalid},
      {";2" + std::string(300, 'x') + "\r\n", kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    e2e::Tree files = {{"MAIN.DAT", c.data}};
    Result r =
        e2e::Run(Zdrup3().path, {.args = {"main"}, .files = files, .terminal = Terminal::kPty});
    EXPECT_EQ(r.out, Opening(Zdrup3()) + c.report);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files, FilesOf(files));
  }
}

}  // namespace
}  // namespace converters_e2e
