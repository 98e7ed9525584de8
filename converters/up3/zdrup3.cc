// ZDRUP3: converts a command data file from version 2 to version 3 in
// place, keeping the old file as BASE.V2.
#include "converters/up3/zdrup3.h"

#include "converters/conversion.h"
#include "converters/converter_front.h"
#include "converters/up3/convert_v2_v3.h"
#include "platform/platform.h"
#include "text/console.h"
#include "text/run.h"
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

// A file that already carries a version mark is reported, not converted.
void ReportVersionMark(const BaseName& base, up3::VersionMark mark) {
  console::Write(base);
  if (mark == up3::VersionMark::kVersion3) {
    console::WriteLine(".DAT is a version 3.x data file.");
    console::WriteLine("No conversion is required.");
  } else {
    console::WriteLine(".DAT contains an invalid version ID.");
  }
}

}  // namespace

void converters::up3::Zdrup3Main(int argc, const char* const* argv) {
  // BASE.DAT from the version check on, and BASE.NEW
  ConversionFiles& files = text::BeginRun<ConversionFiles>();

  ConverterArgument argument = ParseConverterArgs(argc, argv);
  if (argument.kind != ConverterArgument::kBaseName) {
    WriteUsageOrVersion(kTexts, argument);
    text::ExitProgram(0);
  }
  const BaseName& base = argument.base;
  WriteConverterBanner(kTexts);

  if (!OpenDataFile(base, files.input)) {
    ReportNotFound(base);
    text::ExitProgram(0);
  }
  Line first_line;  // no first line counts as an empty one
  bool have_first_line = !files.input.AtEnd();
  if (have_first_line) files.input.ReadLine(first_line);
  up3::VersionMark mark = up3::ReadVersionMark(first_line);
  if (mark != up3::VersionMark::kNone) {
    ReportVersionMark(base, mark);
    text::ExitProgram(0);
  }

  if (!AskYesNo(kTexts, base)) {
    WriteCancelLine(kTexts);
    text::ExitProgram(0);
  }
  LineCounts counts =
      RunConversion(kConversion, base, files, have_first_line ? &first_line : nullptr);
  ReportCounts(counts);
  text::ExitProgram(0);
}
