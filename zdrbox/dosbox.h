// What zdrbox hands DOSBox.
//
// DOSBox 0.74 takes its settings only from configuration files (-conf; its
// -set is ignored), reads several in turn, the later winning, and runs the
// [autoexec] sections of all of them one after the other. zdrbox writes two
// small ones in the board directory for each run and removes them when
// DOSBox has ended:
//   zdrbox-<process>-drives.conf, read first: the settings zdrbox needs
//     (so that the sysop's CONF, read next, can change them) and the two
//     drives, C: the board directory and D: the door's;
//   zdrbox-<process>-start.conf, read last: C: as the current drive, the
//     door with its command line, and "exit", so that DOSBox ends with the
//     door and never waits at its prompt.
// The commands are lines of a batch file there, taken as they are written:
// no command line of the system comes between (DOSBox for Windows turns
// every ' of a -c command into a "), a directory with blanks needs nothing
// but the quotation marks around it, and a % is written %%. The sysop's
// own [autoexec] lines run after the mounts and before the door.
#pragma once

#include "chars/short_string.h"
#include "platform/platform.h"
#include "text/text_file.h"
#include "zdrbox/config.h"
#include "zdrbox/dos_words.h"

namespace zdrbox {

using SettingsLine = chars::ShortString<255>;

// Where the door runs: the board directory and the door's directory as
// DOSBox is to read them, and the door's 8.3 name.
struct DoorPlace {
  platform::Path board;
  platform::Path directory;
  chars::ShortString<12> name;
};

// An absolute name's directory and its last component; the directory of a
// name at the root is the root itself ("/", "C:\\").
void SplitName(const platform::Path& absolute, char separator, platform::Path& directory,
               platform::Path& name);

// Finds the door's program file (in any letter case) and the board
// directory. False, with the message, when it is not there or is no 8.3
// DOS name.
bool FindDoor(const Setting& door, DoorPlace& place, Message& fault);

// The commands of the run: the two mounts and the door's start. False, with
// the message, when a directory cannot be written in a mount command (a
// quotation mark or a control character in it, too long, or a character
// DOSBox's code page lacks), or the door's line is too long.
struct DosCommands {
  SettingsLine mount_board;  // mount c "<board>"
  SettingsLine mount_door;   // mount d "<door's directory>"
  SettingsLine start;        // D:\NAME.EXT and the tail
};
bool PlanCommands(const DoorPlace& place, const DoorTail& tail, DosCommands& commands,
                  Message& fault);

// The emulator's program file: EMULATOR, or the system's default. False,
// with the message, when there is neither.
bool FindEmulator(const Setting& emulator, platform::Path& program, bool& search, Message& fault);

// The sysop's CONF, found in any letter case, as DOSBox is to be given it.
// False, with the message, when it cannot be read.
bool FindConf(const Setting& conf, platform::Path& name, Message& fault);

// Whether the sysop's CONF leaves the caller's COM port (1 to 4) to zdrbox:
// false, with the message naming CONF, the line and its setting, when its
// [serial] section sets that port.
bool ConfLeavesPort(const platform::Path& conf, const Setting& conf_setting, int com_port,
                    text::TextReader& reader, Message& fault);
// The same for one line of a configuration, in the section `serial` says.
bool LineSetsPort(const ConfigLine& line, bool& serial, int com_port);

// Opens LOG for appending. False, with the message, when it cannot be.
bool OpenOutput(const Setting& log, platform::File& file, Message& fault);
void CloseOutput(Setting& log, platform::File& file);

// The two generated files: as created in the board directory, and as
// DOSBox is given them.
struct SettingsFiles {
  platform::Path drives_file, start_file;
  platform::Path drives, start;
};
// The caller's line as DOSBox gets it: the modem on the door's COM port,
// the directory that holds the line's DOS programs mounted as a drive of
// its own, the dial step before the door and the hang-up step after it.
struct LineCommands {
  SettingsLine serial;   // serialN=modem listenport:0
  SettingsLine mount;    // mount y "<directory>"
  SettingsLine dial;     // Y:\ZDRDIAL.COM N 127.0.0.1:PORT
  SettingsLine hang_up;  // Y:\ZDRHANG.COM N
};
// False, with the message, when the directory cannot be written in a mount
// command.
bool PlanLine(int com_port, std::uint16_t tcp_port, const platform::Path& directory,
              LineCommands& commands, Message& fault);
// Writes the line's DOS programs into the directory.
void WriteLinePrograms(const platform::Path& directory);

// Writes the two files; `line` null: no caller's line.
void WriteSettings(const DosCommands& commands, const LineCommands* line, SettingsFiles& files,
                   text::TextWriter& writer);
void RemoveSettings(const SettingsFiles& files);

// DOSBox's arguments: -noconsole and the configuration files in their
// order, ending with a null pointer.
struct EmulatorArguments {
  const char* list[8];
};
void BuildArguments(const SettingsFiles& files, const platform::Path* conf,
                    EmulatorArguments& arguments);

// "Unable to execute" and the emulator as the configuration names it.
Message UnableToExecute(const Setting& emulator);

}  // namespace zdrbox
