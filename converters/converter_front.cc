#include "converters/converter_front.h"

#include <cstring>

#include "chars/case_map.h"
#include "chars/command_line.h"
#include "platform/platform.h"
#include "text/banner.h"
#include "text/console.h"

namespace converters {

namespace console = text::console;

FileName FileNameOf(const BaseName& base, const char* extension) {
  FileName name;
  name.Assign(base).Append(extension);
  return name;
}

ConverterArgument ParseConverterArgs(int argc, const char* const* argv) {
  chars::ShortString<127> argument;
  platform::CommandLine command_line(argc, argv);
  bool given = chars::FirstWord(command_line, argument);
  if (given) {
    chars::UpCaseString(argument, argument);
  } else {
    argument.Assign(" ");
  }

  unsigned char letter = ' ';
  // "/srv/bbs/main" names a file in another directory; "/v" stays an option.
  bool path = platform::kSlashBeginsAbsoluteNames && argument[0] == '/' &&
              std::memchr(argument.data() + 1, '/', argument.size() - 1) != nullptr;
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
  if (argument.kind == ConverterArgument::kUsage) {
    console::WriteLine(texts.usage_line);
  } else {
    text::WriteBanner(texts.product_line);
  }
}

void WriteConverterBanner(const ConverterTexts& texts) {
  text::WriteBanner(texts.product_line);
  console::WriteLine();
}

bool OpenDataFile(const BaseName& base, text::TextReader& input) {
  FileName data = FileNameOf(base, ".DAT");
  return input.Open(data.c_str());
}

void ReportNotFound(const BaseName& base) {
  console::Write(FileNameOf(base, ".DAT"));
  console::WriteLine(" not found");
}

bool AskYesNo(const ConverterTexts& texts, const BaseName& base) {
  // Keys typed from here on are neither echoed nor held for Enter.
  bool keyboard = platform::BeginKeyInput();

  console::WriteLine(texts.warning_first_line);
  console::WriteLine();
  for (const char* const* line = texts.warning_more_lines; *line != nullptr; ++line)
    console::WriteLine(*line);
  console::WriteLine("\a");
  console::Write(texts.question_head);
  console::Write(base);
  console::Write(texts.question_tail);
  console::Flush();

  unsigned char answer = 0;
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

  if (answer != 0) console::WriteChar(static_cast<char>(answer));
  console::EndLine();
  console::WriteLine();
  return answer == 'Y';
}

void WriteCancelLine(const ConverterTexts& texts) {
  console::WriteLine(texts.cancel_line);
}

}  // namespace converters
