// A text file of any bytes, read in reads of any sizes: the lines are the
// same as when it is read whole, none holds a line end or an end mark, none
// is longer than the string it is read into, and reading stops at the
// first Ctrl-Z.
//
// The first byte picks the capacity of the line (80 or 255), the next four
// the sizes of the reads; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"
#include "text/text_file.h"

namespace {

text::TextReader reader;  // large: outside the stack

template <std::size_t N>
std::vector<std::string> ReadAll(const std::string& file, std::vector<std::size_t> read_sizes) {
  fake::System& system = fake::Reset();
  system.disk.Put("FILE.TXT", file);
  system.disk.volume.read_sizes = std::move(read_sizes);
  std::vector<std::string> lines;
  if (!reader.Open("FILE.TXT")) std::abort();
  while (!reader.AtEnd()) {
    chars::ShortString<N> line;
    reader.ReadLine(line);
    lines.emplace_back(reinterpret_cast<const char*>(line.data()), line.size());
  }
  reader.Close();
  return lines;
}

template <std::size_t N>
void Check(const std::string& file, const std::vector<std::size_t>& read_sizes) {
  std::vector<std::string> whole = ReadAll<N>(file, {});
  if (ReadAll<N>(file, read_sizes) != whole) std::abort();
  std::size_t mark = file.find('\x1A');
  std::size_t text = mark == std::string::npos ? file.size() : mark;
  std::size_t bytes = 0;
  for (const std::string& line : whole) {
    if (line.size() > N || line.find_first_of("\r\n\x1A") != std::string::npos) std::abort();
    bytes += line.size();
  }
  if (bytes > text) std::abort();               // nothing from past the mark
  if (text > 0 && whole.empty()) std::abort();  // some text makes some line
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::vector<std::size_t> read_sizes;
  for (int i = 1; i < 5; ++i) read_sizes.push_back(1 + data[i] % 64 * (data[i] >= 128 ? 97 : 1));
  const std::string file(reinterpret_cast<const char*>(data + 5), size - 5);
  if (data[0] & 1) {
    Check<80>(file, read_sizes);
  } else {
    Check<255>(file, read_sizes);
  }
  return 0;
}
