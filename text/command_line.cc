#include "text/command_line.h"

namespace text {

void SplitWords(const unsigned char* line, std::size_t n, char* storage, const char** words) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < n) {
    while (i < n && IsWordBreak(line[i])) ++i;
    if (i == n) break;
    words[count++] = storage;
    while (i < n && !IsWordBreak(line[i])) *storage++ = static_cast<char>(line[i++]);
    *storage++ = 0;
  }
  words[count] = nullptr;
}

}  // namespace text
