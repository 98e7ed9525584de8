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
#include <cstring>
#include <span>

#include "chars/short_string.h"
#include "platform/platform.h"

namespace text {

// The bytes that end a line and the file.
constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;
constexpr unsigned char kEndOfFileMark = 0x1A;  // Ctrl-Z

// What TextReader::Open does with a UTF-8 byte-order mark (EF BB BF) at
// the very start of a file: a list or a settings file that Windows Notepad
// saved begins with one, and no DOS name or key does, so there it is
// skipped; a data file's bytes are the door's, so there it is kept.
enum class ByteOrderMark { kKept, kSkipped };
// What a name may stand for: any file that can be read (a FIFO, which may
// wait for its writer, too), or a regular file only (settings files).
enum class FileKind { kAny, kRegular };

class TextReader {
 public:
  // `name` is the name as the program formed it; it is looked up without
  // regard to case and kept for failure reports. Returns 0, or the code of
  // the failure when the file cannot be opened for reading.
  [[nodiscard]] int OpenFile(const char* name, ByteOrderMark mark = ByteOrderMark::kKept,
                             FileKind kind = FileKind::kAny);
  // The same; false when the file cannot be opened, for any reason.
  bool Open(const char* name, ByteOrderMark mark = ByteOrderMark::kKept) {
    return OpenFile(name, mark) == 0;
  }
  bool AtEnd() {
    // Mostly there is a byte in the buffer and it is no end mark.
    if (pos_ < end_ && buffer_[pos_] != kEndOfFileMark) return false;
    return AtEndOfBuffer();
  }
  template <std::size_t N>
  void ReadLine(chars::ShortString<N>& line) {
    line.SetLength(ReadLineInto(line.data(), N));
  }
  void Close();

  // For a pass that converts whole lines inside the buffer: the bytes read
  // ahead and not yet taken, up to an end mark (none once it was met), and
  // taking the first n of them, which must be whole lines with their line
  // ends.
  std::span<const unsigned char> Buffered() const {
    return {buffer_ + pos_, at_mark_ ? 0 : before_mark_ - pos_};
  }
  void Take(std::size_t n) { pos_ += n; }

  // From now on reads at most n bytes (1 to 64 KiB) at a time; tests use
  // small reads to put the buffer's edge everywhere.
  void LimitReads(std::size_t n) { read_size_ = n < kBufferSize ? n : kBufferSize; }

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
  chars::ShortString<255> name_;
  std::size_t read_size_ = kBufferSize;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t before_mark_ = 0;  // the first end mark in the buffer, or end_
  bool at_mark_ = false;         // a Ctrl-Z was met: nothing more is read
  alignas(64) unsigned char buffer_[kBufferSize];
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
  void OpenForAppending(const char* name);

  void WriteLine(const unsigned char* bytes, std::size_t n);
  template <std::size_t N>
  void WriteLine(const chars::ShortString<N>& line) {
    WriteLine(line.data(), line.size());
  }

  // For a pass that converts whole lines straight into the buffer: a line
  // of n bytes goes into it without a write to the file while n + 2 is at
  // most Room(). The pass writes at Free(), and may write up to kSpare bytes
  // past Room() that are never kept; Commit keeps the first n bytes it wrote
  // there, which must be whole lines with their line ends, within Room().
  static constexpr std::size_t kSpare = 1024;
  std::size_t Room() const { return capacity_ - used_; }
  unsigned char* Free() { return buffer_ + used_; }
  void Commit(std::size_t n) { used_ += n; }

  // From now on holds at most n bytes (257 to 64 KiB, so that every line
  // fits) before it writes them; tests use small buffers to put its edge
  // everywhere.
  void LimitBuffer(std::size_t n) { capacity_ = n < kBufferSize ? n : kBufferSize; }

  // Puts everything written so far on stable storage.
  void Sync();
  void Close();

  platform::File file() const { return file_; }
  const platform::Path& path() const { return path_; }

 private:
  void Flush();

  static constexpr std::size_t kBufferSize = 64 * 1024;
  platform::File file_;
  platform::Path path_;
  chars::ShortString<255> name_;
  std::size_t capacity_ = kBufferSize;
  std::size_t used_ = 0;
  alignas(64) unsigned char buffer_[kBufferSize + kSpare];
};

}  // namespace text
