// A whole zdrbox.cfg, any bytes, read by zdrbox's parser on the fake disk
// and by a plain reading of the same rules: both agree on the first faulty
// line and its message, or on every value and what it means (WINDOW,
// CALLER, PORT, HANGUP); a value never holds a control character, nor a
// blank at its ends but inside quotation marks, and every message fits in
// a log line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chars/case_map.h"
#include "tests/fake/fake_platform.h"
#include "text/text_file.h"
#include "zdrbox/config.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The lines as the text reader gives them: ended by CR LF, CR or LF, the
// file ended by a Ctrl-Z, each line cut to 255 bytes.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\x1A') {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '\x1A')
      line += bytes[i++];
    if (i < bytes.size() && bytes[i] == '\r') {
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    } else if (i < bytes.size() && bytes[i] == '\n') {
      ++i;
    }
    lines.push_back(line.substr(0, 255));
  }
  return lines;
}

std::string Trim(const std::string& s) {
  std::size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// Keys and WINDOW's value are compared in upper case as the programs
// compare names: by the code page's own case map, so that "ëmulator" is
// EMULATOR as DOS would have it.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(chars::UpCaseChar(static_cast<unsigned char>(c)));
  return s;
}

struct Plain {
  std::map<std::string, std::pair<std::string, std::uint32_t>> values;
  std::optional<std::string> fault;
};

// A control byte or NUL as a caret and a letter, as messages show them.
std::string Shown(const std::string& s) {
  std::string shown;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) {
      shown += '^';
      shown += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

Plain ReadPlainly(std::string bytes) {
  Plain plain;
  std::uint32_t number = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);  // a byte-order mark
  for (const std::string& line : Lines(bytes)) {
    std::string at = "Error in ZDRBOX.CFG line " + std::to_string(++number) + "  ";
    std::string text = Trim(line);
    if (line.size() == 255) return plain.fault = at + "Line too long", plain;
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) return plain.fault = at + "Line without \"=\"", plain;
    std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    std::string upper = Upper(key);
    if (upper != "EMULATOR" && upper != "DOOR" && upper != "CONF" && upper != "LOG" &&
        upper != "WINDOW" && upper != "CALLER" && upper != "PORT" && upper != "HANGUP")
      return plain.fault = at + "Unknown key \"" + Shown(key.substr(0, 30)) + "\"", plain;
    if (plain.values.count(upper))
      return plain.fault = at + upper + " already given in line " +
                           std::to_string(plain.values[upper].second),
             plain;
    if (!value.empty() && value[0] == '"') {
      if (value.size() < 2 || value.back() != '"')
        return plain.fault = at + "No closing quotation mark in the value of " + upper, plain;
      value = value.substr(1, value.size() - 2);
    }
    if (value.empty()) return plain.fault = at + "No value for " + upper, plain;
    for (unsigned char c : value)
      if (c < 0x20 || c == 0x7F)
        return plain.fault = at + "Control character in the value of " + upper, plain;
    if (upper == "WINDOW" && Upper(value) != "YES" && Upper(value) != "NO")
      return plain.fault = at + "WINDOW must be YES or NO", plain;
    const std::string answer = Upper(value);
    if (upper == "CALLER" && answer != "NONE" && answer != "STDIO" && answer != "DOOR32.SYS")
      return plain.fault = at + "CALLER must be NONE, STDIO or DOOR32.SYS", plain;
    if (upper == "PORT" && answer != "COM1" && answer != "COM2" && answer != "COM3" &&
        answer != "COM4")
      return plain.fault = at + "PORT must be COM1, COM2, COM3 or COM4", plain;
    if (upper == "HANGUP") {
      bool digits = value.find_first_not_of("0123456789") == std::string::npos;
      std::size_t first = value.find_first_not_of('0');
      std::string number = first == std::string::npos ? "0" : value.substr(first);
      if (!digits || number.size() > 4 || std::stoi(number) > 3600)
        return plain.fault = at + "HANGUP must be 0 to 3600 seconds", plain;
    }
    plain.values[upper] = {value, number};
  }
  if (!plain.values.count("DOOR")) plain.fault = "No DOOR in ZDRBOX.CFG";
  return plain;
}

std::string Str(const zdrbox::Value& value) {
  return std::string(reinterpret_cast<const char*>(value.data()), value.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fake::System& system = fake::Reset();
  system.disk.Put("ZDRBOX.CFG", bytes);
  static text::TextReader reader;
  zdrbox::LaunchConfig config;
  zdrbox::Message fault;
  bool good = zdrbox::LoadConfig(reader, config, fault);

  Plain plain = ReadPlainly(bytes);
  Require(good == !plain.fault.has_value());
  if (!good) {
    // A message never passes 240 bytes, so the log line never passes 255.
    Require(fault.size() <= 240);
    Require(std::string(reinterpret_cast<const char*>(fault.data()), fault.size()) ==
            plain.fault->substr(0, 240));
    return 0;
  }
  const std::pair<const char*, const zdrbox::Setting*> settings[] = {
      {"EMULATOR", &config.emulator}, {"DOOR", &config.door},     {"CONF", &config.conf},
      {"LOG", &config.log},           {"WINDOW", &config.window}, {"CALLER", &config.caller},
      {"PORT", &config.port},         {"HANGUP", &config.hangup},
  };
  for (const auto& [key, setting] : settings) {
    auto found = plain.values.find(key);
    Require(setting->given() == (found != plain.values.end()));
    if (!setting->given()) continue;
    Require(Str(setting->value) == found->second.first);
    Require(setting->line == found->second.second);
  }
  Require(config.window_allowed ==
          (plain.values.count("WINDOW") && Upper(plain.values["WINDOW"].first) == "YES"));
  const std::string caller =
      plain.values.count("CALLER") ? Upper(plain.values["CALLER"].first) : "";
  Require(config.source == (caller == "STDIO"        ? zdrbox::CallerSource::kStandard
                            : caller == "DOOR32.SYS" ? zdrbox::CallerSource::kDoor32
                                                     : zdrbox::CallerSource::kNone));
  const std::string port = plain.values.count("PORT") ? plain.values["PORT"].first : "COM1";
  Require(config.com_port == port[3] - '0');
  Require(config.hangup_seconds ==
          (plain.values.count("HANGUP")
               ? static_cast<std::uint32_t>(std::stoul("0" + plain.values["HANGUP"].first))
               : 30u));
  return 0;
}
