// The conversion pass both converters make once the operator said Y: every
// line of BASE.DAT through the program's line rule into BASE.NEW, then the
// new file in place of the old one, the old one kept under a backup name.
#pragma once

#include <cstdint>

#include "converters/block_pass.h"
#include "converters/converter_front.h"
#include "converters/line_rule.h"
#include "text/text_file.h"

namespace converters {

struct Conversion {
  const char* backup_extension;  // ".V2"
  const char* heading;           // after "Coverting " (so spelt) and the base name
  const char* header_line;       // the new file's first line, or null
  const Rule& rule;
};

// The files of a conversion, open for its length. Their buffers are large:
// a run keeps them outside the stack.
struct ConversionFiles {
  text::TextReader input;   // BASE.DAT
  text::TextWriter output;  // BASE.NEW
};

// Converts the open input (whose first line the program may already have
// read) into BASE.NEW and puts that in the place of BASE.DAT, keeping the
// old file under the backup name. BASE.DAT stays untouched until BASE.NEW
// is complete and on disk.
LineCounts RunConversion(const Conversion& conversion, const ConversionNames& names,
                         ConversionFiles& files, const Line* first_line);

// The end of a conversion's report: an empty line, the two counts, an
// empty line.
void ReportCounts(const LineCounts& counts);

// Keeps BASE.DAT under the backup name and gives BASE.NEW its name.
// `data` is BASE.DAT as found on disk, `fresh` is BASE.NEW.
void ReplaceDataFile(const ConversionNames& names, const platform::Path& data,
                     const platform::Path& fresh);

}  // namespace converters
