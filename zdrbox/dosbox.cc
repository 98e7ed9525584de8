#include "zdrbox/dosbox.h"

#include <cstring>

#include "chars/case_map.h"
#include "run/runtime_failure.h"
#include "zdrbox/line_programs.h"

namespace zdrbox {
namespace {

// The drive that holds the line's DOS programs, which a sysop's CONF is
// the least likely to use.
constexpr char kLineDrive = 'y';
constexpr const char* kLineDriveName = "Y:\\";

// The settings zdrbox needs, before the sysop's CONF: run as root, DOSBox
// takes the normal priority rather than a higher one, with or without the
// focus of a window; and a DOSBox that fails ends at once instead of
// waiting.
constexpr const char* kSettings[] = {"[sdl]", "priority=normal,normal", "waitonerror=false"};

std::size_t Length(const platform::Path& path) {
  return std::strlen(path.text);
}

void Copy(const char* text, std::size_t n, platform::Path& path) {
  if (n >= platform::Path::kCapacity) n = platform::Path::kCapacity - 1;
  std::memcpy(path.text, text, n);
  path.text[n] = 0;
}

// Appends the bytes with every % doubled, as a batch line keeps a %; false
// when they do not fit.
bool AppendBatchText(SettingsLine& line, const unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t need = bytes[i] == '%' ? 2 : 1;
    if (SettingsLine::kCapacity - line.size() < need) return false;
    line.Append(bytes[i]);
    if (bytes[i] == '%') line.Append('%');
  }
  return true;
}

// mount <drive> "<directory>": a quotation mark or a control character
// cannot be written inside the quotation marks.
bool MountCommand(char drive, const platform::Path& directory, SettingsLine& line) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(directory.text);
  std::size_t n = Length(directory);
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] == '"' || bytes[i] < 0x20 || bytes[i] == 0x7F) return false;
  line.Assign("mount ").Append(drive).Append(" \"");
  if (!AppendBatchText(line, bytes, n) || line.size() == SettingsLine::kCapacity) return false;
  line.Append('"');
  return true;
}

// A setting's value as a NUL-terminated name.
platform::Path NameOf(const Setting& setting) {
  platform::Path name;
  Copy(reinterpret_cast<const char*>(setting.value.data()), setting.value.size(), name);
  return name;
}

void FailOnLookUp(int code, const Setting& setting) {
  if (code == 0) return;
  Value name = setting.value;
  run::RuntimeFailure(code, "look up", name.c_str());
}

// The file a setting names, found in any letter case, and readable.
// False, with "<KEY> not found" on its line, when it cannot be read.
bool FindReadableFile(const Setting& setting, const char* key, platform::Path& found,
                      Message& fault) {
  platform::Path formed = NameOf(setting);
  platform::LookUpName(formed.text, found);
  platform::File file;
  if (platform::OpenForReading(found, file) != 0) {
    fault = LineFault(setting.line, key);
    fault.Append(" not found");
    return false;
  }
  run::FailOnError(platform::CloseFile(file), "close", found.text);
  return true;
}

bool IsTextBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\f';
}

// Whether a line of a DOSBox configuration file starts a section, as
// DOSBox reads it: "[" and a name up to a "]", after blanks.
bool SectionLine(const SettingsLine& line, std::size_t start, bool& autoexec) {
  if (start >= line.size() || line[start] != '[') return false;
  std::size_t close = start + 1;
  while (close < line.size() && line[close] != ']') ++close;
  if (close == line.size()) return false;
  Value name;
  name.Assign(line.data() + start + 1, close - start - 1);
  Value upper;
  chars::UpCaseString(upper, name);
  autoexec = upper == "AUTOEXEC";
  return true;
}

// The sysop's CONF: its settings into `settings` as they are, from its
// first section on (DOSBox ignores the lines before one); the lines of its
// [autoexec] sections, but for DOSBox's comments ("#", "%"), into
// `autoexec`, each after "call", labels as they are. False, with the
// message, at a line too long to be taken whole.
// With a caller's line, its COM port is zdrbox's: a setting of it in the
// [serial] section is refused, with the file, the line and the setting.
bool CopyConf(const platform::Path& conf, const Setting& setting, int com_port,
              text::TextReader& reader, SettingsText& settings, SettingsText& autoexec,
              Message& fault) {
  if (!reader.Open(conf.text)) {
    fault = LineFault(setting.line, "CONF not found");
    return false;
  }
  bool in_section = false, in_autoexec = false, in_serial = false;
  std::uint32_t number = 0;
  while (!reader.AtEnd()) {
    SettingsLine line;
    reader.ReadLine(line);
    ++number;
    // A line that fills the whole string may have lost its end.
    if (line.size() == SettingsLine::kCapacity || line.size() + 5 > SettingsLine::kCapacity) {
      fault.Assign("Error in ").Append(setting.value).Append(" line ").AppendNumber(number);
      fault.Append("  Line too long");
      reader.Close();
      return false;
    }
    if (com_port != 0 && LineSetsPort(line, in_serial, com_port)) {
      fault.Assign("Error in ").Append(setting.value).Append(" line ").AppendNumber(number);
      fault.Append("  COM").AppendNumber(com_port).Append(" is the caller's: \"");
      fault.Append(line.data(), line.size() < 40 ? line.size() : 40).Append('"');
      reader.Close();
      return false;
    }
    std::size_t start = 0;
    while (start < line.size() && IsTextBlank(line[start])) ++start;
    bool autoexec_section = false;
    if (SectionLine(line, start, autoexec_section)) {
      in_section = true;
      in_autoexec = autoexec_section;
      if (!in_autoexec) settings.Line(line);
      continue;
    }
    if (!in_section) continue;
    if (!in_autoexec) {
      settings.Line(line);
      continue;
    }
    if (start == line.size() || line[start] == '#' || line[start] == '%') continue;
    SettingsLine command;
    if (line[start] != ':') command.Assign("call ");
    command.Append(line.data() + start, line.size() - start);
    autoexec.Line(command);
  }
  reader.Close();
  return true;
}

}  // namespace

void SplitName(const platform::Path& absolute, char separator, platform::Path& directory,
               platform::Path& name) {
  const char* last = std::strrchr(absolute.text, separator);
  std::size_t at = last != nullptr ? static_cast<std::size_t>(last - absolute.text) : 0;
  bool root = at == 0 || absolute.text[at - 1] == ':';
  Copy(absolute.text, root ? at + 1 : at, directory);
  Copy(absolute.text + at + 1, Length(absolute) - at - 1, name);
}

bool FindDoor(const Setting& door, DoorPlace& place, Message& fault) {
  platform::Path found, absolute;
  if (!FindReadableFile(door, "DOOR", found, fault)) return false;
  FailOnLookUp(platform::AbsoluteName(found, absolute), door);

  platform::Path name, dos_name;
  SplitName(absolute, platform::kDirectorySeparator, place.directory, name);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(dos_name.text);
  if (!platform::EmulatorText(name, dos_name) || !IsDosName(bytes, Length(dos_name))) {
    fault = LineFault(door.line, "DOOR is not an 8.3 DOS name");
    return false;
  }
  place.name.Clear();
  for (std::size_t i = 0; bytes[i] != 0; ++i)
    place.name.Append(static_cast<unsigned char>(
        bytes[i] >= 'a' && bytes[i] <= 'z' ? bytes[i] - 'a' + 'A' : bytes[i]));

  platform::Path here;
  Copy(".", 1, here);
  run::FailOnError(platform::AbsoluteName(here, place.board), "look up", ".");
  return true;
}

bool PlanCommands(const DoorPlace& place, const DoorTail& tail, DosCommands& commands,
                  Message& fault) {
  platform::Path board, directory;
  if (!platform::EmulatorText(place.board, board) ||
      !MountCommand('c', board, commands.mount_board)) {
    fault.Assign("DOSBox cannot mount the board directory");
    return false;
  }
  if (!platform::EmulatorText(place.directory, directory) ||
      !MountCommand('d', directory, commands.mount_door)) {
    fault.Assign("DOSBox cannot mount the directory of DOOR");
    return false;
  }
  // A batch file started without "call" would end the batch of the start
  // there, and DOSBox would wait at its prompt for ever.
  const std::size_t n = place.name.size();
  bool batch = n > 4 && place.name[n - 4] == '.' && place.name[n - 3] == 'B' &&
               place.name[n - 2] == 'A' && place.name[n - 1] == 'T';
  commands.start.Assign(batch ? "call D:\\" : "D:\\");
  if (!AppendBatchText(commands.start, place.name.data(), place.name.size()) ||
      !AppendBatchText(commands.start, tail.data(), tail.size())) {
    fault.Assign("Command line too long for DOS");
    return false;
  }
  return true;
}

bool FindEmulator(const Setting& emulator, platform::Path& program, bool& search, Message& fault) {
  search = false;
  if (emulator.given()) {
    // From the root: DOSBox is started in the run's own directory.
    platform::Path formed = NameOf(emulator), found;
    platform::LookUpName(formed.text, found);
    FailOnLookUp(platform::AbsoluteName(found, program), emulator);
    return true;
  }
  if (platform::kDefaultEmulator == nullptr) {
    fault.Assign("No EMULATOR in ZDRBOX.CFG");
    return false;
  }
  Copy(platform::kDefaultEmulator, std::strlen(platform::kDefaultEmulator), program);
  search = true;
  return true;
}

bool FindConf(const Setting& conf, platform::Path& name, Message& fault) {
  return FindReadableFile(conf, "CONF", name, fault);
}

bool OpenOutput(const Setting& log, platform::File& file, Message& fault) {
  platform::Path formed = NameOf(log), found;
  platform::LookUpName(formed.text, found);
  if (platform::OpenForAppending(found, file) != 0) {
    fault = LineFault(log.line, "LOG cannot be opened");
    return false;
  }
  return true;
}

void CloseOutput(Setting& log, platform::File& file) {
  run::FailOnError(platform::CloseFile(file), "close", log.value.c_str());
}

bool LineSetsPort(const SettingsLine& line, bool& serial, int com_port) {
  std::size_t begin = 0, end = line.size();
  while (begin < end && IsTextBlank(line[begin])) ++begin;
  while (end > begin && IsTextBlank(line[end - 1])) --end;
  if (begin == end || line[begin] == '#') return false;
  SettingsLine text, upper;
  text.Assign(line.data() + begin, end - begin);
  chars::UpCaseString(upper, text);
  bool autoexec = false;
  if (SectionLine(upper, 0, autoexec)) {
    serial = upper.size() >= 8 && std::memcmp(upper.data(), "[SERIAL]", 8) == 0;
    return false;
  }
  // serialN, blanks, "=": a setting of that port, as DOSBox reads one.
  if (!serial || upper.size() < 7 || std::memcmp(upper.data(), "SERIAL", 6) != 0 ||
      upper[6] != static_cast<unsigned char>('0' + com_port))
    return false;
  std::size_t at = 7;
  while (at < upper.size() && IsTextBlank(upper[at])) ++at;
  return at < upper.size() && upper[at] == '=';
}

bool PlanLine(int com_port, std::uint16_t tcp_port, const platform::Path& directory,
              LineCommands& commands, Message& fault) {
  platform::Path text;
  if (!platform::EmulatorText(directory, text) || !MountCommand(kLineDrive, text, commands.mount)) {
    fault.Assign("DOSBox cannot mount the run's directory ").Append(directory.text);
    return false;
  }
  commands.com_port = com_port;
  commands.serial.Assign("serial").AppendNumber(com_port).Append("=modem listenport:0");
  commands.dial.Assign(kLineDriveName).Append(kDialProgram.name).Append(' ');
  commands.dial.AppendNumber(com_port).Append(" 127.0.0.1:").AppendNumber(tcp_port);
  commands.hang_up.Assign(kLineDriveName).Append(kHangUpProgram.name).Append(' ');
  commands.hang_up.AppendNumber(com_port);
  return true;
}

bool WriteLinePrograms(const platform::Path& directory, Message& fault) {
  for (const DosProgram* program : {&kDialProgram, &kHangUpProgram}) {
    std::size_t n = Length(directory), m = std::strlen(program->name);
    fault.Assign("Cannot write the line's ").Append(program->name).Append(" in ");
    fault.Append(directory.text);
    if (n + 1 + m >= platform::Path::kCapacity) {
      fault.Append(" (name too long)");
      return false;
    }
    platform::Path name;
    std::memcpy(name.text, directory.text, n);
    name.text[n] = platform::kDirectorySeparator;
    std::memcpy(name.text + n + 1, program->name, m + 1);
    platform::File out;
    int code = platform::CreateForWriting(name, out);
    if (code == 0) {
      code = platform::WriteBytes(out, program->bytes, program->size);
      int closed = platform::CloseFile(out);
      if (code == 0) code = closed;
    }
    if (code != 0) {
      fault.Append(" (").Append(platform::DescribeFailure(code).text).Append(')');
      return false;
    }
  }
  fault.Clear();
  return true;
}

void SettingsText::Line(const char* text) {
  Line(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

void SettingsText::Line(const unsigned char* line, std::size_t n) {
  if (kCapacity - size < n + 2) {
    full = true;
    return;
  }
  std::memcpy(bytes + size, line, n);
  size += n;
  bytes[size++] = '\r';
  bytes[size++] = '\n';
}

bool WriteSettings(const DosCommands& commands, const platform::Path* conf,
                   const Setting& conf_setting, const LineCommands& line,
                   const platform::Path& directory, text::TextReader& reader, SettingsFile& file,
                   Message& fault) {
  SettingsText& text = file.text;
  text.size = 0;
  text.full = false;
  for (const char* line : kSettings) text.Line(line);
  // The sysop's [autoexec] lines wait apart until its settings are all in.
  SettingsText& autoexec = file.autoexec;
  autoexec.size = 0;
  autoexec.full = false;
  if (conf != nullptr &&
      !CopyConf(*conf, conf_setting, line.com_port, reader, text, autoexec, fault))
    return false;
  if (line.com_port != 0) {
    text.Line("[serial]");
    text.Line(line.serial);
  }
  text.Line("[autoexec]");
  text.Line(commands.mount_board);
  text.Line(commands.mount_door);
  if (!autoexec.full && SettingsText::kCapacity - text.size >= autoexec.size) {
    std::memcpy(text.bytes + text.size, autoexec.bytes, autoexec.size);
    text.size += autoexec.size;
  } else {
    text.full = true;
  }
  // The door starts only once the line is up.
  if (line.com_port != 0) {
    text.Line(line.mount);
    text.Line(line.dial);
    text.Line("if errorlevel 1 exit");
  }
  // Whatever drive and directory the sysop's lines left, the door starts
  // in C:\, where its data files are.
  text.Line("c:");
  text.Line("cd \\");
  text.Line(commands.start);
  if (line.com_port != 0) text.Line(line.hang_up);
  text.Line("exit");
  if (text.full) {
    fault.Assign("Error in ZDRBOX.CFG line ").AppendNumber(conf_setting.line);
    fault.Append("  CONF too large: more than 64 KiB");
    return false;
  }

  std::size_t n = std::strlen(directory.text);
  constexpr char kName[] = "dosbox.conf";
  if (n + 1 + sizeof kName > platform::Path::kCapacity) {
    fault.Assign("Cannot write DOSBox's settings in ").Append(directory.text);
    fault.Append(" (name too long)");
    return false;
  }
  std::memcpy(file.name.text, directory.text, n);
  file.name.text[n] = platform::kDirectorySeparator;
  std::memcpy(file.name.text + n + 1, kName, sizeof kName);
  platform::File out;
  int code = platform::CreateForWriting(file.name, out);
  if (code == 0) {
    code = platform::WriteBytes(out, text.bytes, text.size);
    int closed = platform::CloseFile(out);
    if (code == 0) code = closed;
  }
  if (code != 0) {
    fault.Assign("Cannot write DOSBox's settings ").Append(file.name.text);
    fault.Append(" (").Append(platform::DescribeFailure(code).text).Append(')');
    return false;
  }
  return true;
}

void BuildArguments(const SettingsFile& file, EmulatorArguments& arguments) {
  std::size_t n = 0;
  arguments.list[n++] = "-noconsole";
  arguments.list[n++] = "-conf";
  arguments.list[n++] = file.name.text;
  arguments.list[n] = nullptr;
}

Message RunDirectoryFault(int code) {
  Message message("Cannot make a directory for DOSBox's settings (");
  message.Append(platform::DescribeFailure(code).text).Append(')');
  return message;
}

Message UnableToExecute(const Setting& emulator) {
  Message message("Unable to execute ");
  if (emulator.given())
    message.Append(emulator.value);
  else
    message.Append(platform::kDefaultEmulator);
  return message;
}

}  // namespace zdrbox
