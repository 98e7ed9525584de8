#include "tests/e2e/converter_programs.h"

#include <signal.h>

namespace converters_e2e {

const Program& Zdrup3() {
  static const Program program = {
      .label = "Zdrup3",
      .path = e2e::ProgramPath("zdrup3"),
      .usage_line = "Usage : ZDRUP3 filename",
      .product_line = "ZANDREL(tm)/Door Data File Conversion Program v2.1",
      .warning_first_line =
          "This program will convert only ZANDREL(tm)/Door v2.0 (or higher) data files.",
      .warning_more_lines =
          {"If you are upgrading from version 1.x of ZANDREL(tm)/Door, you MUST run",
           "ZDRUP2 on the 1.x data file to convert it to 2.x BEFORE running ZDRUP3."},
      .question_tail = ".DAT to 3.x format (Y/N)? ",
      .cancel_line = "ZANDREL(tm)/Door data file conversion cancelled.",
      .backup_extension = ".V2",
      .heading = ".DAT to version 3.x format...",
      .sample = "@IFSEC 50 Welcome\r\nplain\r\nx > y\r\n",
      .sample_converted = std::string(kVersionIdLine) + "@IFSEC ~<50 Welcome\r\nplain\r\nx } y\r\n",
      .sample_lines = 3,
      .sample_changed = 2,
  };
  return program;
}

const Program& Zdrup2() {
  static const Program program = {
      .label = "Zdrup2",
      .path = e2e::ProgramPath("zdrup2"),
      .usage_line = "Usage : ZDRUP2 filename",
      .product_line = "ZANDREL(tm)/Door 1.x to 2.x Data File Conversion Program",
      .warning_first_line =
          "This program will convert ZANDREL(tm)/Door 1.x data files to 2.x format.",
      .warning_more_lines =
          {"If you are upgrading from ZANDREL(tm)/Door version 2.0 or later, you must",
           "NOT run this program, as the data file will be corrupted.  To convert a",
           "version 2.0 (or higher) data file, run ZDRUP3."},
      .question_tail = ".DAT from 1.x to 2.x format (Y/N)? ",
      .cancel_line = "ZANDREL(tm)/Door 1.x to 2.x data file converion cancelled.",
      .backup_extension = ".V1",
      .heading = ".DAT to Version 2.x format...",
      .sample = " Hello\r\n@cmd\r\n_Menu\r\n",
      .sample_converted = "\"Hello\r\n@cmd\r\n\"Menu|\r\n",
      .sample_lines = 3,
      .sample_changed = 2,
  };
  return program;
}

std::vector<const Program*> BothPrograms() {
  return {&Zdrup3(), &Zdrup2()};
}

std::string ProgramName(const testing::TestParamInfo<const Program*>& info) {
  return info.param->label;
}

std::string Banner(const Program& p) {
  return p.product_line + "\n" + "Portable edition for POSIX and Windows systems.\n" +
         "Free software for the system operators who still run the door.\n";
}

std::string Opening(const Program& p) {
  return Banner(p) + "\n";
}

std::string Question(const Program& p, const std::string& base) {
  std::string text = p.warning_first_line + "\n\n";
  for (const std::string& line : p.warning_more_lines) text += line + "\n";
  return text + "\a\n" + "Convert " + base + p.question_tail;
}

std::string Answered(const Program& p, const std::string& base, char letter) {
  return Question(p, base) + letter + "\n\n";
}

std::string ConversionReport(const Program& p, const std::string& base, int lines_read,
                             int lines_converted) {
  return "Saving original " + base + ".DAT as " + base + p.backup_extension + "\n\n" +
         "Coverting " + base + p.heading + std::string(static_cast<std::size_t>(lines_read), '.') +
         "\n\n" + std::to_string(lines_read) + " lines read\n" + std::to_string(lines_converted) +
         " lines converted\n\n";
}

std::string Cancelled(const Program& p, const std::string& base) {
  return Question(p, base) + "\n\n" + p.cancel_line + "\n";
}

FileMap FilesOf(const e2e::Tree& tree) {
  FileMap files;
  for (const auto& [name, file] : tree)
    if (!file.directory) files[name] = file.bytes;
  return files;
}

e2e::Result RunAnswering(e2e::Sandbox& box, const Program& p, const std::vector<std::string>& args,
                         const std::string& keys, const std::vector<int>& ignored_signals) {
  e2e::Process process(
      box, p.path,
      {.args = args, .terminal = e2e::Terminal::kPty, .ignored_signals = ignored_signals});
  testing::AssertionResult asked = process.WaitForOutput("(Y/N)? ");
  if (asked) asked = process.WaitForKeyInput();
  if (asked) {
    process.SendKeys(keys);
  } else {
    ADD_FAILURE() << asked.message();
    process.Signal(SIGKILL);
  }
  return process.Finish();
}

e2e::Result RunAnswering(const Program& p, const std::vector<std::string>& args,
                         const e2e::Tree& files, const std::string& keys) {
  e2e::Sandbox box;
  box.Put(files);
  return RunAnswering(box, p, args, keys);
}

}  // namespace converters_e2e
