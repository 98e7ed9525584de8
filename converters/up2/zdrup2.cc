// ZDRUP2: converts a command data file from version 1 to version 2 in
// place, keeping the old file as BASE.V1. It cannot tell a version 1 file
// from a later one, so it asks before it even opens the file.
#include "converters/conversion.h"
#include "converters/converter_front.h"
#include "converters/up2/convert_v1_v2.h"
#include "platform/platform.h"

namespace {

using namespace converters;

constexpr const char* kWarningMoreLines[] = {
    "If you are upgrading from ZANDREL(tm)/Door version 2.0 or later, you must",
    "NOT run this program, as the data file will be corrupted.  To convert a",
    "version 2.0 (or higher) data file, run ZDRUP3.",
    nullptr,
};

constexpr ConverterTexts kTexts = {
    "Usage : ZDRUP2 filename",
    "ZANDREL(tm)/Door 1.x to 2.x Data File Conversion Program",
    "This program will convert ZANDREL(tm)/Door 1.x data files to 2.x format.",
    kWarningMoreLines,
    "Convert ",
    ".DAT from 1.x to 2.x format (Y/N)? ",
    "ZANDREL(tm)/Door 1.x to 2.x data file converion cancelled.",
};

constexpr Conversion kConversion = {
    ".V1",
    ".DAT to Version 2.x format...",
    nullptr,
    up2::kLineRuleV1ToV2,
};

text::TextReader input;  // BASE.DAT, from the answer Y to the end

}  // namespace

int main(int argc, char** argv) {
  platform::InstallBreakHandling();
  BaseName base = ParseConverterArgs(kTexts, argc, argv);
  WriteConverterBanner(kTexts);

  if (!AskYesNo(kTexts, base)) CancelConversion(kTexts);
  OpenDataFile(base, input);
  RunConversion(kConversion, base, input, nullptr);
}
