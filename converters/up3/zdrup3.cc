// ZDRUP3: converts a command data file from version 2 to version 3 in
// place, keeping the old file as BASE.V2.
#include "converters/conversion.h"
#include "converters/converter_front.h"
#include "converters/up3/convert_v2_v3.h"
#include "platform/platform.h"
#include "text/console.h"
#include "text/runtime_failure.h"

namespace {

namespace console = text::console;
using namespace converters;

constexpr const char* kWarningMoreLines[] = {
    "If you are upgrading from version 1.x of ZANDREL(tm)/Door, you MUST run",
    "ZDRUP2 on the 1.x data file to convert it to 2.x BEFORE running ZDRUP3.",
    nullptr,
};

constexpr ConverterTexts kTexts = {
    "Usage : ZDRUP3 filename",
    "ZANDREL(tm)/Door Data File Conversion Program v2.1",
    "This program will convert only ZANDREL(tm)/Door v2.0 (or higher) data files.",
    kWarningMoreLines,
    "Convert ",
    ".DAT to 3.x format (Y/N)? ",
    "ZANDREL(tm)/Door data file conversion cancelled.",
};

constexpr Conversion kConversion = {
    ".V2",
    ".DAT to version 3.x format...",
    up3::kVersionIdLine,
    up3::kLineRuleV2ToV3,
};

text::TextReader input;  // BASE.DAT, open from the version check to the end

// A file that already carries a version mark is reported, not converted.
void RefuseMarkedFile(const BaseName& base, const Line& first_line) {
  switch (up3::ReadVersionMark(first_line)) {
    case up3::VersionMark::kNone:
      return;
    case up3::VersionMark::kVersion3:
      console::Write(base);
      console::WriteLine(".DAT is a version 3.x data file.");
      console::WriteLine("No conversion is required.");
      break;
    case up3::VersionMark::kInvalid:
      console::Write(base);
      console::WriteLine(".DAT contains an invalid version ID.");
      break;
  }
  text::ExitProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallBreakHandling();
  BaseName base = ParseConverterArgs(kTexts, argc, argv);
  WriteConverterBanner(kTexts);

  OpenDataFile(base, input);
  Line first_line;  // no first line counts as an empty one
  bool have_first_line = !input.AtEnd();
  if (have_first_line) input.ReadLine(first_line);
  RefuseMarkedFile(base, first_line);

  if (!AskYesNo(kTexts, base)) CancelConversion(kTexts);
  RunConversion(kConversion, base, input, have_first_line ? &first_line : nullptr);
}
