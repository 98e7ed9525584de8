#include "zdrbox/dosbox.h"

#include <cstring>

#include "chars/case_map.h"
#include "run/runtime_failure.h"
#include "zdrbox/line_programs.h"

namespace zdrbox {
namespace {

// The drive that holds the line's DOS programs, which a sysop's CONF is
// least likely to use.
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

// The file a setting names, found in any letter case and readable, from
// the root. False, with "<KEY> not found" on its line, when it cannot be
// read.
bool FindReadableFile(const Setting& setting, const char* key, platform::Path& absolute,
                      Message& fault) {
  platform::Path formed = NameOf(setting), found;
  platform::LookUpName(formed.text, found);
  platform::File file;
  if (platform::OpenForReading(found, file) != 0) {
    fault = LineFault(setting.line, key);
    fault.Append(" not found");
    return false;
  }
  run::FailOnError(platform::CloseFile(file), "close", found.text);
  FailOnLookUp(platform::AbsoluteName(found, absolute), setting);
  return true;
}

void WriteLines(const char* const* texts, std::size_t n, text::TextWriter& writer) {
  for (std::size_t i = 0; i < n; ++i) writer.WriteLine(SettingsLine(texts[i]));
}

// The generated file's name in the board directory: zdrbox-<process>-<what>.conf.
void CreateSettingsFile(const char* what, platform::Path& file, platform::Path& absolute,
                        text::TextWriter& writer) {
  chars::ShortString<64> name("zdrbox-");
  name.AppendNumber(static_cast<long long>(platform::ProcessNumber())).Append('-');
  name.Append(what).Append(".conf");
  writer.Create(name.c_str());
  file = writer.path();
  run::FailOnError(platform::AbsoluteName(file, absolute), "look up", name.c_str());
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
  platform::Path absolute;
  if (!FindReadableFile(door, "DOOR", absolute, fault)) return false;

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
  commands.start.Assign("D:\\");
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
    platform::Path formed = NameOf(emulator);
    platform::LookUpName(formed.text, program);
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

bool LineSetsPort(const ConfigLine& line, bool& serial, int com_port) {
  std::size_t begin = 0, end = line.size();
  while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
    --end;
  if (begin == end || line[begin] == '#') return false;
  ConfigLine upper, text;
  text.Assign(line.data() + begin, end - begin);
  chars::UpCaseString(upper, text);
  if (upper[0] == '[') {
    serial = upper.size() >= 8 && std::memcmp(upper.data(), "[SERIAL]", 8) == 0;
    return false;
  }
  if (!serial) return false;
  // serialN, blanks, then "=": DOSBox's way of reading a setting.
  std::size_t at = 0;
  if (upper.size() < 7 || std::memcmp(upper.data(), "SERIAL", 6) != 0 ||
      upper[6] != static_cast<unsigned char>('0' + com_port))
    return false;
  at = 7;
  while (at < upper.size() && (upper[at] == ' ' || upper[at] == '\t')) ++at;
  return at < upper.size() && upper[at] == '=';
}

bool ConfLeavesPort(const platform::Path& conf, const Setting& conf_setting, int com_port,
                    text::TextReader& reader, Message& fault) {
  if (!reader.Open(conf.text)) return true;  // DOSBox reads what it can; FindConf checked
  bool serial = false;
  std::uint32_t number = 0;
  bool sets = false;
  ConfigLine line;
  while (!sets && !reader.AtEnd()) {
    reader.ReadLine(line);
    ++number;
    sets = LineSetsPort(line, serial, com_port);
  }
  reader.Close();
  if (!sets) return true;
  fault.Assign("Error in ").Append(conf_setting.value).Append(" line ").AppendNumber(number);
  fault.Append("  COM").AppendNumber(com_port).Append(" is the caller's: \"");
  fault.Append(line.data(), line.size() < 40 ? line.size() : 40).Append('"');
  return false;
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

bool PlanLine(int com_port, std::uint16_t tcp_port, const platform::Path& directory,
              LineCommands& commands, Message& fault) {
  platform::Path text;
  if (!platform::EmulatorText(directory, text) || !MountCommand(kLineDrive, text, commands.mount)) {
    fault.Assign("DOSBox cannot mount the line's directory");
    return false;
  }
  commands.serial.Assign("serial").AppendNumber(com_port).Append("=modem listenport:0");
  commands.dial.Assign(kLineDriveName).Append(kDialProgram.name).Append(' ');
  commands.dial.AppendNumber(com_port).Append(" 127.0.0.1:").AppendNumber(tcp_port);
  commands.hang_up.Assign(kLineDriveName).Append(kHangUpProgram.name).Append(' ');
  commands.hang_up.AppendNumber(com_port);
  return true;
}

void WriteLinePrograms(const platform::Path& directory) {
  for (const DosProgram* program : {&kDialProgram, &kHangUpProgram}) {
    std::size_t n = Length(directory), m = std::strlen(program->name);
    if (n + 1 + m >= platform::Path::kCapacity) run::RuntimeFailure(206, "create", program->name);
    platform::Path name;
    std::memcpy(name.text, directory.text, n);
    name.text[n] = platform::kDirectorySeparator;
    std::memcpy(name.text + n + 1, program->name, m + 1);
    platform::File file;
    run::FailOnError(platform::CreateForWriting(name, file), "create", name.text);
    run::FailOnError(platform::WriteBytes(file, program->bytes, program->size), "write", name.text);
    run::FailOnError(platform::CloseFile(file), "close", name.text);
  }
}

void WriteSettings(const DosCommands& commands, const LineCommands* line, SettingsFiles& files,
                   text::TextWriter& writer) {
  CreateSettingsFile("drives", files.drives_file, files.drives, writer);
  WriteLines(kSettings, sizeof kSettings / sizeof kSettings[0], writer);
  writer.WriteLine(SettingsLine("[autoexec]"));
  writer.WriteLine(commands.mount_board);
  writer.WriteLine(commands.mount_door);
  writer.Close();

  CreateSettingsFile("start", files.start_file, files.start, writer);
  if (line != nullptr) {
    // Read last: the modem is zdrbox's whatever the files before said.
    writer.WriteLine(SettingsLine("[serial]"));
    writer.WriteLine(line->serial);
  }
  writer.WriteLine(SettingsLine("[autoexec]"));
  if (line != nullptr) {
    // The door starts only once the line is up.
    writer.WriteLine(line->mount);
    writer.WriteLine(line->dial);
    writer.WriteLine(SettingsLine("if errorlevel 1 exit"));
  }
  writer.WriteLine(SettingsLine("c:"));
  writer.WriteLine(commands.start);
  if (line != nullptr) writer.WriteLine(line->hang_up);
  writer.WriteLine(SettingsLine("exit"));
  writer.Close();
}

void RemoveSettings(const SettingsFiles& files) {
  run::FailOnError(platform::RemoveFile(files.drives_file), "delete", files.drives_file.text);
  run::FailOnError(platform::RemoveFile(files.start_file), "delete", files.start_file.text);
}

void BuildArguments(const SettingsFiles& files, const platform::Path* conf,
                    EmulatorArguments& arguments) {
  std::size_t n = 0;
  arguments.list[n++] = "-noconsole";
  arguments.list[n++] = "-conf";
  arguments.list[n++] = files.drives.text;
  if (conf != nullptr) {
    arguments.list[n++] = "-conf";
    arguments.list[n++] = conf->text;
  }
  arguments.list[n++] = "-conf";
  arguments.list[n++] = files.start.text;
  arguments.list[n] = nullptr;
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
