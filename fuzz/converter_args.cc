// The converters' command line, any arguments: the usage or version text
// only for an option (or no argument at all), and otherwise a base name that
// is the first word upper-cased, at most 80 characters, never empty.
// The input is the arguments, each ended by a NUL byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "chars/case_map.h"
#include "converters/converter_front.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"zdrup3"};
  std::string joined;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  for (std::size_t i = 1; i < args.size(); ++i) joined += (i > 1 ? " " : "") + args[i];

  // The first word, read plainly, and upper-cased.
  std::size_t start = 0;
  while (start < joined.size() && static_cast<unsigned char>(joined[start]) <= 0x20) ++start;
  std::size_t end = start;
  while (end < joined.size() && static_cast<unsigned char>(joined[end]) > 0x20) ++end;
  // The argument text holds 127 characters: the rule looks only at those.
  std::string word = joined.substr(start, std::min<std::size_t>(end - start, 127));
  for (char& c : word) c = static_cast<char>(chars::UpCaseChar(static_cast<unsigned char>(c)));

  converters::ConverterArgument argument =
      converters::ParseConverterArgs(static_cast<int>(args.size()), argv.data());
  const char first = word.empty() ? 0 : word[0];
  const char second = word.size() > 1 ? word[1] : ' ';
  bool option = first == '-' || (first == '/' && word.find('/', 1) == std::string::npos);
  switch (argument.kind) {
    case converters::ConverterArgument::kUsage:
      Require(word.empty() || first == '?' || (option && (second == '?' || second == 'H')));
      break;
    case converters::ConverterArgument::kVersion:
      Require(first == '!' || (option && (second == '!' || second == 'V')));
      break;
    case converters::ConverterArgument::kBaseName: {
      const std::string base(reinterpret_cast<const char*>(argument.base.data()),
                             argument.base.size());
      Require(!base.empty() && base.size() <= 80);
      Require(base == word.substr(0, 80));
      Require(first != '?' && first != '!');
      Require(!option || (second != '?' && second != 'H' && second != '!' && second != 'V'));
      break;
    }
  }
  return 0;
}
