// The POSIX half of the seam where it decides something itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// The command line as the POSIX half gives it: argv[1] onwards.
std::string CommandLineOf(std::vector<const char*> args) {
  args.insert(args.begin(), "prog");
  platform::CommandLine line(static_cast<int>(args.size()), args.data());
  std::string text;
  for (int c = line.Next(); c >= 0; c = line.Next()) text += static_cast<char>(c);
  EXPECT_EQ(line.Next(), -1) << "the end stays the end";
  return text;
}

TEST(PosixCommandLine, IsTheArgumentsJoinedWithSingleBlanks) {
  struct Case {
    std::vector<const char*> args;
    std::string line;
  };
  const Case cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"", ""}, " "},
      {{"-t"}, "-t"},
      {{"", "-t"}, " -t"},
      {{"-t", "-n"}, "-t -n"},
      {{"main x", "", "y"}, "main x  y"},
      {{"\t", "\x80\xFF"}, "\t \x80\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineOf(c.args), c.line);
}

}  // namespace
