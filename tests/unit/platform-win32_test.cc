// The Windows half of the seam where it decides something itself: the code
// page at the edges, the failure codes, the control events that Wine
// cannot raise, and the quoting of the emulator's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32.h"
// After <windows.h>, which it needs.
#include <shellapi.h>

namespace {

namespace win32 = platform::win32;

TEST(Win32CodePage, EveryByteGoesToUnicodeAndBack) {
  for (int c = 0; c < 256; ++c) {
    wchar_t wide = win32::FromCodePage437(static_cast<unsigned char>(c));
    EXPECT_EQ(win32::ToCodePage437(wide), c) << c;
  }
  // Controls stay controls; the high half is the code page's letters and signs.
  EXPECT_EQ(win32::FromCodePage437('\r'), L'\r');
  EXPECT_EQ(win32::FromCodePage437(0x07), L'\a');
  EXPECT_EQ(win32::FromCodePage437(0x81), L'\u00FC');  // u-diaeresis
  EXPECT_EQ(win32::FromCodePage437(0x9A), L'\u00DC');
  EXPECT_EQ(win32::FromCodePage437(0xC4), L'\u2500');  // a line-drawing bar
  EXPECT_EQ(win32::FromCodePage437(0xFF), L'\u00A0');
  // Characters the code page does not have have no byte.
  EXPECT_EQ(win32::ToCodePage437(L'\u20AC'), -1);  // euro sign
  EXPECT_EQ(win32::ToCodePage437(L'\u00C0'), -1);  // A-grave
}

TEST(Win32FailureCode, IsTheErrorExceptDeviceFailuresAndAFullDisk) {
  struct Row {
    DWORD error;
    int code;
  } const rows[] = {
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 32},
      {ERROR_INVALID_NAME, 123},
      {ERROR_WRITE_PROTECT, 150},     // 19: the first device failure
      {ERROR_NOT_READY, 152},         // 21
      {ERROR_CRC, 154},               // 23
      {ERROR_SECTOR_NOT_FOUND, 158},  // 27
      {ERROR_GEN_FAILURE, 162},       // 31: the last one
      {ERROR_DISK_FULL, 101},
      {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_CANT_ACCESS_FILE, 1920},
      {0, 162},  // no reason given: a general failure
  };
  for (const Row& row : rows) EXPECT_EQ(win32::FailureCode(row.error), row.code) << row.error;
}

TEST(Win32ControlEvents, CtrlBreakOutsideTheQuestionIsNotedAndEndsNothing) {
  EXPECT_TRUE(win32::OnControlEvent(CTRL_BREAK_EVENT));
}

TEST(Win32ControlEvents, QuestionEndsTheProgramWithStatus255OnANotedCtrlBreak) {
  // Without a console the screen line goes nowhere, but the way out is the same.
  EXPECT_EXIT(
      {
        win32::OnControlEvent(CTRL_BREAK_EVENT);
        (void)platform::ReadKey();
      },
      testing::ExitedWithCode(255), "");
}

TEST(Win32ControlEvents, CtrlCOutsideTheQuestionEndsTheProgramAtOnceWithStatus255) {
  EXPECT_EXIT(win32::OnControlEvent(CTRL_C_EVENT), testing::ExitedWithCode(255), "");
}

// ---- The emulator's command line ------------------------------------------------

// The line AppendQuoted builds from the arguments, or "refused".
std::wstring Quoted(const std::vector<std::wstring>& arguments) {
  wchar_t line[512];
  std::size_t length = 0;
  for (const std::wstring& argument : arguments) {
    if (length > 0) line[length++] = L' ';
    if (!win32::AppendQuoted(argument.c_str(), line, length, 512)) return L"refused";
  }
  return std::wstring(line, length);
}

// How a simpler splitter (SDL's for DOSBox) reads a line: an argument that
// begins with a quotation mark runs to the next one not after a backslash,
// and \" stands for a quotation mark in it; any other runs to a blank.
std::vector<std::wstring> SimpleSplit(const std::wstring& line) {
  std::vector<std::wstring> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i == line.size()) break;
    std::wstring word;
    if (line[i] == L'"') {
      for (++i; i < line.size() && !(line[i] == L'"' && line[i - 1] != L'\\'); ++i) word += line[i];
      ++i;
      for (std::size_t at = 0; (at = word.find(L"\\\"", at)) != std::wstring::npos; ++at)
        word.erase(at, 1);
    } else {
      for (; i < line.size() && line[i] != L' ' && line[i] != L'\t'; ++i) word += line[i];
    }
    words.push_back(word);
  }
  return words;
}

TEST(Win32EmulatorCommandLine, QuotesSoThatEverySplitterReadsTheArgumentsBack) {
  struct Row {
    std::vector<std::wstring> arguments;
    std::wstring line;
    std::vector<std::wstring> read;  // what both splitters give back
  } const rows[] = {
      {{L"DOSBox.exe", L"-noconsole"}, L"DOSBox.exe -noconsole", {L"DOSBox.exe", L"-noconsole"}},
      {{L"C:\\Program Files\\DOSBox\\DOSBox.exe", L"-conf", L"C:\\BBS\\NODE 1\\a.conf"},
       L"\"C:\\Program Files\\DOSBox\\DOSBox.exe\" -conf \"C:\\BBS\\NODE 1\\a.conf\"",
       {L"C:\\Program Files\\DOSBox\\DOSBox.exe", L"-conf", L"C:\\BBS\\NODE 1\\a.conf"}},
      // A directory's trailing backslash would escape the closing quotation mark.
      {{L"x", L"C:\\BBS\\NODE 1\\"}, L"x \"C:\\BBS\\NODE 1\"", {L"x", L"C:\\BBS\\NODE 1"}},
      {{L"x", L"C:\\BBS\\"}, L"x C:\\BBS\\", {L"x", L"C:\\BBS\\"}},  // no quote, no escape
      {{L"x", L"mount c \"C:\\BBS\\NODE 1\""},
       L"x \"mount c \\\"C:\\BBS\\NODE 1\\\"\"",
       {L"x", L"mount c \"C:\\BBS\\NODE 1\""}},
      {{L"x", L""}, L"x \"\"", {L"x", L""}},
      {{L"x", L"a\tb"}, L"x \"a\tb\"", {L"x", L"a\tb"}},
  };
  for (const Row& row : rows) {
    std::wstring line = Quoted(row.arguments);
    EXPECT_EQ(line, row.line);
    int count = 0;
    wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(std::vector<std::wstring>(split, split + count), row.read);
    LocalFree(split);
    EXPECT_EQ(SimpleSplit(line), row.read);
  }
  // A backslash right before an inner quotation mark reads back differently
  // under the two rules: refused.
  EXPECT_EQ(Quoted({L"x", L"a\\\"b"}), L"refused");
}

}  // namespace
