// What the two data-file converters share before any file is changed: the
// command line, the banner, the "not found" report and the Y/N question.
// The programs differ only in their texts, which they hand in as data.
#pragma once

#include "chars/short_string.h"
#include "text/text_file.h"

namespace converters {

using BaseName = chars::ShortString<80>;
// A base name and its extension, never cut.
using FileName = chars::ShortString<BaseName::kCapacity + 4>;

struct ConverterTexts {
  const char* usage_line;
  const char* product_line;
  const char* warning_first_line;
  const char* const* warning_more_lines;  // after an empty line; ends with a null pointer
  const char* question_head;              // the question is head, base name, tail
  const char* question_tail;
  const char* cancel_line;
};

// The files of a conversion, all named once from the base name as typed:
// so they lie where it says, in the current directory or the one it names.
// (Mutable only because c_str() puts the NUL after a name for the system.)
struct ConversionNames {
  BaseName base;
  mutable FileName data;    // BASE.DAT: the input, later the converted file
  mutable FileName fresh;   // BASE.NEW: the output under construction
  mutable FileName backup;  // BASE and the backup extension: the old file afterwards
};

ConversionNames NamesOf(const BaseName& base, const char* backup_extension);

// What the command line asks for: the usage line, the version text, or a
// conversion of the file with the base name.
struct ConverterArgument {
  enum Kind { kUsage, kVersion, kBaseName } kind;
  BaseName base;
};

// Reads the upper-cased first argument. An argument that begins with / and
// holds a further / is a path, not an option, where paths begin so.
ConverterArgument ParseConverterArgs(int argc, const char* const* argv);

// The usage line, or the version text (the banner alone), as the argument
// asks.
void WriteUsageOrVersion(const ConverterTexts& texts, const ConverterArgument& argument);
// The banner and the empty line that open every normal run.
void WriteConverterBanner(const ConverterTexts& texts);

// Opens BASE.DAT; false when it cannot be opened, for whatever reason.
bool OpenDataFile(const ConversionNames& names, text::TextReader& input);
// "BASE.DAT not found".
void ReportNotFound(const ConversionNames& names);

// The warning and the question; waits for Y or N from the console keyboard.
// No keyboard, or no more keys, counts as N.
bool AskYesNo(const ConverterTexts& texts, const BaseName& base);

void WriteCancelLine(const ConverterTexts& texts);

}  // namespace converters
