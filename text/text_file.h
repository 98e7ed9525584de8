// DOS text files.
//
// Reading: a line ends at CR LF, at a lone CR or at a lone LF; a Ctrl-Z ends
// the file and nothing after it is ever read; every other byte, NUL
// included, belongs to the line. A line longer than the string it is read
// into keeps what fits and the rest of it is skipped.
// Writing: every line ends with CR LF and no Ctrl-Z is added.
//
// Any failure of the system once a file is open is a runtime failure named
// after the operation and the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "text/short_string.h"

namespace text {

constexpr unsigned char kEndOfFileMark = 0x1A;  // Ctrl-Z

class TextReader {
 public:
  // `name` is the name as the program formed it; it is looked up without
  // regard to case and kept for failure reports. Returns false when the
  // file cannot be opened for reading, for any reason.
  bool Open(const char* name);
  bool AtEnd() {
    // Mostly there is a byte in the buffer and it is no end mark.
    if (pos_ < end_ && buffer_[pos_] != kEndOfFileMark) return false;
    return AtEndOfBuffer();
  }
  template <std::size_t N>
  void ReadLine(ShortString<N>& line) {
    line.SetLength(ReadLineInto(line.data(), N));
  }
  void Close();

  platform::File file() const { return file_; }
  const platform::Path& path() const { return path_; }

 private:
  std::size_t ReadLineInto(unsigned char* out, std::size_t capacity);
  bool Fill();  // false at the end of the file
  bool AtEndOfBuffer();
  std::size_t NextLineStop() const;

  static constexpr std::size_t kBufferSize = 64 * 1024;
  platform::File file_;
  platform::Path path_;
  ShortString<255> name_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_mark_ = false;  // a Ctrl-Z was met: nothing more is read
  unsigned char buffer_[kBufferSize];
};

class TextWriter {
 public:
  // Creates the file, replacing any file of that name (found without regard
  // to case). `name` as for TextReader::Open.
  void Create(const char* name);
  // Opens the file for appending, creating it when it is not there, and
  // holds it against other programs until it is closed. An end mark
  // (Ctrl-Z) that an editor left within the last 128 bytes is cut off
  // first, from the first such mark on, so that new lines follow the text.
  void Append(const char* name);

  void WriteLine(const unsigned char* bytes, std::size_t n);
  template <std::size_t N>
  void WriteLine(const ShortString<N>& line) {
    WriteLine(line.data(), line.size());
  }
  // Puts everything written so far on stable storage.
  void Sync();
  void Close();

  platform::File file() const { return file_; }
  const platform::Path& path() const { return path_; }

 private:
  void Flush();
  void Check(int code, const char* operation);

  static constexpr std::size_t kBufferSize = 64 * 1024;
  platform::File file_;
  platform::Path path_;
  ShortString<255> name_;
  std::size_t used_ = 0;
  unsigned char buffer_[kBufferSize];
};

}  // namespace text
