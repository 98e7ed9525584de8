#include "zdrbox/config.h"

#include "chars/case_map.h"

namespace zdrbox {
namespace {

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}

// The bytes from `begin` to `end` without the blanks at their ends.
Value Trimmed(const ConfigLine& line, std::size_t begin, std::size_t end) {
  while (begin < end && IsBlank(line[begin])) ++begin;
  while (end > begin && IsBlank(line[end - 1])) --end;
  Value value;
  value.Assign(line.data() + begin, end - begin);
  return value;
}

struct Key {
  const char* name;
  Setting LaunchConfig::*setting;
};

constexpr Key kKeys[] = {
    {"EMULATOR", &LaunchConfig::emulator}, {"DOOR", &LaunchConfig::door},
    {"CONF", &LaunchConfig::conf},         {"LOG", &LaunchConfig::log},
    {"WINDOW", &LaunchConfig::window},
};

bool HasControlByte(const Value& value) {
  for (std::size_t i = 0; i < value.size(); ++i)
    if (value[i] < 0x20 || value[i] == 0x7F) return true;
  return false;
}

}  // namespace

void AppendShown(Message& message, const unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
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
  if (text.empty() || text[0] == ';' || text[0] == '#') return true;
  int equals = line.Find('=');
  if (equals < 0) {
    fault = LineFault(number, "Line without \"=\"");
    return false;
  }
  Value key = Trimmed(line, 0, static_cast<std::size_t>(equals));
  Value value = Trimmed(line, static_cast<std::size_t>(equals) + 1, line.size());
  Value upper;
  chars::UpCaseString(upper, key);
  for (const Key& k : kKeys) {
    if (!(upper == k.name)) continue;
    Setting& setting = config.*k.setting;
    if (setting.given()) {
      fault = LineFault(number, k.name);
      fault.Append(" already given in line ").AppendNumber(setting.line);
      return false;
    }
    if (!value.empty() && value[0] == '"') {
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
    if (HasControlByte(value)) {
      fault = LineFault(number, "Control character in the value of ");
      fault.Append(k.name);
      return false;
    }
    if (k.setting == &LaunchConfig::window) {
      Value answer;
      chars::UpCaseString(answer, value);
      if (!(answer == "YES") && !(answer == "NO")) {
        fault = LineFault(number, "WINDOW must be YES or NO");
        return false;
      }
      config.window_allowed = answer == "YES";
    }
    setting.value = value;
    setting.line = number;
    return true;
  }
  fault = LineFault(number, "Unknown key \"");
  AppendShown(fault, key.data(), key.size() < 30 ? key.size() : 30);
  fault.Append('"');
  return false;
}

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
  reader.Close();
  if (!good) return false;
  if (!config.door.given()) {
    fault.Assign("No DOOR in ZDRBOX.CFG");
    return false;
  }
  return true;
}

}  // namespace zdrbox
