// The manual pages against the built programs: the options each page lists
// do what it says and no other option exists, each exit status comes about
// where its page says, and the example runs print what the pages show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace man_pages {
namespace {

using e2e::Result;
using e2e::Terminal;

// ---- Reading a page --------------------------------------------------------

std::vector<std::string> PageLines(const std::string& program) {
  // EXPECT rather than ASSERT, which needs a void function; a missing page comes back as no lines,
  // and Section then reports its own failure.
  std::ifstream in(std::string(ZDR_MAN_DIR) + "/" + program + ".1");
  EXPECT_TRUE(in.good()) << "no manual page for " << program;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a section, from its .Sh line to the next one.
std::vector<std::string> Section(const std::vector<std::string>& page, const std::string& name) {
  std::vector<std::string> lines;
  bool in = false;
  for (const std::string& line : page) {
    // The heading must match whole, so "EXIT" does not find "EXIT STATUS". The next heading ends
    // the section, and the heading lines are not among the lines returned.
    if (line.rfind(".Sh ", 0) == 0) {
      if (in) break;
      in = line == ".Sh " + name;
      continue;
    }
    if (in) lines.push_back(line);
  }
  EXPECT_FALSE(lines.empty()) << "no section " << name;
  return lines;
}

std::string Unescaped(std::string text) {
  // \& is a zero-width mark that keeps the text beside it from being read as markup; "Fl \&?"
  // becomes "Fl ?".
  for (std::size_t at; (at = text.find("\\&")) != std::string::npos;) text.erase(at, 2);
  return text;
}

// An entry of a section's outermost list: its .It line and what follows it,
// nested lists included, run together.
struct Item {
  std::string head;
  // Each line is followed by a space, so a phrase broken over two lines can still be found by one
  // search.
  std::string body;
};

std::vector<Item> Items(const std::vector<std::string>& section) {
  std::vector<Item> items;
  // Follows the nesting: the outer .Bl makes it 1, and .It lines there start entries; an inner .Bl
  // makes it 2, so the .It lines there go into the body of the current entry. The inner .El brings
  // it back to 1 and the outer .El to 0, which ends the walk, so a second list in the section is
  // not read.
  int depth = 0;
  for (const std::string& line : section) {
    if (line.rfind(".Bl ", 0) == 0) ++depth;
    if (line == ".El" && --depth == 0) break;
    if (depth == 1 && line.rfind(".It ", 0) == 0) {
      items.push_back({Unescaped(line.substr(4)), ""});
    } else if (depth >= 1 && !items.empty()) {
      items.back().body += Unescaped(line) + " ";
    }
  }
  return items;
}

// "Fl h , Fl ? , Cm ?" lists -h, -? and ?.
std::vector<std::string> Spellings(const std::string& head) {
  std::vector<std::string> spellings;
  std::istringstream words(head);
  for (std::string word; words >> word;) {
    // The macro word is dropped and the word after it taken, with a dash for Fl and bare for Cm;
    // commas and other words match neither and are skipped.
    if (word == "Fl" && words >> word) spellings.push_back("-" + word);
    if (word == "Cm" && words >> word) spellings.push_back(word);
  }
  return spellings;
}

// The literal displays of a section, one string each, lines ended by "\n".
std::vector<std::string> Displays(const std::vector<std::string>& section) {
  std::vector<std::string> displays;
  bool in = false;
  for (const std::string& line : section) {
    if (line.rfind(".Bd -literal", 0) == 0) {
      in = true;
      displays.emplace_back();
    } else if (line == ".Ed") {
      in = false;
    } else if (in) {
      std::string text = line;
      for (std::size_t at; (at = text.find("\\e")) != std::string::npos;) text.replace(at, 2, "\\");
      displays.back() += text + "\n";
    }
  }
  return displays;
}

// ---- What an argument does -------------------------------------------------

enum class Effect { kUsage, kVersion, kTesting, kNoBbs, kNormal, kNotAnOption };

std::string Name(Effect effect) {
  switch (effect) {
    case Effect::kUsage:
      return "usage";
    case Effect::kVersion:
      return "version";
    case Effect::kTesting:
      return "TESTING mode";
    case Effect::kNoBbs:
      return "NO BBS mode";
    case Effect::kNormal:
      return "normal run";
    case Effect::kNotAnOption:
      return "no option";
  }
  return "?";
}

// What the page says an option does, from the first sentence of its entry.
Effect Documented(const Item& item) {
  // Only the first sentence decides, as later ones may mention other modes. Items ends each line
  // with a space, so a full stop at a line's end is found too; with no full stop the whole body is
  // taken.
  const std::string text = item.body.substr(0, item.body.find(". "));
  if (text.find("usage") != std::string::npos) return Effect::kUsage;
  if (text.find("version text") != std::string::npos || text.find("banner") != std::string::npos)
    return Effect::kVersion;
  if (text.find("TESTING mode") != std::string::npos) return Effect::kTesting;
  if (text.find("NO BBS mode") != std::string::npos) return Effect::kNoBbs;
  ADD_FAILURE() << "cannot tell what the option " << item.head << " does: " << text;
  return Effect::kNotAnOption;
}

// Writes its arguments to door.args, one to a line, so the file's presence shows that the door ran
// and a line ending in -N can be looked for in it.
constexpr char kDoor[] = "#!/bin/sh\nprintf '%s\\n' \"$@\" > door.args\n";

Effect ZdrpickEffect(const std::string& path, const std::string& arg) {
  // The list and the door are there so that a normal run gets as far as starting ZDR.EXE. The
  // checks then go from the printed text to the door's file; a run that printed none of the texts
  // looked for and started no door is taken for the version.
  Result r = e2e::Run(
      path, {.args = {arg},
             .files = {{"zdrpick.lst", "main.dat:5\r\n"}, {"ZDR.EXE", e2e::Executable(kDoor)}}});
  if (r.exit_code == 1 && r.out == "Invalid Parameter\n") return Effect::kNotAnOption;
  if (r.out.rfind("Usage : ZDRPICK", 0) == 0) return Effect::kUsage;
  if (r.out.rfind("Test (", 0) == 0) return Effect::kTesting;
  auto door = r.files.find("door.args");
  if (door == r.files.end()) return Effect::kVersion;  // the banner and nothing else
  return door->second.find("-N\n") != std::string::npos ? Effect::kNoBbs : Effect::kNormal;
}

Effect ConverterEffect(const std::string& path, const std::string& arg) {
  // No terminal: a base name ends the run at "not found" or at the question.
  Result r = e2e::Run(path, {.args = {arg}, .terminal = Terminal::kNone});
  if (r.out.rfind("Usage : ZDRUP", 0) == 0) return Effect::kUsage;
  // The version text is told by its length of three lines; anything else but the usage, such as an
  // argument taken for a base name, counts as no option.
  std::size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  return lines == 3 ? Effect::kVersion : Effect::kNotAnOption;
}

struct Program {
  std::string name;
  std::string path;
  Effect (*effect)(const std::string& path, const std::string& arg);
};

// The converter example test picks zdrup3 and zdrup2 by the indexes 1 and 2, so the order matters.
const Program kPrograms[] = {
    {"zdrpick", e2e::kZdrpick, ZdrpickEffect},
    {"zdrup3", e2e::kZdrup3, ConverterEffect},
    {"zdrup2", e2e::kZdrup2, ConverterEffect},
};

// GoogleTest finds this through the argument's namespace and prints the parameter with it, which
// would otherwise appear as raw bytes.
void PrintTo(const Program& p, std::ostream* os) {
  *os << p.name;
}

class ManPage : public testing::TestWithParam<Program> {};

INSTANTIATE_TEST_SUITE_P(Programs, ManPage, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& info) {
                           return info.param.name;
                         });

// The letter an argument picks: the second character of -x or /x in upper
// case; ? and ! stand for themselves.
char LetterOf(const std::string& spelling) {
  if (spelling[0] == '-' || spelling[0] == '/') return static_cast<char>(std::toupper(spelling[1]));
  return spelling[0];
}

TEST_P(ManPage, ListsEveryOptionWithWhatItDoes) {
  const Program& p = GetParam();
  std::map<char, Effect> documented;
  for (const Item& item : Items(Section(PageLines(p.name), "OPTIONS"))) {
    Effect effect = Documented(item);
    std::vector<std::string> spellings = Spellings(item.head);
    EXPECT_FALSE(spellings.empty()) << item.head;
    for (const std::string& spelling : spellings) {
      documented[LetterOf(spelling)] = effect;
      // Letter case, the slash and what follows the letter change nothing.
      std::vector<std::string> forms = {spelling, spelling + "xyz"};
      // "-h" is tried as -h, -hxyz, -H and /h. A bare "?" from a Cm entry is tried only as ? and
      // ?xyz.
      if (spelling[0] == '-') {
        std::string other = spelling;
        other[1] = static_cast<char>(std::isupper(other[1]) ? std::tolower(other[1])
                                                            : std::toupper(other[1]));
        forms.push_back(other);
        forms.push_back("/" + spelling.substr(1));
      }
      for (const std::string& form : forms)
        EXPECT_EQ(Name(p.effect(p.path, form)), Name(effect)) << p.name << " " << form;
    }
  }
  // Every other letter is no option.
  for (int c = 0x21; c < 0x7F; ++c) {
    // 0x21 to 0x7E are the printable ASCII characters without the space. LetterOf folds case, so a
    // documented h excuses both -h and -H.
    std::string arg = std::string("-") + static_cast<char>(c);
    if (documented.count(LetterOf(arg))) continue;
    EXPECT_EQ(Name(p.effect(p.path, arg)), Name(Effect::kNotAnOption)) << p.name << " " << arg;
  }
}

// ---- Exit statuses ---------------------------------------------------------

// A run that ends with some status, and the words the page's entry for that
// status must hold.
struct Ending {
  std::string words;
  Result result;
};

Result InterruptedWhileReadingList() {
  // The list is a pipe that gives nothing, so the run waits there.
  e2e::Sandbox box;
  const std::string list = box.PathOf("zdrpick.lst");
  EXPECT_EQ(mkfifo(list.c_str(), 0644), 0);
  e2e::Process p(box, e2e::kZdrpick, {.terminal = Terminal::kPty});
  // The open blocks until the other end is opened for reading, which is what times the key below.
  int writer = open(list.c_str(), O_WRONLY | O_CLOEXEC);  // once zdrpick has opened it
  EXPECT_GE(writer, 0);
  p.SendKeys("\x03");
  Result r = p.Finish();
  // Closed only after the run is over: an earlier close would read as the end of the list, and
  // zdrpick would go on instead of waiting for the key.
  if (writer >= 0) close(writer);
  return r;
}

Result Answered(const std::string& path, const e2e::Tree& files, const std::string& keys) {
  e2e::Sandbox box;
  box.Put(files);
  e2e::Process p(box, path, {.args = {"main"}, .terminal = Terminal::kPty});
  EXPECT_TRUE(p.WaitForOutput("(Y/N)? "));
  p.SendKeys(keys);
  return p.Finish();
}

std::vector<Ending> Endings(const Program& p) {
  const e2e::Tree v2 = {{"MAIN.DAT", "@IFSEC 5\r\n"}};
  if (p.name == "zdrpick") {
    const e2e::File door = e2e::Executable(kDoor);
    // The directory named zdr.err in the last run cannot be opened as a file for writing, which
    // turns the faulty list of the fifth run into a runtime failure.
    return {
        {"usage", e2e::Run(p.path, {.args = {"-h"}})},
        {"version text", e2e::Run(p.path, {.args = {"-v"}})},
        {"TESTING mode", e2e::Run(p.path, {.args = {"-t"}})},
        {"door was started", e2e::Run(p.path, {.files = {{"ZDR.EXE", door}}})},
        {"missing or faulty list",
         e2e::Run(p.path, {.files = {{"zdrpick.lst", "bad\r\n"}, {"ZDR.EXE", door}}})},
        {"Invalid Parameter", e2e::Run(p.path, {.args = {"-x"}})},
        {"Unable to execute ZDR.EXE", e2e::Run(p.path, {})},
        {"Ctrl-C", InterruptedWhileReadingList()},
        {"runtime failure",
         e2e::Run(p.path, {.files = {{"zdrpick.lst", "bad\r\n"}, {"zdr.err", e2e::Directory()}}})},
    };
  }
  // A cancelled run comes about twice, once with no answer sent and once with n. In the last run a
  // directory named MAIN.NEW stands in the way of a file of that name.
  std::vector<Ending> endings = {
      {"usage", e2e::Run(p.path, {.args = {"-h"}})},
      {"version text", e2e::Run(p.path, {.args = {"-v"}})},
      {"cancelled", e2e::Run(p.path, {.args = {"main"}, .files = v2})},
      {"cancelled", Answered(p.path, v2, "n")},
      {"complete conversion", Answered(p.path, v2, "y")},
      {"Ctrl-C", Answered(p.path, v2, "\x03")},
      {"runtime failure",
       Answered(p.path, {{"MAIN.DAT", "a\r\n"}, {"MAIN.NEW", e2e::Directory()}}, "y")},
  };
  // zdrup3 can tell these endings before it asks, so the runs need no answer; zdrup2 reports a
  // missing file only after the question is answered with y.
  if (p.name == "zdrup3") {
    endings.push_back({"not found", e2e::Run(p.path, {.args = {"main"}})});
    endings.push_back({"already version 3",
                       e2e::Run(p.path, {.args = {"main"}, .files = {{"MAIN.DAT", ";3\r\n"}}})});
    endings.push_back({"invalid version ID",
                       e2e::Run(p.path, {.args = {"main"}, .files = {{"MAIN.DAT", ";2\r\n"}}})});
  } else {
    endings.push_back({"not found", Answered(p.path, {}, "y")});
  }
  return endings;
}

TEST_P(ManPage, ExitStatusesComeAboutWhereThePageSays) {
  const Program& p = GetParam();
  std::map<std::string, std::string> entries;  // "0", "1", ..., "Other"
  for (const Item& item : Items(Section(PageLines(p.name), "EXIT STATUS")))
    entries[item.head] = item.body;
  ASSERT_EQ(entries.count("Other"), 1u) << "no entry for the runtime failures";

  std::set<std::string> seen;
  for (const Ending& ending : Endings(p)) {
    ASSERT_EQ(ending.result.signal, 0) << ending.words;
    std::string status = std::to_string(ending.result.exit_code);
    // A status with an entry of its own is held to that entry; one without, such as a runtime
    // failure's, is held to "Other".
    std::string entry = entries.count(status) ? status : "Other";
    seen.insert(entry);
    EXPECT_NE(entries[entry].find(ending.words), std::string::npos)
        << p.name << " ends with status " << status << " after a run of \"" << ending.words
        << "\", but the page's entry " << entry << " does not say so: " << entries[entry];
  }
  // The other direction: an entry that no run ended in fails too, so a new status in the page
  // needs a run in Endings.
  for (const auto& [status, body] : entries)
    EXPECT_EQ(seen.count(status), 1u) << p.name << ": nothing ends with the status " << status;
}

// ---- The example runs ------------------------------------------------------

// The transcript a display shows after the line "$ <command>", up to the next
// prompt; the line holding only the bell character shows as an empty line.
std::string Transcript(const std::vector<std::string>& section, const std::string& command) {
  for (const std::string& display : Displays(section)) {
    std::size_t at = display.find("$ " + command + "\n");
    if (at == std::string::npos) continue;
    // Skips "$ ", the command and its newline: for "zdrup2 main" that is 11 + 3 = 14 characters.
    // The transcript ends at the next "$ ", or with the display if there is none.
    std::string rest = display.substr(at + command.size() + 3);
    return rest.substr(0, rest.find("$ "));
  }
  ADD_FAILURE() << "no example run of " << command;
  return "";
}

TEST(ManPageExamples, ConverterRunsPrintWhatThePagesShow) {
  // A seven-line version 1 file, upgraded in the two steps the pages show.
  e2e::Sandbox box;
  box.Put("main.dat", " Hello\r\n_Menu\r\n,x\r\n.y\r\n%abc\r\n*cmd\r\n@IFSEC 50 Welcome\r\n");
  // The sandbox outlives the loop, so zdrup3 converts what zdrup2 left there; the order of the
  // names matters.
  for (const char* name : {"zdrup2", "zdrup3"}) {
    SCOPED_TRACE(name);
    const Program& p = name == std::string("zdrup2") ? kPrograms[2] : kPrograms[1];
    e2e::Process run(box, p.path, {.args = {"main"}, .terminal = Terminal::kPty});
    ASSERT_TRUE(run.WaitForOutput("(Y/N)? "));
    run.SendKeys("y");
    Result r = run.Finish();
    std::string shown = r.out;
    // Drops the bell and keeps its newline, as the page shows that line empty.
    for (std::size_t at; (at = shown.find("\a\n")) != std::string::npos;) shown.erase(at, 1);
    EXPECT_EQ(shown, Transcript(Section(PageLines(name), "EXAMPLES"), std::string(name) + " main"));
  }
}

// ---- zdrbox ----------------------------------------------------------------

// A board with a door and an emulator that is a script: it ends with the
// status the test asks for, or dies of the hang-up signal.
Result ZdrboxRun(const std::string& config, const std::string& emulator = "exit 0",
                 const std::vector<std::string>& args = {"MAIN.DAT"}) {
  // Both display variables are emptied so that the outcome does not hang on the desktop the tests
  // run under. The DOS programs hold only "MZ", the first bytes of a DOS executable, which is
  // enough because the emulator scripts used here never read them.
  return e2e::Run(e2e::kZdrbox,
                  {.args = args,
                   .files = {{"zdrbox.cfg", config},
                             {"LORD.EXE", "MZ"},
                             {"NUL.EXE", "MZ"},
                             {"ZDR.OVL", "MZ"},
                             {"bin/emu", e2e::Executable("#!/bin/sh\n" + emulator + "\n")}},
                   .env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}});
}

const std::string kZdrboxConfig = "EMULATOR=bin/emu\nDOOR=LORD.EXE\n";

TEST(ZdrboxManPage, ListsTheKeysItTakesAndNoOther) {
  std::vector<std::string> keys;
  for (const Item& item : Items(Section(PageLines("zdrbox"), "CONFIGURATION")))
    if (item.head.rfind("Cm ", 0) == 0) keys.push_back(item.head.substr(3));
  EXPECT_EQ(keys, (std::vector<std::string>{"EMULATOR", "DOOR", "CONF", "LOG", "WINDOW", "CALLER",
                                            "PORT", "HANGUP"}));
  for (const std::string& key : keys) {
    // The value may be refused for some of the keys, so the run's status is not checked; the
    // output only must not call the key unknown.
    Result r = ZdrboxRun(kZdrboxConfig + key + "=yes\n");
    EXPECT_EQ(r.out.find("Unknown key"), std::string::npos) << key << ": " << r.out;
  }
  Result r = ZdrboxRun(kZdrboxConfig + "DOSBOX=yes\n");
  EXPECT_EQ(r.out, "Error in ZDRBOX.CFG line 3  Unknown key \"DOSBOX\"\n");
}

// A message with every line number in it as "N", every name from the root
// after ": " as "PATH" and the cause in parentheses at its end as "(WHY)".
std::string WithoutLineNumber(std::string text) {
  for (std::size_t at = 0; (at = text.find(" line ", at)) != std::string::npos; at += 6) {
    std::size_t end = text.find_first_not_of("0123456789", at + 6);
    if (end == std::string::npos) end = text.size();
    if (end > at + 6) text.replace(at + 6, end - at - 6, "N");
  }
  // The colon and space stay, and the name is replaced up to " (" or the end: "x: /tmp/a.log (No
  // such file)" becomes "x: PATH (No such file)", which the last step turns into "x: PATH (WHY)".
  // The step of 6 moves past ": PATH".
  for (std::size_t at = 0; (at = text.find(": /", at)) != std::string::npos; at += 6) {
    std::size_t end = text.find(" (", at);
    text.replace(at + 2, (end == std::string::npos ? text.size() : end) - at - 2, "PATH");
  }
  if (!text.empty() && text.back() == ')') {
    std::size_t open = text.rfind(" (");
    if (open != std::string::npos) text.replace(open, std::string::npos, " (WHY)");
  }
  return text;
}

TEST(ZdrboxManPage, DiagnosticsAreTheLinesItWrites) {
  // Both sides go through WithoutLineNumber, so the page's example numbers, paths and causes need
  // not be those of the runs below.
  std::set<std::string> shown;
  for (const std::string& display : Displays(Section(PageLines("zdrbox"), "DIAGNOSTICS"))) {
    std::istringstream lines(display);
    for (std::string line; std::getline(lines, line);) shown.insert(WithoutLineNumber(line));
  }
  const std::pair<std::string, std::vector<std::string>> runs[] = {
      {"", {}},
      {"LOG=x\n", {}},
      {kZdrboxConfig + "DOSBOX=x\n", {}},
      {kZdrboxConfig + "LOG\n", {}},
      {kZdrboxConfig + "LOG=\n", {}},
      {kZdrboxConfig + "door=x\n", {}},
      {kZdrboxConfig + "WINDOW=maybe\n", {}},
      {"DOOR=GONE.EXE\n", {}},
      {kZdrboxConfig + "CONF=none.conf\n", {}},
      {kZdrboxConfig + "LOG=no/such/dir/x.log\n", {}},
      {kZdrboxConfig, {"HOLIDAY2024.DAT"}},
      {"DOOR=LORD.EXE\nEMULATOR=bin/none\n", {}},
      {"EMULATOR=bin/emu\nDOOR=NUL.EXE\n", {}},
      {"EMULATOR=bin/emu\nDOOR=ZDR.OVL\n", {}},
      {kZdrboxConfig + "LOG=LORD.EXE\n", {}},
      {kZdrboxConfig + "WINDOW=YES\n", {}},
      {"EMULATOR=bin/emu\nDOOR=\"LORD.EXE\n", {}},
      {kZdrboxConfig + "CALLER=maybe\n", {}},
      {kZdrboxConfig + "PORT=COM9\n", {}},
      {kZdrboxConfig + "HANGUP=soon\n", {}},
      {kZdrboxConfig + "CALLER=DOOR32.SYS\n", {}},
  };
  for (const auto& [config, args] : runs) {
    Result r = ZdrboxRun(config, "exit 0", args);
    // The emulator script ends with 0, so a status of 1 is zdrbox's own and not passed on from the
    // script.
    ASSERT_EQ(r.exit_code, 1) << config;
    std::string line = r.out.substr(0, r.out.find('\n'));
    // The emulator is named as the configuration names it.
    if (line.rfind("Unable to execute bin/none: ", 0) == 0)
      line =
          "Unable to execute bin/dosbox" + line.substr(std::strlen("Unable to execute bin/none"));
    // The page gives a line's faults after their common lead.
    std::string shown_line = WithoutLineNumber(line);
    const std::string lead = "Error in ZDRBOX.CFG line N  ";
    // Taken off after the numbers have become N, as the lead holds an N itself.
    if (shown_line.rfind(lead, 0) == 0) shown_line = shown_line.substr(lead.size());
    EXPECT_EQ(shown.count(shown_line), 1u) << "not in the page: " << line;
  }
}

TEST(ZdrboxManPage, ExitStatusesComeAboutWhereThePageSays) {
  std::map<std::string, std::string> entries;
  for (const Item& item : Items(Section(PageLines("zdrbox"), "EXIT STATUS")))
    entries[item.head] = item.body;
  // In the last script $$ is the shell's own process ID, so it dies of SIGHUP, whose number 1
  // gives 128 + 1 = 129. The 7 stands for a status the emulator itself ends with.
  const Ending endings[] = {
      {"ran the door", ZdrboxRun(kZdrboxConfig)},
      {"refused", ZdrboxRun(kZdrboxConfig, "exit 0", {"HOLIDAY2024.DAT"})},
      {"unable to execute", ZdrboxRun("DOOR=LORD.EXE\nEMULATOR=bin/none\n")},
      {"DOSBox's own status", ZdrboxRun(kZdrboxConfig, "exit 7")},
      {"129 after the hang-up signal", ZdrboxRun(kZdrboxConfig, "kill -HUP $$")},
  };
  std::set<std::string> seen;
  for (const Ending& ending : endings) {
    std::string status = std::to_string(ending.result.exit_code);
    std::string entry = entries.count(status) ? status : "Other";
    seen.insert(entry);
    // If the page had no "Other" entry, entries[entry] would add an empty one here and the search
    // for the words would fail, so a missing entry still shows up.
    EXPECT_NE(entries[entry].find(ending.words), std::string::npos)
        << "zdrbox ends with status " << status << " after \"" << ending.words
        << "\", but the page's entry " << entry << " does not say so: " << entries[entry];
  }
  for (const auto& [status, body] : entries)
    EXPECT_EQ(seen.count(status), 1u) << "nothing ends with the status " << status;
}

}  // namespace
}  // namespace man_pages
