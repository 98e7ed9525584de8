// What zdrbox hands DOSBox.
//
// DOSBox 0.74 takes its settings only from configuration files (-conf; its
// -set is ignored), and runs the [autoexec] lines of a file as one batch
// file. zdrbox writes one such file for each run, in the run's own
// directory (platform::MakeRunDirectory), which DOSBox also runs in:
//   [sdl]: the settings zdrbox needs, then the sysop's CONF without its
//     [autoexec] lines, so that the sysop's settings win;
//   [autoexec]: the two drives, C: the board directory and D: the door's;
//     the sysop's [autoexec] lines, each after "call", which keeps the
//     rest of the batch running when a line starts a batch file of its own
//     (a FOSSIL driver's, say), as DOS does without it; C:\ as the current
//     drive and directory whatever those lines changed; the door with its
//     command line (a batch file through "call" too); and "exit", so that
//     DOSBox ends with the door and never waits at its prompt.
// With a caller's line, the modem on the door's COM port follows the
// sysop's settings, and the run's directory, which holds the line's DOS
// programs, is drive Y:: ZDRDIAL.COM brings the modem onto the line before
// the door starts (or DOSBox ends there), ZDRHANG.COM hangs up after it.
// The commands are lines of a batch file there, taken as they are written:
// no command line of the system comes between (DOSBox for Windows turns
// every ' of a -c command into a "), a directory with blanks needs nothing
// but the quotation marks around it, and a % is written %%.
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
  platform::Path file;  // as found
  platform::Path board;
  platform::Path directory;
  chars::ShortString<12> name;
};

// An absolute name's directory and its last component; the directory of a
// name at the root is the root itself ("/", "C:\\").
void SplitName(const platform::Path& absolute, char separator, platform::Path& directory,
               platform::Path& name);

// Finds the door's program file (in any letter case) and the board
// directory. False, with the message, when it cannot be read or DOSBox
// could not start it: no 8.3 DOS name, a DOS device's name (CON, NUL, AUX,
// PRN, COM1-4, LPT1-3, CLOCK$, with any extension), no .COM, .EXE or .BAT,
// or zdrbox itself (the board's ZDR.EXE), however it is named.
bool FindDoor(const Setting& door, DoorPlace& place, Message& fault);

// The commands of the run: the two mounts and the door's start. False, with
// the message, when a directory cannot be written in a mount command (a
// quotation mark or a control character in it, too long, or a character
// DOSBox's code page lacks), or the door's line is too long.
struct DosCommands {
  SettingsLine mount_board;  // mount c "<board>"
  SettingsLine mount_door;   // mount d "<door's directory>"
  SettingsLine start;        // D:\NAME.EXT and the tail; "call" first for a .BAT
};
bool PlanCommands(const DoorPlace& place, const DoorTail& tail, DosCommands& commands,
                  Message& fault);

// The emulator's program file: EMULATOR, or the system's default. False,
// with the message and what to do, when there is neither, or it is not
// there or may not be run.
bool FindEmulator(const Setting& emulator, platform::Path& program, bool& search, Message& fault);

// The sysop's CONF, found in any letter case, as zdrbox is to read it.
// False, with the message, when it cannot be read.
bool FindConf(const Setting& conf, platform::Path& name, Message& fault);

// Whether WINDOW=YES can open a window here; false, with the message, when
// no display is named.
bool CheckWindow(const LaunchConfig& config, Message& fault);

// Whether LOG names no file of the run: zdrbox.cfg, zdr.err, the door,
// CONF, or a data file that zdrpick.lst names (read with `reader`). False,
// with the message, when it does: DOSBox's lines would replace it.
bool CheckLog(const Setting& log, const platform::Path& door, const platform::Path* conf,
              text::TextReader& reader, Message& fault);

// Opens LOG, replacing what it held. False, with the message, when it
// cannot be.
bool OpenOutput(const Setting& log, platform::File& file, Message& fault);
void CloseOutput(Setting& log, platform::File& file);

// The text of the generated configuration file, CR LF lines.
struct SettingsText {
  static constexpr std::size_t kCapacity = 64 * 1024;
  std::size_t size = 0;
  bool full = false;  // a line did not fit
  unsigned char bytes[kCapacity];
  template <std::size_t N>
  void Line(const chars::ShortString<N>& line) {
    Line(line.data(), line.size());
  }
  void Line(const char* text);
  void Line(const unsigned char* line, std::size_t n);
};

// The caller's line as DOSBox gets it: the modem on the door's COM port,
// the run's directory (which holds the line's DOS programs) as a drive, the
// dial step before the door and the hang-up step after it.
struct LineCommands {
  int com_port = 0;      // 1 to 4; 0: no caller's line
  SettingsLine serial;   // serialN=modem listenport:0
  SettingsLine mount;    // mount y "<the run's directory>"
  SettingsLine dial;     // Y:\ZDRDIAL.COM N 127.0.0.1:PORT
  SettingsLine hang_up;  // Y:\ZDRHANG.COM N
};
// False, with the message, when the directory cannot be written in a
// mount command.
bool PlanLine(int com_port, std::uint16_t tcp_port, const platform::Path& directory,
              LineCommands& commands, Message& fault);
// Writes the line's DOS programs into the run's directory. False, with the
// message, when they cannot be written.
bool WriteLinePrograms(const platform::Path& directory, Message& fault);

// Whether a line of a DOSBox configuration file sets the COM port (1 to 4)
// in the [serial] section; `serial` follows the sections from line to line.
bool LineSetsPort(const SettingsLine& line, bool& serial, int com_port);

// The generated file: its name in the run's directory, the sysop's CONF
// (null: none) read with `reader` and given as CONF names it, the caller's
// line, and the text. False, with the message, when CONF has a line zdrbox
// cannot take, sets the caller's port, or the file cannot be written.
struct SettingsFile {
  platform::Path name;
  SettingsText text;
  SettingsText autoexec;  // the sysop's [autoexec] lines, while CONF is read
};
bool WriteSettings(const DosCommands& commands, const platform::Path* conf,
                   const Setting& conf_setting, const LineCommands& line,
                   const platform::Path& directory, text::TextReader& reader, SettingsFile& file,
                   Message& fault);

// Reads the sysop's CONF as WriteSettings does, into `file`, writing
// nothing: for a check. False, with the message, at a line zdrbox cannot
// take, or one that sets the caller's COM port (`com_port`, 0: none).
bool ReadConf(const platform::Path& conf, const Setting& setting, int com_port,
              text::TextReader& reader, SettingsFile& file, Message& fault);

// DOSBox's arguments: -noconsole and the configuration file, ending with a
// null pointer. The file is named as it is in the run's directory, where
// DOSBox runs: DOSBox for Windows reads its command line in the system's
// ANSI code page, which may lack a character of the temporary directory's
// name (a user's name in it, say), while "dosbox.conf" is ASCII.
struct EmulatorArguments {
  const char* list[4];
};
void BuildArguments(EmulatorArguments& arguments);

// DOSBox for Windows, started with -noconsole, writes its messages into
// stdout.txt and stderr.txt in its current directory, the run's own,
// instead of to the output it was handed: they are added to LOG after what
// DOSBox wrote there itself, before the directory goes, and with it the
// two files. (DOSBox on POSIX writes no such files.)
void KeepEmulatorMessages(const platform::Path& directory, Setting& log, platform::File& output);

// "Cannot make" the run's directory, and why.
Message RunDirectoryFault(int code);

// "Unable to execute" and the emulator as the configuration names it.
Message UnableToExecute(const Setting& emulator);

}  // namespace zdrbox
