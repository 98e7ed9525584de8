// zdrbox's pure parts: the lines of zdrbox.cfg, the word rule of DOS names
// and options, and the door's command tail.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zdrbox/config.h"
#include "zdrbox/door32.h"
#include "zdrbox/dos_words.h"
#include "zdrbox/dosbox.h"

namespace {

using zdrbox::LaunchConfig;
using zdrbox::Message;

template <std::size_t N>
std::string Str(const chars::ShortString<N>& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

std::string ReadLines(const std::vector<std::string>& lines, LaunchConfig& config) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    zdrbox::ConfigLine line;
    line.Assign(lines[i].data(), lines[i].size());
    Message fault;
    if (!zdrbox::ReadConfigLine(line, static_cast<std::uint32_t>(i + 1), config, fault))
      return Str(fault);
  }
  return "";
}

// ---- ReadConfigLine ------------------------------------------------------------

TEST(ConfigLine, TakesKeysInAnyCaseWithBlanksAroundTheirParts) {
  struct Case {
    std::string line;
    const char* door;  // the value DOOR gets
  };
  const Case cases[] = {
      {"DOOR=/srv/doors/lord/LORD.EXE", "/srv/doors/lord/LORD.EXE"},
      {"door=lord.exe", "lord.exe"},
      {"Door = lord.exe", "lord.exe"},
      {"  \tDOOR\t=\t  lord.exe  \t", "lord.exe"},
      {"DOOR=C:\\BBS\\NODE 1\\LORD.EXE", "C:\\BBS\\NODE 1\\LORD.EXE"},  // inner blanks stay
      {"DOOR=a=b", "a=b"},  // the first = divides key and value
      {"DOOR=;not a comment", ";not a comment"},
  };
  for (const Case& c : cases) {
    LaunchConfig config;
    EXPECT_EQ(ReadLines({c.line}, config), "") << c.line;
    EXPECT_EQ(Str(config.door.value), c.door) << c.line;
    EXPECT_EQ(config.door.line, 1u);
  }
}

TEST(ConfigLine, ValueInQuotationMarksIsWhatStandsBetweenThem) {
  struct Case {
    std::string line;
    const char* door;
  };
  const Case cases[] = {
      {"DOOR = \"/srv/doors/my door/ZDR.EXE\"", "/srv/doors/my door/ZDR.EXE"},
      {"DOOR=\"  padded  \"", "  padded  "},  // the blanks inside count
      {"DOOR=\"a\"b\"", "a\"b"},
      {"DOOR=a\"b", "a\"b"},  // not at the start: an ordinary character
  };
  for (const Case& c : cases) {
    LaunchConfig config;
    EXPECT_EQ(ReadLines({c.line}, config), "") << c.line;
    EXPECT_EQ(Str(config.door.value), c.door) << c.line;
  }
  LaunchConfig config;
  EXPECT_EQ(ReadLines({"DOOR=\"/srv/x"}, config),
            "Error in ZDRBOX.CFG line 1  No closing quotation mark in the value of DOOR");
  EXPECT_EQ(ReadLines({"LOG=\"\""}, config), "Error in ZDRBOX.CFG line 1  No value for LOG");
}

TEST(ShownText, ControlBytesAndNulAreCaretLettersAndEverythingElseStays) {
  Message message;
  zdrbox::AppendShown(message, reinterpret_cast<const unsigned char*>("a\0b\x01\x1F\x7F\x80\\c"),
                      9);
  EXPECT_EQ(Str(message), "a^@b^A^_^?\x80\\c");
}

TEST(ConfigLine, SkipsCommentsAndEmptyLines) {
  LaunchConfig config;
  EXPECT_EQ(
      ReadLines({"", "   ", "\t", "; a comment", "# another", "  ; DOOR=x", "\t#DOOR=x"}, config),
      "");
  EXPECT_FALSE(config.door.given());
}

TEST(ConfigLine, TakesEveryKeyAndWindowAsYesOrNo) {
  LaunchConfig config;
  EXPECT_EQ(ReadLines({"EMULATOR=/usr/bin/dosbox", "DOOR=d.exe", "CONF=dosbox.conf", "LOG=x.log",
                       "WINDOW=yes"},
                      config),
            "");
  EXPECT_EQ(Str(config.emulator.value), "/usr/bin/dosbox");
  EXPECT_EQ(Str(config.conf.value), "dosbox.conf");
  EXPECT_EQ(Str(config.log.value), "x.log");
  EXPECT_EQ(config.log.line, 4u);
  EXPECT_TRUE(config.window_allowed);

  LaunchConfig no;
  EXPECT_EQ(ReadLines({"window = No"}, no), "");
  EXPECT_FALSE(no.window_allowed);
  EXPECT_TRUE(no.window.given());
}

TEST(ConfigLine, FaultsNameTheFileTheLineAndTheKey) {
  struct Case {
    std::vector<std::string> lines;
    std::string fault;
  };
  const Case cases[] = {
      {{"DOOR lord.exe"}, "Error in ZDRBOX.CFG line 1  Line without \"=\""},
      {{"; fine", "DOORS=lord.exe"}, "Error in ZDRBOX.CFG line 2  Unknown key \"DOORS\""},
      {{"=lord.exe"}, "Error in ZDRBOX.CFG line 1  Unknown key \"\""},
      {{" Emulater = x"}, "Error in ZDRBOX.CFG line 1  Unknown key \"Emulater\""},
      {{std::string(40, 'K') + "=x"},
       "Error in ZDRBOX.CFG line 1  Unknown key \"" + std::string(30, 'K') + "\""},
      {{"DOOR="}, "Error in ZDRBOX.CFG line 1  No value for DOOR"},
      {{"LOG =  \t"}, "Error in ZDRBOX.CFG line 1  No value for LOG"},
      {{"DOOR=a.exe", "", "door=b.exe"},
       "Error in ZDRBOX.CFG line 3  DOOR already given in line 1"},
      {{"WINDOW=maybe"}, "Error in ZDRBOX.CFG line 1  WINDOW must be YES or NO"},
      {{"WINDOW=Y"}, "Error in ZDRBOX.CFG line 1  WINDOW must be YES or NO"},
      {{std::string("DOOR=a\0b.exe", 12)},
       "Error in ZDRBOX.CFG line 1  Control character in the value of DOOR"},
      {{"CONF=a\x1b[2Jb"}, "Error in ZDRBOX.CFG line 1  Control character in the value of CONF"},
      // A line that fills the whole string may have lost its end.
      {{"DOOR=" + std::string(250, 'x')}, "Error in ZDRBOX.CFG line 1  Line too long"},
  };
  for (const Case& c : cases) {
    LaunchConfig config;
    EXPECT_EQ(ReadLines(c.lines, config), c.fault) << c.lines.back();
  }
  LaunchConfig config;  // one below the limit is a line like any other
  EXPECT_EQ(ReadLines({"DOOR=" + std::string(249, 'x')}, config), "");
}

TEST(ConfigLine, TakesTheCallersKeysAndTheirDefaults) {
  LaunchConfig none;
  EXPECT_EQ(ReadLines({"DOOR=d.exe"}, none), "");
  EXPECT_EQ(none.source, zdrbox::CallerSource::kNone);
  EXPECT_EQ(none.com_port, 1);
  EXPECT_EQ(none.hangup_seconds, 30u);

  struct Case {
    std::vector<std::string> lines;
    zdrbox::CallerSource source;
    int port;
    std::uint32_t hangup;
  };
  const Case cases[] = {
      {{"CALLER=STDIO"}, zdrbox::CallerSource::kStandard, 1, 30},
      {{"caller = door32.sys", "PORT=com4", "HANGUP=0"}, zdrbox::CallerSource::kDoor32, 4, 0},
      {{"CALLER=None", "Port=Com2", "hangup=3600"}, zdrbox::CallerSource::kNone, 2, 3600},
      {{"HANGUP=007"}, zdrbox::CallerSource::kNone, 1, 7},
  };
  for (const Case& c : cases) {
    LaunchConfig config;
    EXPECT_EQ(ReadLines(c.lines, config), "") << c.lines[0];
    EXPECT_EQ(config.source, c.source) << c.lines[0];
    EXPECT_EQ(config.com_port, c.port) << c.lines[0];
    EXPECT_EQ(config.hangup_seconds, c.hangup) << c.lines[0];
  }
}

TEST(ConfigLine, RefusesCallerValuesItDoesNotTake) {
  struct Case {
    std::string line;
    std::string fault;
  };
  const std::string caller = "Error in ZDRBOX.CFG line 1  CALLER must be NONE, STDIO or DOOR32.SYS";
  const std::string port = "Error in ZDRBOX.CFG line 1  PORT must be COM1, COM2, COM3 or COM4";
  const std::string hangup = "Error in ZDRBOX.CFG line 1  HANGUP must be 0 to 3600 seconds";
  const Case cases[] = {
      {"CALLER=SOCKET", caller}, {"CALLER=DOOR32", caller}, {"CALLER=STDIO X", caller},
      {"PORT=COM5", port},       {"PORT=COM0", port},       {"PORT=1", port},
      {"PORT=COM12", port},      {"PORT=LPT1", port},       {"HANGUP=3601", hangup},
      {"HANGUP=-1", hangup},     {"HANGUP=1.5", hangup},    {"HANGUP=99999999999", hangup},
      {"HANGUP=30 s", hangup},
  };
  for (const Case& c : cases) {
    LaunchConfig config;
    EXPECT_EQ(ReadLines({c.line}, config), c.fault) << c.line;
  }
}

// ---- DOOR32.SYS and the sysop's CONF ---------------------------------------------------

std::string Door32(const std::string& kind, const std::string* handle, zdrbox::Door32& door32) {
  zdrbox::ConfigLine first, second;
  first.Assign(kind.data(), kind.size());
  if (handle != nullptr) second.Assign(handle->data(), handle->size());
  Message fault;
  if (zdrbox::ReadDoor32Lines(first, second, handle != nullptr, door32, fault)) return "";
  return Str(fault);
}

TEST(Door32Lines, TakeATelnetLinesSocketAndALocalLine) {
  const std::string five = "5", spaced = "  1234 \t", big = "18446744073709551615";
  zdrbox::Door32 telnet;
  EXPECT_EQ(Door32("2", &five, telnet), "");
  EXPECT_FALSE(telnet.local);
  EXPECT_EQ(telnet.socket, 5u);
  EXPECT_EQ(Door32(" 2 ", &spaced, telnet), "");
  EXPECT_EQ(telnet.socket, 1234u);
  EXPECT_EQ(Door32("2", &big, telnet), "");
  EXPECT_EQ(telnet.socket, 18446744073709551615u);
  zdrbox::Door32 local;
  EXPECT_EQ(Door32("0", nullptr, local), "");  // a local caller needs no socket
  EXPECT_TRUE(local.local);
}

TEST(Door32Lines, FaultsNameTheLineAndItsValue) {
  const std::string word = "socket", empty = "", over = "18446744073709551616", minus = "-3";
  struct Case {
    std::string kind;
    const std::string* handle;
    std::string fault;
  };
  const Case cases[] = {
      {"1", &word, "Error in DOOR32.SYS line 1  Not a local (0) or telnet (2) line: \"1\""},
      {"", nullptr, "Error in DOOR32.SYS line 1  Not a local (0) or telnet (2) line: \"\""},
      {"22", &word, "Error in DOOR32.SYS line 1  Not a local (0) or telnet (2) line: \"22\""},
      {"2", nullptr, "Error in DOOR32.SYS line 2  No socket handle"},
      {"2", &empty, "Error in DOOR32.SYS line 2  No socket handle"},
      {"2", &word, "Error in DOOR32.SYS line 2  Not a socket handle: \"socket\""},
      {"2", &minus, "Error in DOOR32.SYS line 2  Not a socket handle: \"-3\""},
      {"2", &over, "Error in DOOR32.SYS line 2  Not a socket handle: \"18446744073709551616\""},
  };
  for (const Case& c : cases) {
    zdrbox::Door32 door32;
    EXPECT_EQ(Door32(c.kind, c.handle, door32), c.fault) << c.kind;
  }
}

TEST(ConfSerial, FindsTheCallersPortSetInTheSerialSectionOnly) {
  struct Case {
    std::vector<std::string> lines;
    int port;
    bool sets;
  };
  const Case cases[] = {
      {{"[serial]", "serial1=nullmodem port:5001"}, 1, true},
      {{"[SERIAL]", "  Serial1 = dummy"}, 1, true},
      {{"[serial] # the ports", "serial3\t=disabled"}, 3, true},
      {{"[serial]", "serial2=modem"}, 1, false},
      {{"[serial]", "#serial1=modem"}, 1, false},
      {{"[serial]", "serial10=modem"}, 1, false},
      {{"[serial]", "serial1"}, 1, false},
      {{"[autoexec]", "serial1=modem"}, 1, false},  // a batch line, not a setting
      {{"serial1=modem"}, 1, false},                // outside any section
      {{"[serial]", "[dos]", "serial1=modem"}, 1, false},
      {{"[dos]", "[serial]", "serial4=directserial realport:COM1"}, 4, true},
  };
  for (const Case& c : cases) {
    bool serial = false, sets = false;
    for (const std::string& text : c.lines) {
      zdrbox::ConfigLine line;
      line.Assign(text.data(), text.size());
      sets = sets || zdrbox::LineSetsPort(line, serial, c.port);
    }
    EXPECT_EQ(sets, c.sets) << c.lines.back();
  }
}

// ---- The word rule ---------------------------------------------------------------

bool Word(const std::string& word) {
  return zdrbox::IsDosWord(reinterpret_cast<const unsigned char*>(word.data()), word.size());
}

TEST(DosWord, TakesEightThreeNamesPathsOfThemAndSlashOptions) {
  const char* const taken[] = {
      "MAIN.DAT",
      "main.dat",
      "M",
      "MAINDATA.DAT",
      "MAINDATA",
      "MAIN.D",
      "MAIN.",
      "50%OFF.DAT",
      "-N",
      "-NOBBS",
      "/N",
      "/NOBBS",
      "A!#$&'()",
      "@^_`{}~-.X",
      "\x81\x9A\xE1.\xC4",
      "DATA\\MAIN.DAT",
      "\\BBS\\MAIN.DAT",
      "C:MAIN.DAT",
      "c:\\BBS\\DATA\\MAIN.DAT",
      "..\\MAIN.DAT",
      ".\\MAIN.DAT",
  };
  for (const char* word : taken) EXPECT_TRUE(Word(word)) << word;
}

TEST(DosWord, RefusesWhatDosCannotTake) {
  const std::string refused[] = {
      "",
      "HOLIDAY2024.DAT",  // nine characters before the dot
      "MAIN.DATA",        // four after it
      "A.B.C",
      ".DAT",
      "MAIN..DAT",
      "A<B.DAT",
      "A>B",
      "A|B",
      "\"MAIN.DAT\"",
      "MAIN DAT",
      std::string("MAIN\0.DAT", 9),
      "MA\tIN",
      "MA\x7FIN",
      "A*.DAT",
      "A?.DAT",
      "A+B",
      "A,B",
      "A;B",
      "A=B",
      "A[B]",
      "AB:C",
      "A/B",
      "/",
      "/TOOLONGOPT",  // a slash and nine
      "/N.X",
      "DATA\\",
      "\\",
      "C:",
      "C:\\",
      "1:MAIN.DAT",
      "DATA\\\\MAIN.DAT",
      "LONGDIRECTORY\\MAIN.DAT",
      "DATA\\HOLIDAY2024.DAT",
  };
  for (const std::string& word : refused) EXPECT_FALSE(Word(word)) << word;
}

// ---- The door's command tail -------------------------------------------------------

struct Bytes {
  std::string line;
  std::size_t at = 0;
  int Next() { return at < line.size() ? static_cast<unsigned char>(line[at++]) : -1; }
};

std::string Tail(const std::string& line, std::string* fault = nullptr) {
  Bytes bytes{line};
  zdrbox::DoorTail tail;
  Message message;
  bool ok = zdrbox::ReadDoorTail(bytes, tail, message);
  if (fault != nullptr) *fault = ok ? "" : Str(message);
  return ok ? Str(tail) : "refused";
}

TEST(DoorTail, IsEachWordAfterABlank) {
  EXPECT_EQ(Tail("MAIN.DAT"), " MAIN.DAT");
  EXPECT_EQ(Tail("MAIN.DAT -N"), " MAIN.DAT -N");
  EXPECT_EQ(Tail("  MAIN.DAT\t\t-N  "), " MAIN.DAT -N");  // split as DOS splits
  EXPECT_EQ(Tail(""), "");
  EXPECT_EQ(Tail("-N"), " -N");
  EXPECT_EQ(Tail("50%OFF.DAT"), " 50%OFF.DAT");
}

TEST(DoorTail, AControlByteInAWordRefusesItWholeRatherThanSplittingIt) {
  std::string fault;
  EXPECT_EQ(Tail("A\x01"
                 "B.DAT",
                 &fault),
            "refused");
  EXPECT_EQ(fault, "Not a DOS name or option: \"A^AB.DAT\"");
  EXPECT_EQ(Tail(std::string("MAIN\0.DAT", 9), &fault), "refused");
  EXPECT_EQ(fault, "Not a DOS name or option: \"MAIN^@.DAT\"");
}

TEST(DoorTail, RefusesAWordByNameAndATailTooLongForDos) {
  std::string fault;
  EXPECT_EQ(Tail("MAIN.DAT HOLIDAY2024.DAT -N", &fault), "refused");
  EXPECT_EQ(fault, "Not a DOS name or option: \"HOLIDAY2024.DAT\"");
  Tail("A>B.DAT", &fault);
  EXPECT_EQ(fault, "Not a DOS name or option: \"A>B.DAT\"");
  Tail(std::string(300, 'X'), &fault);
  EXPECT_EQ(fault, "Not a DOS name or option: \"" + std::string(60, 'X') + "\"");

  // 14 words of 8 characters and a blank each are 126 characters: all DOS holds.
  std::string line;
  for (int i = 0; i < 14; ++i) line += "ABCDEFGH ";
  EXPECT_EQ(Tail(line).size(), 126u);
  EXPECT_EQ(Tail(line + "X", &fault), "refused");
  EXPECT_EQ(fault, "Command line too long for DOS");
}

// ---- The door's directory and name ------------------------------------------------

TEST(SplitName, GivesTheDirectoryWithoutItsSeparatorButARootWithIt) {
  struct Case {
    const char* absolute;
    char separator;
    const char* directory;
    const char* name;
  };
  const Case cases[] = {
      {"/srv/doors/lord/LORD.EXE", '/', "/srv/doors/lord", "LORD.EXE"},
      {"/srv/bbs/node 1/DOOR.COM", '/', "/srv/bbs/node 1", "DOOR.COM"},
      {"/LORD.EXE", '/', "/", "LORD.EXE"},
      {"C:\\DOORS\\LORD\\LORD.EXE", '\\', "C:\\DOORS\\LORD", "LORD.EXE"},
      {"C:\\LORD.EXE", '\\', "C:\\", "LORD.EXE"},
      {"\\\\server\\share\\LORD.EXE", '\\', "\\\\server\\share", "LORD.EXE"},
  };
  for (const Case& c : cases) {
    platform::Path absolute, directory, name;
    std::snprintf(absolute.text, sizeof absolute.text, "%s", c.absolute);
    zdrbox::SplitName(absolute, c.separator, directory, name);
    EXPECT_STREQ(directory.text, c.directory) << c.absolute;
    EXPECT_STREQ(name.text, c.name) << c.absolute;
  }
}

}  // namespace
