// The manual pages as the readers see them: `man` on Debian formats with
// groff, other systems and the Windows zip's text pages with mandoc, on a
// UTF-8 terminal or as plain ASCII. Every page must read the same under both,
// and the tables must keep their columns.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace man_rendering {
namespace {

struct Renderer {
  std::string name;
  std::vector<std::string> argv;  // the page's path follows
};

// -P-c: groff's terminal output marks bold and underline by overstriking, as
// mandoc's does, instead of with escape sequences.
const Renderer kRenderers[] = {
    {"mandoc_utf8", {ZDR_MANDOC, "-Tutf8"}},
    {"mandoc_ascii", {ZDR_MANDOC, "-Tascii"}},
    {"groff_utf8", {ZDR_GROFF, "-mandoc", "-Tutf8", "-P-c"}},
    {"groff_ascii", {ZDR_GROFF, "-mandoc", "-Tascii", "-P-c"}},
};

void PrintTo(const Renderer& renderer, std::ostream* os) {
  *os << renderer.name;
}

// Standard output of a program run with these arguments; a failure to run
// or a status other than 0 fails the test.
std::string Output(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "pipe failed";
    return "";
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << " failed: " << status;
  return text;
}

// What a terminal shows: a character followed by a backspace is struck over
// by the next one (bold, underline), so only the last one stays, as col -b
// does it. A UTF-8 character is struck over as a whole.
std::string Shown(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c != '\b') {
      shown += c;
      continue;
    }
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
      shown.pop_back();
    if (!shown.empty()) shown.pop_back();
  }
  return shown;
}

std::string Rendered(const Renderer& renderer, const std::string& page) {
  std::vector<std::string> args = renderer.argv;
  args.push_back(page);
  return Shown(Output(args));
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The two renderers quote differently where neither is wrong: ‘x’ in UTF-8,
// `x' (mandoc) or 'x' (groff) in ASCII.
std::string SingleQuotesAsApostrophes(std::string text) {
  for (const char* quote : {"\u2018", "\u2019", "`"}) text = Replaced(text, quote, "'");
  return text;
}

// The words of a page's text, the running head and foot left out (they name
// the system, which differs by renderer). groff hyphenates words at line
// ends and mandoc does not, and they write the dashes differently, so words
// are rejoined and dashes and hyphens dropped before the words are compared.
std::vector<std::string> Words(std::string text) {
  text = text.substr(text.find('\n') + 1);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  text = text.substr(0, text.rfind('\n'));
  for (const char* hyphen : {"\u2010", "-"}) {
    const std::string at_line_end = std::string(hyphen) + "\n";
    for (std::size_t at; (at = text.find(at_line_end)) != std::string::npos;) {
      std::size_t next = text.find_first_not_of(' ', at + at_line_end.size());
      text.erase(at, next - at);
    }
  }
  for (const char* dash : {"\u2010", "\u2013", "\u2014", "\u2212", "-"})
    text = Replaced(text, dash, "");
  text = Replaced(SingleQuotesAsApostrophes(text), "\u201C", "\"");
  text = Replaced(text, "\u201D", "\"");
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Around(const std::vector<std::string>& words, std::size_t at) {
  std::string text;
  for (std::size_t i = at < 8 ? 0 : at - 8; i < std::min(words.size(), at + 8); ++i)
    text += (i == at ? " >>" : " ") + words[i];
  return text;
}

// ---- Every page reads the same under both renderers ------------------------

std::vector<std::string> Pages() {
  std::vector<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(ZDR_MAN_DIR))
    if (entry.path().extension() == ".1") pages.push_back(entry.path().stem().string());
  std::sort(pages.begin(), pages.end());
  return pages;
}

class EveryPage : public testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Pages, EveryPage, testing::ValuesIn(Pages()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST_P(EveryPage, ReadsTheSameUnderGroffAsUnderMandoc) {
  const std::string page = std::string(ZDR_MAN_DIR) + "/" + GetParam() + ".1";
  for (const char* device : {"utf8", "ascii"}) {
    SCOPED_TRACE(device);
    const Renderer& mandoc = device == std::string("utf8") ? kRenderers[0] : kRenderers[1];
    const Renderer& groff = device == std::string("utf8") ? kRenderers[2] : kRenderers[3];
    std::vector<std::string> expected = Words(Rendered(mandoc, page));
    std::vector<std::string> shown = Words(Rendered(groff, page));
    ASSERT_GT(expected.size(), 100u) << "mandoc shows hardly anything";
    std::size_t at = 0;
    while (at < expected.size() && at < shown.size() && expected[at] == shown[at]) ++at;
    EXPECT_TRUE(at == expected.size() && at == shown.size())
        << "the first difference, at word " << at << ":\n  mandoc:" << Around(expected, at)
        << "\n  groff: " << Around(shown, at);
  }
}

// ---- The tables keep their columns -----------------------------------------

struct Table {
  std::string page;
  std::string lines;  // as shown, from the heading row on
};

// The single quotes are written as apostrophes, as the renderers' differ.
const Table kTables[] = {
    {"zdrup2",
     "           Version 1        Version 2    Also\n"
     "           a blank          '\"'\n"
     "           '_'              '\"'          a vertical bar is added at the end\n"
     "           '%'              '''\n"
     "           '*'              '='\n"
     "           ','              '*'          a vertical bar is added at the end\n"
     "           '.'              '*'\n"
     "           anything else    unchanged\n"},
    {"zdrup2",
     "           Version 1    Version 2\n"
     "            Hello       \"Hello\n"
     "           _Menu        \"Menu|\n"
     "           ,x           *x|\n"
     "           .y           *y\n"
     "           %abc         'abc\n"
     "           *cmd         =cmd\n"},
    {"zdrup3",
     "           Version 2                  Version 3\n"
     "           @IFSEC 50 Welcome          @IFSEC ~<50 Welcome\n"
     "           @ifsec ~50 x               @ifsec <50 x\n"
     "           @IFTIME 10 Bye             @IFTIME ~>10 Bye\n"
     "           @IFTIME ~10 Bye            @IFTIME >10 Bye\n"
     "           Press <Enter> and <Esc>    Press {Enter} and <Esc>\n"
     "           x > y                      x } y\n"},
};

class EveryRenderer : public testing::TestWithParam<Renderer> {};

INSTANTIATE_TEST_SUITE_P(Renderers, EveryRenderer, testing::ValuesIn(kRenderers),
                         [](const testing::TestParamInfo<Renderer>& info) {
                           return info.param.name;
                         });

TEST_P(EveryRenderer, ShowsTheTablesInTheirColumns) {
  for (const Table& table : kTables) {
    const std::string heading = table.lines.substr(0, table.lines.find('\n') + 1);
    const std::string shown = SingleQuotesAsApostrophes(
        Rendered(GetParam(), std::string(ZDR_MAN_DIR) + "/" + table.page + ".1"));
    std::size_t at = shown.find("\n" + heading);
    ASSERT_NE(at, std::string::npos) << table.page << " shows no table headed\n" << heading;
    EXPECT_EQ(shown.substr(at + 1, table.lines.size()), table.lines) << table.page;
  }
}

}  // namespace
}  // namespace man_rendering
