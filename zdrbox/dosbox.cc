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

// The generated file's name in the run's directory.
constexpr char kSettingsName[] = "dosbox.conf";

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

// DOSBox 0.74 keeps a drive's description, "local directory " and the
// directory with its closing separator, in 256 bytes; a longer one
// overflows them, and DOSBox aborts.
constexpr std::size_t kMountLimit = 239;

// mount <drive> "<directory>": a quotation mark or a control character
// cannot be written inside the quotation marks. Null, or why not.
const char* MountCommand(char drive, const platform::Path& directory, SettingsLine& line) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(directory.text);
  std::size_t n = Length(directory);
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] == '"' || bytes[i] < 0x20 || bytes[i] == 0x7F) return "a quote or control byte";
  bool closed = n > 0 && (bytes[n - 1] == '/' || bytes[n - 1] == '\\');
  if (n + (closed ? 0 : 1) > kMountLimit) return "longer than 238 bytes";
  line.Assign("mount ").Append(drive).Append(" \"");
  if (!AppendBatchText(line, bytes, n) || line.size() == SettingsLine::kCapacity)
    return "longer than 238 bytes";
  line.Append('"');
  return nullptr;
}

// The directory, the separator and the name; false when that is too long.
bool NameIn(const platform::Path& directory, const char* name, platform::Path& joined) {
  std::size_t n = Length(directory), m = std::strlen(name);
  if (n + 1 + m >= platform::Path::kCapacity) return false;
  std::memcpy(joined.text, directory.text, n);
  joined.text[n] = platform::kDirectorySeparator;
  std::memcpy(joined.text + n + 1, name, m + 1);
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

// The name from the root, for a message.
platform::Path AbsoluteOf(const platform::Path& found, const Setting& setting) {
  platform::Path absolute;
  FailOnLookUp(platform::AbsoluteName(found, absolute), setting);
  return absolute;
}

// "<KEY> not found: <name>" or "<KEY> cannot be read: <name> (<why>)" on
// the setting's line.
Message UnreadableFault(const Setting& setting, const char* key, const platform::Path& found,
                        int code) {
  Message fault = LineFault(setting.line, key);
  fault.Append(platform::IsMissing(code) ? " not found: " : " cannot be read: ");
  AppendShown(fault, AbsoluteOf(found, setting).text);
  if (!platform::IsMissing(code))
    fault.Append(" (").Append(platform::DescribeFailure(code).text).Append(')');
  return fault;
}

// The file a setting names, found in any letter case, and readable: a
// regular file, never a FIFO or a device that would hold the run up.
// False, with the message, when it cannot be read.
bool FindReadableFile(const Setting& setting, const char* key, platform::Path& found,
                      Message& fault) {
  platform::Path formed = NameOf(setting);
  platform::LookUpName(formed.text, found);
  platform::File file;
  if (int code = platform::OpenRegularForReading(found, file); code != 0) {
    fault = UnreadableFault(setting, key, found, code);
    return false;
  }
  run::FailOnError(platform::CloseFile(file), "close", found.text);
  return true;
}

// The names DOS keeps for its devices: a program of that base name, with
// any extension, is the device, not a file.
constexpr const char* kDeviceNames[] = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

bool IsDeviceName(const chars::ShortString<12>& name) {
  std::size_t base = 0;
  while (base < name.size() && name[base] != '.') ++base;
  for (const char* device : kDeviceNames)
    if (std::strlen(device) == base && std::memcmp(name.data(), device, base) == 0) return true;
  return false;
}

// What DOSBox can start: a .COM or .EXE program, or a batch file.
bool IsProgramName(const chars::ShortString<12>& name) {
  const std::size_t n = name.size();
  if (n < 4 || name[n - 4] != '.') return false;
  const unsigned char* extension = name.data() + n - 3;
  for (const char* known : {"COM", "EXE", "BAT"})
    if (std::memcmp(extension, known, 3) == 0) return true;
  return false;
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
// message, at a line too long to be taken whole. The reader looks the name
// up as CONF gives it: on Windows a name looked up already (`conf`) is no
// longer the code-page 437 text the look-up takes. With a caller's line
// (`com_port` not 0) its COM port is zdrbox's: a setting of it in the
// [serial] section is refused, with the file, the line and the setting.
bool CopyConf(const platform::Path& conf, const Setting& setting, int com_port,
              text::TextReader& reader, SettingsText& settings, SettingsText& autoexec,
              Message& fault) {
  platform::Path formed = NameOf(setting);
  if (int code =
          reader.OpenFile(formed.text, text::ByteOrderMark::kSkipped, text::FileKind::kRegular);
      code != 0) {
    fault = UnreadableFault(setting, "CONF", conf, code);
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
  platform::Path& found = place.file;
  if (!FindReadableFile(door, "DOOR", found, fault)) return false;
  platform::Path absolute = AbsoluteOf(found, door);

  // The board's ZDR.EXE is zdrbox: DOSBox would start it as a DOS program.
  platform::Path board_door;
  platform::LookUpName("ZDR.EXE", board_door);
  if (platform::IsThisProgram(found) || platform::IsSameFile(found, board_door)) {
    fault = LineFault(door.line, "DOOR is zdrbox itself, not the real door: ");
    AppendShown(fault, absolute.text);
    return false;
  }

  platform::Path name, dos_name;
  SplitName(absolute, platform::kDirectorySeparator, place.directory, name);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(dos_name.text);
  if (!platform::EmulatorText(name, dos_name) || !IsDosName(bytes, Length(dos_name))) {
    fault = LineFault(door.line, "DOOR is not an 8.3 DOS name: ");
    AppendShown(fault, name.text);
    return false;
  }
  place.name.Clear();
  for (std::size_t i = 0; bytes[i] != 0; ++i)
    place.name.Append(static_cast<unsigned char>(
        bytes[i] >= 'a' && bytes[i] <= 'z' ? bytes[i] - 'a' + 'A' : bytes[i]));
  if (IsDeviceName(place.name)) {
    fault = LineFault(door.line, "DOOR is a DOS device name: ");
    fault.Append(place.name);
    return false;
  }
  if (!IsProgramName(place.name)) {
    fault = LineFault(door.line, "DOOR is no .COM, .EXE or .BAT program: ");
    fault.Append(place.name);
    return false;
  }

  platform::Path here;
  Copy(".", 1, here);
  run::FailOnError(platform::AbsoluteName(here, place.board), "look up", ".");
  return true;
}

bool PlanCommands(const DoorPlace& place, const DoorTail& tail, DosCommands& commands,
                  Message& fault) {
  struct Mount {
    const platform::Path& directory;
    char drive;
    SettingsLine& line;
    const char* what;
  };
  const Mount mounts[] = {{place.board, 'c', commands.mount_board, "the board directory"},
                          {place.directory, 'd', commands.mount_door, "the directory of DOOR"}};
  for (const Mount& mount : mounts) {
    platform::Path text;
    const char* why = platform::EmulatorText(mount.directory, text)
                          ? MountCommand(mount.drive, text, mount.line)
                          : "a character the ANSI code page lacks";
    if (why == nullptr) continue;
    fault.Assign("DOSBox cannot mount ").Append(mount.what).Append(" (").Append(why);
    fault.Append("): ");
    AppendShown(fault, mount.directory.text);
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
  platform::Path named;
  if (emulator.given()) {
    // From the root: DOSBox is started in the run's own directory.
    platform::Path formed = NameOf(emulator), found;
    platform::LookUpName(formed.text, found);
    named = AbsoluteOf(found, emulator);
    if (platform::StartsThroughTheShell(named)) {
      fault = LineFault(emulator.line, "EMULATOR is a batch file: name DOSBox's .EXE");
      return false;
    }
  } else if (platform::kDefaultEmulator != nullptr) {
    Copy(platform::kDefaultEmulator, std::strlen(platform::kDefaultEmulator), named);
    search = true;
  } else {
    fault.Assign("No EMULATOR in ZDRBOX.CFG");
    return false;
  }
  if (int code = platform::FindProgram(named.text, search, program); code != 0) {
    fault = UnableToExecute(emulator);
    if (search && platform::IsMissing(code)) {
      fault.Append(": not found on PATH; install DOSBox or set EMULATOR");
    } else {
      fault.Append(": ");
      AppendShown(fault, named.text);
      fault.Append(" (").Append(platform::DescribeFailure(code).text).Append(')');
    }
    return false;
  }
  program = named;  // as named, for the system's own search and its messages
  return true;
}

bool CheckWindow(const LaunchConfig& config, Message& fault) {
  if (!config.window_allowed || platform::HasDisplay()) return true;
  fault = LineFault(config.window.line,
                    "WINDOW=YES, but no display answers (DISPLAY, WAYLAND_DISPLAY)");
  return false;
}

bool FindConf(const Setting& conf, platform::Path& name, Message& fault) {
  return FindReadableFile(conf, "CONF", name, fault);
}

bool OpenOutput(const Setting& log, platform::File& file, Message& fault) {
  platform::Path formed = NameOf(log), found;
  platform::LookUpName(formed.text, found);
  // Replaced at each run: it holds the last run's output, and never grows
  // for ever.
  if (int code = platform::CreateForWriting(found, file); code != 0) {
    fault = LineFault(log.line, "LOG cannot be opened: ");
    AppendShown(fault, AbsoluteOf(found, log).text);
    fault.Append(" (").Append(platform::DescribeFailure(code).text).Append(')');
    return false;
  }
  return true;
}

bool ReadConf(const platform::Path& conf, const Setting& setting, int com_port,
              text::TextReader& reader, SettingsFile& file, Message& fault) {
  file.text.size = file.autoexec.size = 0;
  file.text.full = file.autoexec.full = false;
  return CopyConf(conf, setting, com_port, reader, file.text, file.autoexec, fault);
}

bool CheckLog(const Setting& log, const platform::Path& door, const platform::Path* conf,
              text::TextReader& reader, Message& fault) {
  platform::Path formed = NameOf(log), found;
  platform::LookUpName(formed.text, found);
  const platform::Path absolute = AbsoluteOf(found, log);
  auto same = [&](const platform::Path& other) {
    if (platform::IsSameFile(found, other)) return true;
    platform::Path other_absolute;
    run::FailOnError(platform::AbsoluteName(other, other_absolute), "look up", other.text);
    return std::strcmp(other_absolute.text, absolute.text) == 0;  // one not made yet
  };
  auto refuse = [&](const char* what) {
    fault = LineFault(log.line, "LOG would overwrite ");
    fault.Append(what).Append(": ");
    AppendShown(fault, absolute.text);
    return false;
  };
  platform::Path settings, errors;
  platform::LookUpName("zdrbox.cfg", settings);
  platform::LookUpName("zdr.err", errors);
  if (same(settings)) return refuse("ZDRBOX.CFG");
  if (same(errors)) return refuse("ZDR.ERR");
  if (same(door)) return refuse("DOOR");
  if (conf != nullptr && same(*conf)) return refuse("CONF");
  // The door's data files, as zdrpick.lst names them from C:, the board.
  if (!text::OpenPickList(reader)) return true;
  std::uint16_t number = 0;
  text::LineVerdict verdict;
  while (text::NextListLine(reader, number, 0, verdict)) {
    if (verdict.kind != text::LineKind::kEntry && verdict.kind != text::LineKind::kZeroWeight)
      continue;
    const text::EntryName& name = verdict.name;
    std::size_t at = name.size() >= 2 && name[1] == ':' ? 2 : 0;
    if (at == 2 && name[0] != 'C') continue;  // on another drive
    while (at < name.size() && name[at] == '\\') ++at;
    platform::Path dos, data;
    std::size_t n = 0;
    for (; at < name.size(); ++at)
      dos.text[n++] =
          name[at] == '\\' ? platform::kDirectorySeparator : static_cast<char>(name[at]);
    dos.text[n] = 0;
    platform::LookUpName(dos.text, data);
    if (same(data)) {
      reader.Close();
      chars::ShortString<100> what;
      what.Assign(name).Append(" of ZDRPICK.LST");
      return refuse(what.c_str());
    }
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
  const char* why = platform::EmulatorText(directory, text)
                        ? MountCommand(kLineDrive, text, commands.mount)
                        : "a character the system's ANSI code page lacks";
  if (why != nullptr) {
    fault.Assign("DOSBox cannot mount the run's directory (").Append(why).Append("): ");
    AppendShown(fault, directory.text);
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
  if (text.full || autoexec.full) {
    fault.Assign("Error in ZDRBOX.CFG line ").AppendNumber(conf_setting.line);
    fault.Append("  CONF too large: more than 64 KiB");
    return false;
  }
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

  if (!NameIn(directory, kSettingsName, file.name)) {
    fault.Assign("Cannot write DOSBox's settings in ").Append(directory.text);
    fault.Append(" (name too long)");
    return false;
  }
  platform::File out;
  int code = platform::CreateForWriting(file.name, out);
  if (code == 0) {
    code = platform::WriteBytes(out, text.bytes, text.size);
    int closed = platform::CloseFile(out);
    if (code == 0) code = closed;
  }
  if (code != 0) {
    fault.Assign("Cannot write ").Append(file.name.text);
    fault.Append(" (").Append(platform::DescribeFailure(code).text).Append(')');
    return false;
  }
  return true;
}

void BuildArguments(EmulatorArguments& arguments) {
  std::size_t n = 0;
  arguments.list[n++] = "-noconsole";
  arguments.list[n++] = "-conf";
  arguments.list[n++] = kSettingsName;
  arguments.list[n] = nullptr;
}

void KeepEmulatorMessages(const platform::Path& directory, Setting& log, platform::File& output) {
  for (const char* name : {"stdout.txt", "stderr.txt"}) {
    platform::Path path;
    if (!NameIn(directory, name, path)) continue;  // then DOSBox could not have made it
    platform::File file;
    int code = platform::OpenForReading(path, file);
    if (platform::IsMissing(code)) continue;
    run::FailOnError(code, "open", path.text);
    unsigned char bytes[4096];
    for (std::size_t got = 1; got > 0;) {
      run::FailOnError(platform::ReadBytes(file, bytes, sizeof bytes, &got), "read", path.text);
      if (got > 0)
        run::FailOnError(platform::WriteBytes(output, bytes, got), "write", log.value.c_str());
    }
    run::FailOnError(platform::CloseFile(file), "close", path.text);
  }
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
