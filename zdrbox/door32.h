// DOOR32.SYS, the drop file in which a BBS hands a door its caller's
// socket: line 1 the kind of line (0 local, 1 serial, 2 telnet), line 2
// the socket's handle, then the BBS's name, the caller's and so on, which
// zdrbox leaves to the door.
#pragma once

#include <cstdint>

#include "text/text_file.h"
#include "zdrbox/config.h"

namespace zdrbox {

struct Door32 {
  bool local = false;        // line 1 is 0: no caller on a line
  std::uint64_t socket = 0;  // line 2, for a telnet line
};

// Takes the first two lines. False, with the message naming the line and
// its value, when the kind is neither 0 nor 2 or the handle is no number.
bool ReadDoor32Lines(const ConfigLine& kind, const ConfigLine& handle, bool has_handle,
                     Door32& door32, Message& fault);

// Reads DOOR32.SYS in the current directory, found in any letter case.
// False, with the message, when it cannot be read or is faulty.
bool LoadDoor32(text::TextReader& reader, Door32& door32, Message& fault);

// "Error in DOOR32.SYS line N  " and the detail.
Message Door32Fault(std::uint32_t number, const char* detail);

}  // namespace zdrbox
