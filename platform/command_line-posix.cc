// The command line on POSIX, where a program gets its arguments already
// split: they are joined again with single blanks, the way a DOS command
// line holds them. (The fake half of the tests shares this.)
#include "platform/platform.h"

namespace platform {

int CommandLine::Next() {
  // started_: past the first argument, so a blank comes before the next.
  while (index_ < argc_) {
    if (offset_ == 0 && started_) {
      started_ = false;
      return ' ';
    }
    const char* argument = argv_[index_];
    if (argument[offset_] != 0) return static_cast<unsigned char>(argument[offset_++]);
    ++index_;
    offset_ = 0;
    started_ = true;
  }
  return -1;
}

}  // namespace platform
