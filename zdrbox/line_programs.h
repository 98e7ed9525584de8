// The DOS programs zdrbox hands DOSBox for the caller line, as bytes: the
// dial step before the door and the hang-up step after it. Their sources
// are zdrbox/dos/*.asm; line_programs.cc is generated from them.
#pragma once

#include <cstddef>

namespace zdrbox {

struct DosProgram {
  const char* name;  // its 8.3 file name
  const unsigned char* bytes;
  std::size_t size;
};

// ZDRDIAL.COM <port 1..4> <address>: DTR up, the modem quiet, the address
// dialled; status 0 with carrier up.
extern const DosProgram kDialProgram;
// ZDRHANG.COM <port 1..4>: the door's last bytes sent, then DTR down.
extern const DosProgram kHangUpProgram;

}  // namespace zdrbox
