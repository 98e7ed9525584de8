/*
 * Turns the settings file into a LaunchConfig, or into one message about the first thing wrong
 * with it. LoadConfig hands each line with its number to ReadConfigLine, which splits it at the
 * "=", finds the key in kKeys and fills the Setting that the table points to; TakeMeaning also
 * turns the values of four keys into typed fields. A line number other than 0 is what marks a
 * setting as given, so lines are counted from 1. After a failure the configuration still holds
 * what the earlier lines set, so use it only on true.
 */
#include "zdrbox/config.h"

#include "chars/case_map.h"

namespace zdrbox {
namespace {

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// `end` is exclusive, and begin <= end <= line.size() must hold. For a stretch of blanks only, the
// first loop carries `begin` up to `end`, the second does nothing, and the value is empty.
Value Trimmed(const ConfigLine& line, std::size_t begin, std::size_t end) {
  while (begin < end && IsBlank(line[begin])) ++begin;
  while (end > begin && IsBlank(line[end - 1])) --end;
  Value value;
  value.Assign(line.data() + begin, end - begin);
  return value;
}

namespace {

struct Key {
  const char* name;
  Setting LaunchConfig::*setting;
};

// The names must be in upper case: ReadConfigLine compares them with the upper-cased key, so one
// in lower case would never match.
constexpr Key kKeys[] = {
    {"EMULATOR", &LaunchConfig::emulator}, {"DOOR", &LaunchConfig::door},
    {"CONF", &LaunchConfig::conf},         {"LOG", &LaunchConfig::log},
    {"WINDOW", &LaunchConfig::window},     {"CALLER", &LaunchConfig::caller},
    {"PORT", &LaunchConfig::port},         {"HANGUP", &LaunchConfig::hangup},
};

// The most HANGUP takes: an hour.
constexpr std::uint32_t kMostHangUpSeconds = 3600;

// Takes the value of a key that has a meaning of its own: false, with the
// message, when the value is not one it takes.
bool TakeMeaning(Setting LaunchConfig::*setting, const Value& value, std::uint32_t number,
                 LaunchConfig& config, Message& fault) {
  // Only this copy is upper-cased, so "yes" and "com2" are taken while the Setting keeps the value
  // as it was written.
  Value answer;
  chars::UpCaseString(answer, value);
  if (setting == &LaunchConfig::window) {
    if (!(answer == "YES") && !(answer == "NO")) {
      fault = LineFault(number, "WINDOW must be YES or NO");
      return false;
    }
    config.window_allowed = answer == "YES";
  } else if (setting == &LaunchConfig::caller) {
    if (answer == "NONE") {
      config.source = CallerSource::kNone;
    } else if (answer == "STDIO") {
      config.source = CallerSource::kStandard;
    } else if (answer == "DOOR32.SYS") {
      config.source = CallerSource::kDoor32;
    } else {
      fault = LineFault(number, "CALLER must be NONE, STDIO or DOOR32.SYS");
      return false;
    }
  } else if (setting == &LaunchConfig::port) {
    // The length is tested first, so the four index reads stay inside the value and "COM10" is
    // refused; "COM0" fails on its digit.
    if (answer.size() != 4 || answer[0] != 'C' || answer[1] != 'O' || answer[2] != 'M' ||
        answer[3] < '1' || answer[3] > '4') {
      fault = LineFault(number, "PORT must be COM1, COM2, COM3 or COM4");
      return false;
    }
    config.com_port = answer[3] - '0';
  } else if (setting == &LaunchConfig::hangup) {
    std::uint32_t seconds = 0;
    bool number_given = true;
    // The limit is tested after every digit, so `seconds` is at most 3600 before the next one and
    // cannot overflow, however long the value is. "3601" goes 3, 36, 360, 3601 and is refused at
    // the last step. A byte that is no digit spoils the sum too, but the flag is already false and
    // the sum is dropped.
    for (std::size_t i = 0; i < value.size() && number_given; ++i) {
      number_given = value[i] >= '0' && value[i] <= '9';
      seconds = seconds * 10 + static_cast<std::uint32_t>(value[i] - '0');
      if (seconds > kMostHangUpSeconds) number_given = false;
    }
    if (!number_given) {
      fault = LineFault(number, "HANGUP must be 0 to 3600 seconds");
      return false;
    }
    config.hangup_seconds = seconds;
  }
  // EMULATOR, DOOR, CONF and LOG come here unchecked, since their values are plain names.
  return true;
}

bool HasControlByte(const Value& value) {
  for (std::size_t i = 0; i < value.size(); ++i)
    if (value[i] < 0x20 || value[i] == 0x7F) return true;
  return false;
}

}  // namespace

void AppendShown(Message& message, const unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
    // A control byte takes two characters: 0x01 becomes ^A (0x01 + 0x40 = 0x41). Callers that cut
    // the text to n bytes must therefore allow for 2n characters.
    if (c < 0x20 || c == 0x7F) {
      message.Append('^').Append(static_cast<unsigned char>(c == 0x7F ? '?' : c + 0x40));
    } else {
      message.Append(c);
    }
  }
}

Message LineFault(std::uint32_t number, const char* detail) {
  Message message("Error in ZDRBOX.CFG line ");
  message.AppendNumber(number).Append("  ").Append(detail);
  return message;
}

bool ReadConfigLine(const ConfigLine& line, std::uint32_t number, LaunchConfig& config,
                    Message& fault) {
  // A line that fills the whole string may have lost its end.
  if (line.size() == ConfigLine::kCapacity) {
    fault = LineFault(number, "Line too long");
    return false;
  }
  Value text = Trimmed(line, 0, line.size());
  // Comments are let through before the search for "=", so they need not contain one.
  if (text.empty() || text[0] == ';' || text[0] == '#') return true;
  int equals = line.Find('=');
  if (equals < 0) {
    fault = LineFault(number, "Line without \"=\"");
    return false;
  }
  // A line that starts with "=" gives an empty key, which matches no entry and is reported as
  // unknown.
  Value key = Trimmed(line, 0, static_cast<std::size_t>(equals));
  Value value = Trimmed(line, static_cast<std::size_t>(equals) + 1, line.size());
  Value upper;
  chars::UpCaseString(upper, key);
  for (const Key& k : kKeys) {
    if (!(upper == k.name)) continue;
    Setting& setting = config.*k.setting;
    // Repeating a key is refused even with the same value, and the message names both lines.
    if (setting.given()) {
      fault = LineFault(number, k.name);
      fault.Append(" already given in line ").AppendNumber(setting.line);
      return false;
    }
    if (!value.empty() && value[0] == '"') {
      // The size test catches a lone quotation mark, which would otherwise count as both the
      // opening and the closing one. A pair with nothing between them passes here and ends at the
      // "No value" fault below.
      if (value.size() < 2 || value[value.size() - 1] != '"') {
        fault = LineFault(number, "No closing quotation mark in the value of ");
        fault.Append(k.name);
        return false;
      }
      value.Assign(value.data() + 1, value.size() - 2);  // the name inside them
    }
    if (value.empty()) {
      fault = LineFault(number, "No value for ");
      fault.Append(k.name);
      return false;
    }
    // Checked after the quotation marks are gone, so a tab inside them is refused as well. A NUL
    // must not get through: the names are later used as NUL-terminated text and would end early.
    if (HasControlByte(value)) {
      fault = LineFault(number, "Control character in the value of ");
      fault.Append(k.name);
      return false;
    }
    if (!TakeMeaning(k.setting, value, number, config, fault)) return false;
    // Stored only after every check, so a refused line never marks its setting as given.
    setting.value = value;
    setting.line = number;
    return true;
  }
  fault = LineFault(number, "Unknown key \"");
  AppendShown(fault, key.data(), key.size() < 30 ? key.size() : 30);
  fault.Append('"');
  return false;
}

// `config` must come in fresh, as nothing here resets it: settings left from an earlier load would
// be reported as already given.
bool LoadConfig(text::TextReader& reader, LaunchConfig& config, Message& fault) {
  if (int code =
          reader.OpenFile("zdrbox.cfg", text::ByteOrderMark::kSkipped, text::FileKind::kRegular);
      code != 0) {
    if (platform::IsMissing(code)) {
      fault.Assign("ZDRBOX.CFG not found");
    } else {
      fault.Assign("ZDRBOX.CFG cannot be read (");
      fault.Append(platform::DescribeFailure(code).text).Append(')');
    }
    return false;
  }
  std::uint32_t number = 0;
  bool good = true;
  while (good && !reader.AtEnd()) {
    ConfigLine line;
    reader.ReadLine(line);
    good = ReadConfigLine(line, ++number, config, fault);
  }
  // Reached after a faulty line too, so the reader is closed on both paths.
  reader.Close();
  if (!good) return false;
  // DOOR may stand on any line, so its absence shows only after the last one; an empty file fails
  // here.
  if (!config.door.given()) {
    fault.Assign("No DOOR in ZDRBOX.CFG");
    return false;
  }
  return true;
}

}  // namespace zdrbox
