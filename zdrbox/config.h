// zdrbox's configuration: `zdrbox.cfg` in the board directory.
//
// One setting a line, KEY=value, the key in any letter case; blanks around
// the "=" and at the ends of a line do not count, and a value in double
// quotation marks is what is between them. Empty lines, and lines whose
// first character that is no blank is ";" or "#", are comments. A UTF-8
// byte-order mark at the start of the file is skipped. Keys:
//   EMULATOR  the emulator's program file (POSIX: dosbox on PATH)
//   DOOR      the real door's program file, required
//   CONF      a DOSBox configuration file, read after zdrbox's own
//   LOG       the file that receives DOSBox's output (none: discarded)
//   WINDOW    YES or NO (the default): whether DOSBox may open its window
//   CALLER    where the caller comes from: NONE (the default, no caller
//             line), STDIO (zdrbox's standard input and output) or
//             DOOR32.SYS (the socket that file in the board directory names)
//   PORT      the door's COM port for the caller: COM1 (the default) to COM4
//   HANGUP    the seconds a door may go on once the caller has left (30)
// A relative name is relative to the board directory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chars/short_string.h"
#include "text/text_file.h"

namespace zdrbox {

using ConfigLine = chars::ShortString<255>;
using Value = chars::ShortString<255>;
// A message for the console and for the log; a log line holds the date,
// two blanks and the message in 255 characters.
using Message = chars::ShortString<240>;

// A key's value and the line that gave it.
struct Setting {
  Value value;
  std::uint32_t line = 0;  // 0: not given
  bool given() const { return line != 0; }
};

enum class CallerSource : unsigned char { kNone, kStandard, kDoor32 };

struct LaunchConfig {
  Setting emulator;
  Setting door;
  Setting conf;
  Setting log;
  Setting window;
  Setting caller;
  Setting port;
  Setting hangup;
  bool window_allowed = false;  // WINDOW=YES
  CallerSource source = CallerSource::kNone;
  int com_port = 1;  // 1 to 4
  std::uint32_t hangup_seconds = 30;
};

// Takes the line, the number-th of the file, into the configuration.
// False, with the message, when the line is faulty.
bool ReadConfigLine(const ConfigLine& line, std::uint32_t number, LaunchConfig& config,
                    Message& fault);

// Reads `zdrbox.cfg` from the current directory, found in any letter case.
// False, with the message, when there is none, at its first faulty line,
// or when it names no DOOR.
bool LoadConfig(text::TextReader& reader, LaunchConfig& config, Message& fault);

// The bytes of the line from `begin` to `end` without the blanks and tabs
// at their ends.
Value Trimmed(const ConfigLine& line, std::size_t begin, std::size_t end);

// "Error in ZDRBOX.CFG line N  " and the detail, for the faults of a line.
Message LineFault(std::uint32_t number, const char* detail);

// Appends the bytes as a message shows them: a control byte or NUL as ^
// and a letter (^A, ^@, ^? for DEL), as `cat -v` shows them, so that none
// reaches the console or zdr.err raw; every other byte as it is.
void AppendShown(Message& message, const unsigned char* bytes, std::size_t n);
inline void AppendShown(Message& message, const char* text) {
  AppendShown(message, reinterpret_cast<const unsigned char*>(text), __builtin_strlen(text));
}
template <std::size_t N>
void AppendShown(Message& message, const chars::ShortString<N>& text) {
  AppendShown(message, text.data(), text.size());
}

}  // namespace zdrbox
