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

LineCounts RunConversion(const Conversion& conversion, const ConversionNames& names,
                         ConversionFiles& files, const Line* first_line) {
  text::TextReader& input = files.input;
  text::TextWriter& fresh = files.output;
  run::console::Write("Saving original ");
  run::console::Write(names.data);
  run::console::Write(" as ");
  run::console::WriteLine(names.backup);
  run::console::WriteLine();

  fresh.Create(names.fresh.c_str());

  // "Coverting" is the word the operators have always seen here, misspelt
  // as it is: it stays so.
  run::console::Write("Coverting ");
  run::console::Write(names.base);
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
                   names.fresh.c_str());
  fresh.Sync();
  fresh.Close();
  input.Close();
  ReplaceDataFile(names, input.path(), fresh.path());
  return counts;
}

void ReportCounts(const LineCounts& counts) {
  run::console::WriteLine();
  WriteCount(counts.read, " lines read");
  WriteCount(counts.converted, " lines converted");
  run::console::WriteLine();
}

void ReplaceDataFile(const ConversionNames& names, const platform::Path& data,
                     const platform::Path& fresh) {
  // Clear the backup name first: an earlier backup, in whatever letter
  // case, is replaced rather than left beside the new one. A backup name
  // that is still a second name of BASE.DAT itself (a conversion stopped
  // between its last two steps) is only removed: emptying it would empty
  // BASE.DAT.
  const char* backup_name = names.backup.c_str();
  platform::Path backup;
  platform::LookUpName(backup_name, backup);
  if (platform::IsSameFile(backup, data)) {
    run::console::EndLine();  // the line of dots ends here
  } else {
    platform::File placeholder;
    run::FailOnError(platform::CreateForWriting(backup, placeholder), "create", backup_name);
    // The line of dots ends only once the backup name is created, and
    // before it is closed: a failure to create it is reported right after
    // the dots, on their line, and one to close it on a line of its own.
    // That order is part of what the operator sees.
    run::console::EndLine();
    run::FailOnError(platform::CloseFile(placeholder), "close", backup_name);
  }
  run::FailOnError(platform::RemoveFile(backup), "delete", backup_name);

  // The old file gets the backup name as a second name, and then BASE.NEW
  // takes the name BASE.DAT from it in one step, the exact name the old
  // file had: at no moment is there no BASE.DAT. Where the file system has
  // no second names, the old file is renamed first.
  int linked = platform::LinkFile(data, backup);
  if (linked == platform::kNoLinks) linked = platform::RenameFile(data, backup);
  run::FailOnError(linked, "rename", names.data.c_str());
  run::FailOnError(platform::RenameFile(fresh, data), "rename", names.fresh.c_str());
  run::FailOnError(platform::SyncDirectoryOf(data), "write", names.data.c_str());
}

}  // namespace converters
