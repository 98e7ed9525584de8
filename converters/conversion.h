// The conversion pass both converters make once the operator said Y: every
// line of BASE.DAT through the program's line rule into BASE.NEW, then the
// new file in place of the old one, the old one kept under a backup name.
#pragma once

#include <cstdint>

#include "converters/converter_front.h"
#include "converters/line_rule.h"
#include "text/text_file.h"

namespace converters {

struct Conversion {
  const char* backup_extension;  // ".V2"
  const char* heading;           // after "Coverting " and the base name
  const char* header_line;       // the new file's first line, or null
  const RuleData& rule;
};

// Converts the open input (whose first line the program may already have
// read) and ends the program. BASE.DAT stays untouched until BASE.NEW is
// complete and on disk.
[[noreturn]] void RunConversion(const Conversion& conversion, const BaseName& base,
                                text::TextReader& input, const Line* first_line);

// Keeps BASE.DAT under the backup name and gives BASE.NEW its name.
// `data` is BASE.DAT as found on disk, `fresh` is BASE.NEW.
void ReplaceDataFile(const BaseName& base, const char* backup_extension, const platform::Path& data,
                     const platform::Path& fresh);

}  // namespace converters
