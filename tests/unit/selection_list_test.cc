#include "zdrpick/selection_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/console.h"
#include "tests/unit/scratch_dir.h"
#include "text/error_log.h"
#include "text/pick_list.h"

namespace {

using text::ClassifyListLine;
using text::LineKind;
using text::LineVerdict;
using text::ListLine;

template <std::size_t N>
std::string Str(const chars::ShortString<N>& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// ---- ParseWeight -----------------------------------------------------------

std::optional<std::int32_t> Weight(const std::string& text) {
  text::WeightText weight;
  weight.Assign(text.data(), text.size());
  std::int32_t value = 12345;
  if (!text::ParseWeight(weight, value)) return std::nullopt;
  return value;
}

TEST(ParseWeight, ReadsTheWholeTextAsASignedNumber) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"50", 50},
      {" 50", 50},
      {"   7", 7},
      {"0050", 50},
      {"+5", 5},
      {"-5", -5},
      {"  -5", -5},
      {"-0", 0},
      {"0", 0},
      {"$32", 50},
      {"$000000032", 50},  // the value counts, not the number of digits
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"-$1", -1},
      {"$80000000", INT32_MIN},
      {"$7FFFFFFF", INT32_MAX},
      {"2147483647", INT32_MAX},
      {"-2147483647", -INT32_MAX},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"50 ", std::nullopt},
      {"5 0", std::nullopt},
      {"x", std::nullopt},
      {"5x", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"+$", std::nullopt},
      {"$G", std::nullopt},
      {"$-5", std::nullopt},
      {"- 5", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"\t50", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"$FFFFFFFF0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Weight(c.text), c.value) << "text \"" << c.text << '"';
}

// ---- ClassifyListLine ------------------------------------------------------

LineVerdict Classify(const std::string& line, std::uint16_t line_number = 1,
                     std::uint16_t count = 0) {
  ListLine list_line;
  list_line.Assign(line.data(), line.size());
  return ClassifyListLine(list_line, line_number, count);
}

TEST(ClassifyListLine, EntryHasTheUpperCasedNameAndTheWeight) {
  struct Case {
    const char* line;
    const char* name;
    int weight;
  };
  const Case cases[] = {
      {"main.dat:50", "MAIN.DAT", 50},
      {"main.dat: 50", "MAIN.DAT", 50},
      {"main.dat :50", "MAIN.DAT ", 50},  // blanks before the colon belong to the name
      {" main.dat:1", " MAIN.DAT", 1},
      {"main.dat:$32", "MAIN.DAT", 50},
      {"main.dat:$64", "MAIN.DAT", 100},
      {"c:-$FFFFFFFF", "C", 1},
      {"x:100", "X", 100},
      {"m\x84n\x81.dat:5", "M\x8EN\x9A.DAT", 5},  // accented letters fold too
      {"\x83\xA0:5", "AA", 5},
      {" #x:5", " #X", 5},  // a blank before # makes no comment
  };
  for (const Case& c : cases) {
    LineVerdict v = Classify(c.line);
    EXPECT_EQ(v.kind, LineKind::kEntry) << c.line;
    EXPECT_EQ(Str(v.name), c.name) << c.line;
    EXPECT_EQ(v.weight, c.weight) << c.line;
  }
}

TEST(ClassifyListLine, WeightZeroIsAcceptedButAddsNothing) {
  EXPECT_EQ(Classify("main.dat:0").kind, LineKind::kZeroWeight);
  EXPECT_EQ(Classify("main.dat:-0").kind, LineKind::kZeroWeight);
  EXPECT_EQ(Classify("main.dat:$0").kind, LineKind::kZeroWeight);
}

TEST(ClassifyListLine, CommentsAndEmptyLinesAreSkippedWithoutMessage) {
  for (const char* line : {"", "#", "#main.dat:50", "#no colon", "##"}) {
    LineVerdict v = Classify(line, 4, 100);
    EXPECT_EQ(v.kind, LineKind::kSkipped) << '"' << line << '"';
    EXPECT_TRUE(v.console.empty());
    EXPECT_TRUE(v.log.empty());
  }
}

struct Report {
  LineKind kind;
  std::string console;
  std::string log;
  bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& r) {
  return out << "kind " << static_cast<int>(r.kind) << ", console [" << r.console << "], log ["
             << r.log << "]";
}

Report ReportOf(const std::string& line, std::uint16_t line_number, std::uint16_t count = 0) {
  LineVerdict v = Classify(line, line_number, count);
  return {v.kind, Str(v.console), Str(v.log)};
}

TEST(ClassifyListLine, FormatErrorQuotesTheFirst30CharactersAsRead) {
  EXPECT_EQ(ReportOf("no colon here", 7),
            (Report{LineKind::kFormatError, "  Error in line 7  \"no colon here\"",
                    "Error in ZDRPICK.LST line 7  \"no colon here\""}));
  EXPECT_EQ(ReportOf(":50", 2), (Report{LineKind::kFormatError, "  Error in line 2  \":50\"",
                                        "Error in ZDRPICK.LST line 2  \":50\""}));
  EXPECT_EQ(ReportOf("   ", 3), (Report{LineKind::kFormatError, "  Error in line 3  \"   \"",
                                        "Error in ZDRPICK.LST line 3  \"   \""}));
  EXPECT_EQ(ReportOf(" #comment", 1),
            (Report{LineKind::kFormatError, "  Error in line 1  \" #comment\"",
                    "Error in ZDRPICK.LST line 1  \" #comment\""}));

  const std::string long_line = "abcdefghijklmnopqrstuvwxyz0123456789 and more";
  EXPECT_EQ(
      ReportOf(long_line, 65535),
      (Report{LineKind::kFormatError, "  Error in line 65535  \"abcdefghijklmnopqrstuvwxyz0123\"",
              "Error in ZDRPICK.LST line 65535  \"abcdefghijklmnopqrstuvwxyz0123\""}));
}

TEST(ClassifyListLine, WeightErrorQuotesTheFirst20CharactersOfTheUpperCasedWeightText) {
  struct Case {
    const char* line;
    const char* shown;
  };
  const Case cases[] = {
      {"main.dat:", ""},       {"main.dat:x", "X"},
      {"main.dat:101", "101"}, {"main.dat:-1", "-1"},
      {"main.dat:50 ", "50 "}, {"main.dat:\t50", "\t50"},
      {"main.dat:$ff", "$FF"},  // 255, read after upper-casing
      {"a:b:c", "B:C"},        {"a:abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRST"},
      {"a:\x84", "\x8E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        ReportOf(c.line, 12),
        (Report{LineKind::kWeightError,
                std::string("  Error in line 12  Invalid weight \"") + c.shown + '"',
                std::string("Error in ZDRPICK.LST line 12  Invalid weight \"") + c.shown + '"'}))
        << c.line;
  }
}

TEST(ClassifyListLine, EveryNameAndWeightLineAfterThe100thEntryIsALimitError) {
  const Report limit{LineKind::kLimitError, "  Error in line 120  File limit exceeded",
                     "Error in ZDRPICK.LST line 120  File limit exceeded"};
  EXPECT_EQ(ReportOf("x:50", 120, 100), limit);
  EXPECT_EQ(ReportOf("x:0", 120, 100), limit);
  EXPECT_EQ(ReportOf("x:abc", 120, 100), limit);
  EXPECT_EQ(ReportOf("x:", 120, 100), limit);
  EXPECT_EQ(ReportOf("x:50", 120, 99).kind, LineKind::kEntry);
  // A line that is no name:weight line keeps its own fault.
  EXPECT_EQ(ReportOf("no colon", 120, 100).kind, LineKind::kFormatError);
  EXPECT_EQ(ReportOf("#x:50", 120, 100).kind, LineKind::kSkipped);
}

TEST(ClassifyListLine, LongestMessagesFitWithoutCut) {
  // The largest line number and a full weight quote make the longest log message.
  LineVerdict v = Classify(std::string(30, 'n') + ":" + std::string(49, 'w'), 65535);
  EXPECT_EQ(v.kind, LineKind::kWeightError);
  EXPECT_EQ(Str(v.console),
            "  Error in line 65535  Invalid weight \"" + std::string(20, 'W') + '"');
  EXPECT_EQ(Str(v.log),
            "Error in ZDRPICK.LST line 65535  Invalid weight \"" + std::string(20, 'W') + '"');
}

// ---- DateStamp -------------------------------------------------------------

TEST(DateStamp, JoinsPaddedDayMonthNameAndYear) {
  struct Case {
    platform::Date date;
    const char* stamp;
  };
  const Case cases[] = {
      {{7, 3, 1991}, "07-MAR-1991"},   {{1, 1, 2000}, "01-JAN-2000"},
      {{10, 2, 2024}, "10-FEB-2024"},  {{30, 4, 1999}, "30-APR-1999"},
      {{31, 5, 2001}, "31-MAY-2001"},  {{9, 6, 2002}, "09-JUN-2002"},
      {{4, 7, 1776}, "04-JUL-1776"},   {{15, 8, 2015}, "15-AUG-2015"},
      {{22, 9, 2022}, "22-SEP-2022"},  {{31, 10, 2031}, "31-OCT-2031"},
      {{11, 11, 1111}, "11-NOV-1111"}, {{25, 12, 9999}, "25-DEC-9999"},
      {{7, 0, 1991}, "07-XXX-1991"},   {{7, 13, 1991}, "07-XXX-1991"},
      {{7, 3, 12345}, "07-MAR-1234"},  {{7, 3, 999}, "07-MAR-999"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(text::DateStamp(c.date)), c.stamp);
}

// ---- LoadSelectionList and AppendErrorLog ---------------------------------

// The files of a load, outside the stack as in the program.
zdrpick::ListFiles& Files() {
  static zdrpick::ListFiles files;
  return files;
}

class SelectionListFile : public unit::ScratchWorkingDir {
 protected:
  zdrpick::SelectionList LoadTesting(const std::string& list_bytes) {
    WriteFile("zdrpick.lst", list_bytes);
    zdrpick::SelectionList list;
    list.count = 77;  // stale values the load must reset
    list.total = 77;
    Load(list);
    return list;
  }

  zdrpick::SelectionList LoadTestingFromExistingFile() {
    zdrpick::SelectionList list;
    Load(list);
    return list;
  }

  // Loads the list and logs each faulty line, as ZDRPICK does in TESTING
  // mode; keeps the verdicts it was handed, in order.
  void Load(zdrpick::SelectionList& list) {
    verdicts.clear();
    ASSERT_TRUE(text::OpenPickList(Files().list));
    zdrpick::LoadSelectionList(Files().list, list, [&](const LineVerdict& verdict) {
      verdicts.push_back(verdict);
      text::AppendErrorLog(verdict.log, Files().log);
    });
  }
  std::vector<LineVerdict> verdicts;

  // The log lines with today's date stamp and its two blanks taken off.
  std::vector<std::string> LogMessages() {
    std::string log = ReadFile("zdr.err");
    const std::string stamp = Str(text::DateStamp(platform::LocalDate())) + "  ";
    std::vector<std::string> messages;
    std::size_t pos = 0;
    while (pos < log.size()) {
      std::size_t end = log.find("\r\n", pos);
      if (end == std::string::npos) {
        ADD_FAILURE() << "log line without CR LF: " << log.substr(pos);
        break;
      }
      std::string line = log.substr(pos, end - pos);
      if (line.compare(0, stamp.size(), stamp) == 0) {
        messages.push_back(line.substr(stamp.size()));
      } else {
        ADD_FAILURE() << "log line without the date stamp \"" << stamp << "\": " << line;
      }
      pos = end + 2;
    }
    return messages;
  }
};

struct Range {
  std::string name;
  int low;
  int high;
  bool operator==(const Range&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Range& r) {
  return out << r.name << ' ' << r.low << ".." << r.high;
}

std::vector<Range> RangesOf(const zdrpick::SelectionList& list) {
  std::vector<Range> ranges;
  for (int i = 0; i < list.count && i < zdrpick::kMaxEntries; ++i)
    ranges.push_back({Str(list.entries[i].name), list.entries[i].low, list.entries[i].high});
  return ranges;
}

TEST_F(SelectionListFile, EntriesGetConsecutiveRangesOfTheirWeight) {
  zdrpick::SelectionList list = LoadTesting(
      "main.dat:3\r\n# comment\r\n\r\nzero.dat:0\r\nsecond.dat:5\r\nbad line\r\nlast:1\r\n");
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.total, 9);
  EXPECT_EQ(RangesOf(list),
            (std::vector<Range>{{"MAIN.DAT", 0, 2}, {"SECOND.DAT", 3, 7}, {"LAST", 8, 8}}));
  // Comments, empty lines and the zero weight count as lines too.
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Error in ZDRPICK.LST line 6  \"bad line\""});
}

TEST_F(SelectionListFile, HundredEntriesOfWeight100FillTheTableAndTheNextIsALimitError) {
  std::string bytes;
  for (int i = 1; i <= 100; ++i) bytes += "f" + std::to_string(i) + ":100\r\n";
  bytes += "extra:0\r\nextra:1\r\n";
  zdrpick::SelectionList list = LoadTesting(bytes);
  ASSERT_EQ(list.count, 100);
  EXPECT_EQ(list.total, 10000);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(Str(list.entries[i].name), "F" + std::to_string(i + 1));
    EXPECT_EQ(list.entries[i].low, 100 * i);
    EXPECT_EQ(list.entries[i].high, 100 * i + 99);
  }
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Error in ZDRPICK.LST line 101  File limit exceeded",
                                      "Error in ZDRPICK.LST line 102  File limit exceeded"}));
}

TEST_F(SelectionListFile, LinesAreTakenUpToTheir80thCharacter) {
  // The 0 of the weight 50 is the 81st character and is lost.
  std::string bytes = std::string(78, 'a') + ":50\r\n";
  // The colon lies beyond the 80th character: no colon at all.
  bytes += std::string(85, 'b') + ":5\r\n";
  zdrpick::SelectionList list = LoadTesting(bytes);
  EXPECT_EQ(RangesOf(list), (std::vector<Range>{{std::string(78, 'A'), 0, 4}}));
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Error in ZDRPICK.LST line 2  \"" +
                                                    std::string(30, 'b') + '"'});
}

TEST_F(SelectionListFile, ListWithUnixLineEndsIsReadLineByLine) {
  zdrpick::SelectionList list = LoadTesting("#x\na:1\nb:2\n");
  EXPECT_EQ(RangesOf(list), (std::vector<Range>{{"A", 0, 0}, {"B", 1, 2}}));
  EXPECT_FALSE(Exists("zdr.err"));
}

TEST_F(SelectionListFile, MissingListCannotBeOpenedAndNothingIsMade) {
  EXPECT_FALSE(text::OpenPickList(Files().list));
  EXPECT_FALSE(Exists("zdr.err"));
}

TEST_F(SelectionListFile, ByteOrderMarkAtTheStartIsNoPartOfTheFirstName) {
  // Windows Notepad saves the list so; the mark reached the door before.
  zdrpick::SelectionList list = LoadTesting("\xEF\xBB\xBFmain.dat:1\r\n\xEF\xBB\xBFx.dat:1\r\n");
  EXPECT_EQ(RangesOf(list), (std::vector<Range>{{"MAIN.DAT", 0, 0}, {"\xEF\xBB\xBFX.DAT", 1, 1}}));
  // Only at the very start: one, not two, and not a lone piece of one.
  EXPECT_EQ(RangesOf(LoadTesting("\xEF\xBB\xBF\xEF\xBB\xBF"
                                 "a:1\r\n")),
            (std::vector<Range>{{"\xEF\xBB\xBF"
                                 "A",
                                 0, 0}}));
  EXPECT_EQ(RangesOf(LoadTesting("\xEF\xBB"
                                 "a:1\r\n")),
            (std::vector<Range>{{"\xEF\xBB"
                                 "A",
                                 0, 0}}));
  Files().list.LimitReads(1);  // the mark's bytes in reads of their own
  EXPECT_EQ(RangesOf(LoadTesting("\xEF\xBB\xBF"
                                 "b:2\r\n")),
            (std::vector<Range>{{"B", 0, 1}}));
  Files().list.LimitReads(64 * 1024);
}

TEST_F(SelectionListFile, LineNumberWrapsToZeroAfter65535) {
  std::string bytes;
  for (int i = 0; i < 65535; ++i) bytes += "#\r\n";
  bytes += "bad one\r\nbad two\r\n";  // lines 65536 and 65537
  LoadTesting(bytes);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Error in ZDRPICK.LST line 0  \"bad one\"",
                                                     "Error in ZDRPICK.LST line 1  \"bad two\""}));
}

TEST_F(SelectionListFile, EachFaultyLineIsHandedOverInOrderWithItsMessagesAndNothingIsShown) {
  run::console::Flush();
  ::testing::internal::CaptureStdout();
  zdrpick::SelectionList list = LoadTesting("a:50\r\nno colon\r\nb:x\r\nc:25\r\n");
  run::console::Flush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the main routine's to show
  EXPECT_EQ(list.total, 75);
  ASSERT_EQ(verdicts.size(), 2u);
  EXPECT_EQ(Str(verdicts[0].console), "  Error in line 2  \"no colon\"");
  EXPECT_EQ(Str(verdicts[1].console), "  Error in line 3  Invalid weight \"X\"");
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"Error in ZDRPICK.LST line 2  \"no colon\"",
                                      "Error in ZDRPICK.LST line 3  Invalid weight \"X\""}));
}

TEST_F(SelectionListFile, ListThatIsADirectoryCountsAsMissing) {
  ASSERT_TRUE(std::filesystem::create_directory(dir() / "zdrpick.lst"));
  EXPECT_FALSE(text::OpenPickList(Files().list));
}

TEST_F(SelectionListFile, ListIsFoundWhateverTheCaseOfItsName) {
  WriteFile("ZDRPICK.LST", "upper.dat:4\r\n");
  zdrpick::SelectionList list = LoadTestingFromExistingFile();
  EXPECT_EQ(RangesOf(list), (std::vector<Range>{{"UPPER.DAT", 0, 3}}));
}

TEST_F(SelectionListFile, ErrorLogKeepsOldLinesAndReplacesAnEndMark) {
  WriteFile("zdr.err", "01-JAN-1990  old entry\r\n\x1A");
  text::AppendErrorLog(text::ListMessage("first"), Files().log);
  text::AppendErrorLog(text::ListMessage("second"), Files().log);
  const std::string stamp = Str(text::DateStamp(platform::LocalDate()));
  EXPECT_EQ(ReadFile("zdr.err"),
            "01-JAN-1990  old entry\r\n" + stamp + "  first\r\n" + stamp + "  second\r\n");
}

TEST_F(SelectionListFile, ErrorLogOfAnotherLetterCaseIsTheOneAppendedTo) {
  WriteFile("ZDR.ERR", "old\r\n");
  text::AppendErrorLog(text::ListMessage("new"), Files().log);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"ZDR.ERR"});  // no second log beside it
  const std::string stamp = Str(text::DateStamp(platform::LocalDate()));
  EXPECT_EQ(ReadFile("ZDR.ERR"), "old\r\n" + stamp + "  new\r\n");
}

TEST_F(SelectionListFile, ErrorLogIsCreatedWhenMissing) {
  text::AppendErrorLog(text::ListMessage("ZDRPICK.LST not found"), Files().log);
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"ZDRPICK.LST not found"});
}

}  // namespace
