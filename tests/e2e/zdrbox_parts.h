// What the tests of zdrbox with a real DOSBox share, on Linux and under
// Wine: the DOS test door of tests/dos, the layouts of a board directory
// and the door's, and what the door and ZDRPICK show of a run.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {

inline constexpr char kBanner[] =
    "ZANDREL(tm)/Door Random Data File Selection Program v1.5\n"
    "Portable edition for POSIX and Windows systems.\n"
    "Free software for the system operators who still run the door.\n";

// Starts of DOSBox take most of a second, and more on a loaded machine.
inline constexpr std::chrono::milliseconds kDosboxTimeout{30000};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline File TestDoor() {
  return File(ReadBytes(ZDR_E2E_TEST_DOOR));
}

// A board directory and the real door's directory beside it, in the
// sandbox: the board holds zdrbox as ZDR.EXE, zdrbox.cfg, the list and the
// data file; the door's directory holds the test door.
struct Layout {
  std::string board;  // "bbs/node 1"
  std::string door;   // "doors/test door"
};
inline const Layout kPlain = {"board", "doors/test"};
inline const Layout kBlanks = {"bbs/node 1", "doors/test door"};

inline std::string DoorOut(const std::string& tail, bool opened = true) {
  return "TAIL=[" + tail + "\r]\r\nDIR=C:\\\r\nOPEN=" + (opened ? "YES" : "NO") + "\r\n";
}

inline std::string Executing(const std::string& command_line, unsigned total = 1) {
  return std::string(kBanner) + "\nReading ZDRPICK.LST\n\nSelecting from a list of 1 files " +
         "with a total weight of " + std::to_string(total) + "\n\nExecuting ZDR.EXE for " +
         command_line + "...\n";
}

// Each run's temporary directory, where zdrbox makes the run's own: a
// directory of the sandbox, so that what a run leaves there can be seen.
inline constexpr char kTmp[] = "tmp";

inline Options InSandbox(const Sandbox& box, Options options) {
  options.env.emplace("TMPDIR", box.PathOf(kTmp));
  options.files.insert_or_assign(kTmp, Directory(01777));
  return options;
}

// What a run left of its own: anything in the temporary directory, and
// files of zdrbox's in the board directory.
inline std::vector<std::string> Leftovers(const Result& r, const std::string& board) {
  std::vector<std::string> left;
  const std::string tmp = std::string(kTmp) + "/";
  for (const auto& [name, bytes] : r.files)
    if (name.rfind(tmp, 0) == 0 || name.rfind(board + "/zdrbox-", 0) == 0) left.push_back(name);
  for (const std::string& name : r.directories)
    if (name.rfind(tmp, 0) == 0) left.push_back(name);
  return left;
}

inline bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  struct stat st;
  while (stat(path.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace e2e
