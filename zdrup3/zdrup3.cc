// ZDRUP3: converts a command data file from version 2 to version 3 in
// place, keeping the old file as BASE.V2.
#include "zdrup3/zdrup3.h"

#include "converters/conversion.h"
#include "converters/converter_front.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/run.h"
#include "run/runtime_failure.h"
#include "zdrup3/convert_v2_v3.h"

namespace {

namespace console = run::console;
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
    zdrup3::kVersionIdLine,
    zdrup3::kLineRuleV2ToV3,
};

// A file that already carries a version mark is reported, not converted.
void ReportVersionMark(const BaseName& base, zdrup3::VersionMark mark) {
  run::console::Write(base);
  // kNone never gets here, since Zdrup3Main calls this only for a marked file; the else branch
  // therefore means kInvalid alone.
  if (mark == zdrup3::VersionMark::kVersion3) {
    run::console::WriteLine(".DAT is a version 3.x data file.");
    run::console::WriteLine("No conversion is required.");
  } else {
    run::console::WriteLine(".DAT contains an invalid version ID.");
  }
}

}  // namespace

void zdrup3::Zdrup3Main(int argc, const char* const* argv) {
  // BASE.DAT from the version check on, and BASE.NEW
  ConversionFiles& files = run::BeginRun<ConversionFiles>();

  ConverterArgument argument = ParseConverterArgs(argc, argv);
  // Anything but a base name ends the run here, before the banner and before a file is opened.
  if (argument.kind != ConverterArgument::kBaseName) {
    WriteUsageOrVersion(kTexts, argument);
    run::ExitProgram(0);
  }
  const BaseName& base = argument.base;
  const ConversionNames names = NamesOf(base, kConversion.backup_extension);
  WriteConverterBanner(kTexts);

  // The file is opened before the question, because the mark in its first line decides whether
  // there is anything to ask.
  if (!OpenDataFile(names, files.input)) {
    ReportNotFound(names);
    run::ExitProgram(0);
  }
  Line first_line;  // no first line counts as an empty one
  bool have_first_line = !files.input.AtEnd();
  // This read takes the line out of the input, so first_line must be kept and handed to
  // RunConversion below, or its text would be missing from the conversion.
  if (have_first_line) files.input.ReadLine(first_line);
  // For example, ";3 abc" gives kVersion3, while ";2" or a lone ";" gives kInvalid; both end the
  // run unconverted. An empty line gives kNone and goes on.
  zdrup3::VersionMark mark = zdrup3::ReadVersionMark(first_line);
  if (mark != zdrup3::VersionMark::kNone) {
    ReportVersionMark(base, mark);
    run::ExitProgram(0);
  }

  if (!AskYesNo(kTexts, base)) {
    WriteCancelLine(kTexts);
    run::ExitProgram(0);
  }
  // The pointer tells an empty file (null) from one whose first line is blank, which first_line
  // alone could not.
  LineCounts counts =
      RunConversion(kConversion, names, files, have_first_line ? &first_line : nullptr);
  ReportCounts(counts);
  run::ExitProgram(0);
}
