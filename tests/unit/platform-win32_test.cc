// The Windows half of the seam where it decides something itself: the code
// page at the edges, the failure codes, and the control events that Wine
// cannot raise.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/win32.h"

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

}  // namespace
