#include "converters/conversion.h"

#include "converters/block_pass.h"
#include "platform/platform.h"
#include "text/console.h"
#include "text/runtime_failure.h"

namespace converters {
namespace {

namespace console = text::console;

text::TextWriter fresh;  // BASE.NEW while it is written

// A failure of a file operation names the operation and the file as formed.
void Check(int code, const char* operation, FileName& name) {
  if (code != 0) text::RuntimeFailure(code, operation, name.c_str());
}

void WriteCount(std::uint16_t count, const char* what) {
  text::ShortString<32> line;
  line.AppendNumber(count).Append(what);
  console::WriteLine(line);
}

}  // namespace

void RunConversion(const Conversion& conversion, const BaseName& base, text::TextReader& input,
                   const Line* first_line) {
  FileName data = FileNameOf(base, ".DAT");
  FileName backup = FileNameOf(base, conversion.backup_extension);
  console::Write("Saving original ");
  console::Write(data);
  console::Write(" as ");
  console::WriteLine(backup);
  console::WriteLine();

  FileName fresh_name = FileNameOf(base, ".NEW");
  fresh.Create(fresh_name.c_str());
  // The converted file takes over from the old one, permissions and all.
  Check(platform::CopyAttributes(input.file(), fresh.file()), "create", fresh_name);

  console::Write("Coverting ");
  console::Write(base);
  console::Write(conversion.heading);
  if (conversion.header_line != nullptr) {
    Line header(conversion.header_line);
    fresh.WriteLine(header);
  }

  LineCounts counts = ConvertLines(conversion.rule, input, fresh, first_line);

  fresh.Sync();
  fresh.Close();
  input.Close();
  ReplaceDataFile(base, conversion.backup_extension, input.path(), fresh.path());

  console::WriteLine();
  WriteCount(counts.read, " lines read");
  WriteCount(counts.converted, " lines converted");
  console::WriteLine();
  text::ExitProgram(0);
}

void ReplaceDataFile(const BaseName& base, const char* backup_extension, const platform::Path& data,
                     const platform::Path& fresh) {
  // Clear the backup name first: an earlier backup, in whatever letter
  // case, is replaced rather than left beside the new one.
  FileName backup_name = FileNameOf(base, backup_extension);
  platform::Path backup;
  platform::LookUpName(backup_name.c_str(), backup);
  platform::File placeholder;
  Check(platform::CreateForWriting(backup, placeholder), "create", backup_name);
  console::EndLine();  // the line of dots ends here
  Check(platform::CloseFile(placeholder), "close", backup_name);
  Check(platform::DeleteFile(backup), "delete", backup_name);

  FileName data_name = FileNameOf(base, ".DAT");
  FileName fresh_name = FileNameOf(base, ".NEW");
  Check(platform::RenameFile(data, backup), "rename", data_name);
  // BASE.NEW takes the exact name the old file had.
  Check(platform::RenameFile(fresh, data), "rename", fresh_name);
  Check(platform::SyncDirectoryOf(data), "write", data_name);
}

}  // namespace converters
