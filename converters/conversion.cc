#include "converters/conversion.h"

#include "converters/block_pass.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/runtime_failure.h"

namespace converters {
namespace {

namespace console = run::console;

void WriteCount(std::uint16_t count, const char* what) {
  chars::ShortString<32> line;
  line.AppendNumber(count).Append(what);
  run::console::WriteLine(line);
}

}  // namespace

LineCounts RunConversion(const Conversion& conversion, const BaseName& base, ConversionFiles& files,
                         const Line* first_line) {
  text::TextReader& input = files.input;
  text::TextWriter& fresh = files.output;
  FileName data = FileNameOf(base, ".DAT");
  FileName backup = FileNameOf(base, conversion.backup_extension);
  run::console::Write("Saving original ");
  run::console::Write(data);
  run::console::Write(" as ");
  run::console::WriteLine(backup);
  run::console::WriteLine();

  FileName fresh_name = FileNameOf(base, ".NEW");
  fresh.Create(fresh_name.c_str());

  run::console::Write("Coverting ");
  run::console::Write(base);
  run::console::Write(conversion.heading);
  if (conversion.header_line != nullptr) {
    Line header(conversion.header_line);
    fresh.WriteLine(header);
  }

  LineCounts counts = ConvertLines(conversion.rule, input, fresh, first_line);

  // The converted file takes over from the old one, permissions and all,
  // once it is complete and on disk: until then it stays writable, so that
  // whatever stops a run leaves nothing the next run cannot replace. Its
  // new mode goes on disk as well.
  fresh.Sync();
  run::FailOnError(platform::CopyAttributes(input.file(), fresh.file()), "create",
                   fresh_name.c_str());
  fresh.Sync();
  fresh.Close();
  input.Close();
  ReplaceDataFile(base, conversion.backup_extension, input.path(), fresh.path());
  return counts;
}

void ReportCounts(const LineCounts& counts) {
  run::console::WriteLine();
  WriteCount(counts.read, " lines read");
  WriteCount(counts.converted, " lines converted");
  run::console::WriteLine();
}

void ReplaceDataFile(const BaseName& base, const char* backup_extension, const platform::Path& data,
                     const platform::Path& fresh) {
  // Clear the backup name first: an earlier backup, in whatever letter
  // case, is replaced rather than left beside the new one. A backup name
  // that is still a second name of BASE.DAT itself (a conversion stopped
  // between its last two steps) is only removed: emptying it would empty
  // BASE.DAT.
  FileName backup_name = FileNameOf(base, backup_extension);
  platform::Path backup;
  platform::LookUpName(backup_name.c_str(), backup);
  if (platform::IsSameFile(backup, data)) {
    run::console::EndLine();  // the line of dots ends here
  } else {
    platform::File placeholder;
    run::FailOnError(platform::CreateForWriting(backup, placeholder), "create",
                     backup_name.c_str());
    run::console::EndLine();
    run::FailOnError(platform::CloseFile(placeholder), "close", backup_name.c_str());
  }
  run::FailOnError(platform::RemoveFile(backup), "delete", backup_name.c_str());

  // The old file gets the backup name as a second name, and then BASE.NEW
  // takes the name BASE.DAT from it in one step, the exact name the old
  // file had: at no moment is there no BASE.DAT. Where the file system has
  // no second names, the old file is renamed first.
  FileName data_name = FileNameOf(base, ".DAT");
  FileName fresh_name = FileNameOf(base, ".NEW");
  int linked = platform::LinkFile(data, backup);
  if (linked == platform::kNoLinks) linked = platform::RenameFile(data, backup);
  run::FailOnError(linked, "rename", data_name.c_str());
  run::FailOnError(platform::RenameFile(fresh, data), "rename", fresh_name.c_str());
  run::FailOnError(platform::SyncDirectoryOf(data), "write", data_name.c_str());
}

}  // namespace converters
