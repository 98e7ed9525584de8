// ZDRUP2: converts a command data file from version 1 to version 2 in
// place, keeping the old file as BASE.V1. It cannot tell a version 1 file
// from a later one, so it asks before it even opens the file.
#include "zdrup2/zdrup2.h"

#include "converters/conversion.h"
#include "converters/converter_front.h"
#include "platform/platform.h"
#include "run/run.h"
#include "run/runtime_failure.h"
#include "zdrup2/convert_v1_v2.h"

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
    // "converion" is what the operators have always read here: kept as it is.
    "ZANDREL(tm)/Door 1.x to 2.x data file converion cancelled.",
};

constexpr Conversion kConversion = {
    ".V1",
    ".DAT to Version 2.x format...",
    nullptr,
    zdrup2::kLineRuleV1ToV2,
};

}  // namespace

void zdrup2::Zdrup2Main(int argc, const char* const* argv) {
  // BASE.DAT from the answer Y on, and BASE.NEW
  ConversionFiles& files = run::BeginRun<ConversionFiles>();

  ConverterArgument argument = ParseConverterArgs(argc, argv);
  if (argument.kind != ConverterArgument::kBaseName) {
    WriteUsageOrVersion(kTexts, argument);
    run::ExitProgram(0);
  }
  const BaseName& base = argument.base;
  const ConversionNames names = NamesOf(base, kConversion.backup_extension);
  WriteConverterBanner(kTexts);

  if (!AskYesNo(kTexts, base)) {
    WriteCancelLine(kTexts);
    run::ExitProgram(0);
  }
  if (!OpenDataFile(names, files.input)) {
    ReportNotFound(names);
    run::ExitProgram(0);
  }
  LineCounts counts = RunConversion(kConversion, names, files, nullptr);
  ReportCounts(counts);
  run::ExitProgram(0);
}
