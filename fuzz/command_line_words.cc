// The command-line words of any bytes: the words are the runs of bytes
// above 0x20, in order, each cut to its string's capacity when read one
// after another and each whole when the door's line is split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "chars/command_line.h"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int Next() { return at_ < size_ ? data_[at_++] : -1; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::vector<std::string> PlainWords(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] > 0x20) {
      word += static_cast<char>(data[i]);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = PlainWords(data, size);

  // Word after word, each cut to the capacity, then none.
  Bytes line(data, size);
  chars::ShortString<127> word;
  for (const std::string& plain : words) {
    Require(chars::NextWord(line, word));
    Require(std::string(reinterpret_cast<const char*>(word.data()), word.size()) ==
            plain.substr(0, 127));
  }
  Require(!chars::NextWord(line, word));

  if (size > 255) return 0;  // the door's command line holds at most 255 bytes
  std::vector<char> storage(size + 1);
  std::vector<const char*> split(size / 2 + 2);
  chars::SplitWords(data, size, storage.data(), split.data());
  std::size_t n = 0;
  for (; split[n] != nullptr; ++n) {
    Require(n < words.size());
    Require(std::string(split[n]) == words[n]);
  }
  Require(n == words.size());
  return 0;
}
