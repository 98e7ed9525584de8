/*
 * Covers the steps between a converter's start and the operator's decision. The parsed argument
 * either selects a text to print or supplies the base name, from which the data, new and backup
 * file names are built. The question yields a plain yes or no and leaves acting on it to the
 * caller. Nothing is kept here between calls: texts, names and the reader are the caller's.
 */
#include "converters/converter_front.h"

#include <cstring>

#include "chars/case_map.h"
#include "chars/command_line.h"
#include "platform/platform.h"
#include "run/console.h"
#include "text/banner.h"

namespace converters {

namespace console = run::console;

ConversionNames NamesOf(const BaseName& base, const char* backup_extension) {
  ConversionNames names;
  names.base = base;
  names.data.Assign(base).Append(".DAT");
  names.fresh.Assign(base).Append(".NEW");
  names.backup.Assign(base).Append(backup_extension);
  return names;
}

ConverterArgument ParseConverterArgs(int argc, const char* const* argv) {
  chars::ShortString<127> argument;
  platform::CommandLine command_line(argc, argv);
  bool given = chars::NextWord(command_line, argument);
  if (given) {
    chars::UpCaseString(argument, argument);
  } else {
    // The blank gives the tests of argument[0] a byte to read and matches none of them, so a bare
    // command reaches the last branch and asks for the usage line.
    argument.Assign(" ");
  }

  unsigned char letter = ' ';
  // "/srv/bbs/main" names a file in another directory; "/v" stays an option.
  bool path = platform::kSlashBeginsAbsoluteNames && argument[0] == '/' &&
              std::memchr(argument.data() + 1, '/', argument.size() - 1) != nullptr;
  // "/V" gives the letter V. A path such as "/SRV/BBS/MAIN" keeps the space and so becomes the
  // base name, as do a lone "-" and an unknown option such as "-X".
  if ((argument[0] == '-' || argument[0] == '/') && !path) {
    letter = argument.size() > 1 ? argument[1] : ' ';
  } else if (argument[0] == '!' || argument[0] == '?') {
    letter = argument[0];
  } else if (!given) {
    letter = '?';
  }

  ConverterArgument result{ConverterArgument::kBaseName, {}};
  if (letter == '?' || chars::UpCaseChar(letter) == 'H') {
    result.kind = ConverterArgument::kUsage;
  } else if (chars::UpCaseChar(letter) == 'V' || letter == '!') {
    result.kind = ConverterArgument::kVersion;
  } else {
    result.base.Assign(argument);
  }
  return result;
}

void WriteUsageOrVersion(const ConverterTexts& texts, const ConverterArgument& argument) {
  // Every kind but kUsage prints the banner, so kBaseName has to be dealt with before this call.
  if (argument.kind == ConverterArgument::kUsage) {
    run::console::WriteLine(texts.usage_line);
  } else {
    text::WriteBanner(texts.product_line);
  }
}

void WriteConverterBanner(const ConverterTexts& texts) {
  text::WriteBanner(texts.product_line);
  run::console::WriteLine();
}

bool OpenDataFile(const ConversionNames& names, text::TextReader& input) {
  return input.Open(names.data.c_str());
}

void ReportNotFound(const ConversionNames& names) {
  run::console::Write(names.data);
  run::console::WriteLine(" not found");
}

bool AskYesNo(const ConverterTexts& texts, const BaseName& base) {
  // Keys typed from here on are neither echoed nor held for Enter.
  bool keyboard = platform::BeginKeyInput();

  run::console::WriteLine(texts.warning_first_line);
  run::console::WriteLine();
  for (const char* const* line = texts.warning_more_lines; *line != nullptr; ++line)
    run::console::WriteLine(*line);
  run::console::WriteLine("\a");
  run::console::Write(texts.question_head);
  run::console::Write(base);
  run::console::Write(texts.question_tail);
  run::console::Flush();

  unsigned char answer = 0;
  // Without a keyboard the loop is skipped and answer stays 0, which returns false; keys other
  // than Y and N are passed over.
  while (keyboard) {
    int key = platform::ReadKey();
    if (key < 0) break;  // the keyboard has gone: that is an N
    unsigned char letter = chars::UpCaseChar(static_cast<unsigned char>(key));
    if (letter == 'Y' || letter == 'N') {
      answer = letter;
      break;
    }
  }
  if (keyboard) platform::EndKeyInput();

  // The key itself was not echoed, so the accepted letter is shown here, in upper case.
  if (answer != 0) run::console::WriteChar(static_cast<char>(answer));
  run::console::EndLine();
  run::console::WriteLine();
  return answer == 'Y';
}

void WriteCancelLine(const ConverterTexts& texts) {
  run::console::WriteLine(texts.cancel_line);
}

}  // namespace converters
