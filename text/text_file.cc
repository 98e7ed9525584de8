#include "text/text_file.h"

#include <bit>
#include <cstring>

#include "run/console.h"
#include "run/runtime_failure.h"

namespace text {
namespace {

// The bytes that stop the scan of a line.
constexpr bool IsLineStop(unsigned char c) {
  return c == kCR || c == kLF || c == kEndOfFileMark;
}

}  // namespace

int TextReader::OpenFile(const char* name, ByteOrderMark mark, FileKind kind) {
  name_.Assign(name);
  pos_ = end_ = before_mark_ = 0;
  at_mark_ = false;
  platform::LookUpName(name, path_);
  int code = kind == FileKind::kRegular ? platform::OpenRegularForReading(path_, file_)
                                        : platform::OpenForReading(path_, file_);
  if (code != 0) return code;
  if (mark == ByteOrderMark::kSkipped) {
    // The mark's three bytes may come in reads of their own.
    constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    while (end_ < sizeof kMark) {
      std::size_t got = 0;
      std::size_t want = read_size_ < sizeof kMark - end_ ? read_size_ : sizeof kMark - end_;
      run::FailOnError(platform::ReadBytes(file_, buffer_ + end_, want, &got), "read",
                       name_.c_str());
      if (got == 0) break;
      end_ += got;
    }
    if (end_ == sizeof kMark && std::memcmp(buffer_, kMark, sizeof kMark) == 0) pos_ = end_;
  }
  return 0;
}

bool TextReader::Fill() {
  if (at_mark_) return false;
  run::console::ShowOnTerminal();  // the read may wait
  std::size_t got = 0;
  run::FailOnError(platform::ReadBytes(file_, buffer_, read_size_, &got), "read", name_.c_str());
  pos_ = 0;
  end_ = got;
  // Found once a read, for Buffered().
  const void* mark = std::memchr(buffer_, kEndOfFileMark, got);
  before_mark_ = mark != nullptr
                     ? static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - buffer_)
                     : got;
  return got > 0;
}

inline std::size_t TextReader::NextLineStop() const {
  // Data files run to many megabytes, so the scan looks at eight bytes at a
  // time and only goes byte by byte from the first control character in
  // them: every stop (CR, LF, Ctrl-Z) lies below 0x1B.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t i = pos_;
  while (end_ - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, buffer_ + i, sizeof word);
    std::uint64_t low = (word - kOnes * 0x1B) & ~word & kHighs;
    if (low == 0) {
      i += 8;
      continue;
    }
    // The lowest flagged byte is the first one below 0x1B (in memory order
    // on a little-endian machine; elsewhere the bytes are looked at in turn).
    if constexpr (std::endian::native == std::endian::little) {
      i += static_cast<std::size_t>(std::countr_zero(low)) / 8;
    }
    while (buffer_[i] >= 0x1B) ++i;
    if (IsLineStop(buffer_[i])) return i;
    ++i;  // a tab or other control character: the line goes on
  }
  while (i < end_ && !IsLineStop(buffer_[i])) ++i;
  return i;
}

bool TextReader::AtEndOfBuffer() {
  if (pos_ == end_ && !Fill()) return true;
  if (buffer_[pos_] == kEndOfFileMark) at_mark_ = true;
  return at_mark_;
}

std::size_t TextReader::ReadLineInto(unsigned char* out, std::size_t capacity) {
  std::size_t length = 0;
  for (;;) {
    if (pos_ == end_ && !Fill()) return length;
    // Scan the buffered bytes up to the next line end or end mark.
    std::size_t start = pos_;
    pos_ = NextLineStop();
    std::size_t n = pos_ - start;
    std::size_t room = capacity - length;
    std::memcpy(out + length, buffer_ + start, n < room ? n : room);
    length += n < room ? n : room;
    if (pos_ == end_) continue;
    unsigned char stop = buffer_[pos_];
    if (stop == kEndOfFileMark) {
      at_mark_ = true;
      return length;
    }
    ++pos_;
    if (stop == kCR && (pos_ < end_ || Fill()) && buffer_[pos_] == kLF) ++pos_;
    return length;
  }
}

void TextReader::Close() {
  run::FailOnError(platform::CloseFile(file_), "close", name_.c_str());
}

void TextWriter::Create(const char* name) {
  name_.Assign(name);
  used_ = 0;
  platform::LookUpName(name, path_);
  run::FailOnError(platform::CreateForWriting(path_, file_), "create", name_.c_str());
}

void TextWriter::OpenForAppending(const char* name) {
  name_.Assign(name);
  used_ = 0;
  platform::LookUpName(name, path_);
  run::FailOnError(platform::OpenForAppending(path_, file_), "open", name_.c_str());
  // Other board nodes append to the same file: the end mark is looked for
  // and cut, and the line added, by one program at a time.
  run::FailOnError(platform::LockFile(file_), "open", name_.c_str());
  constexpr std::size_t kWindow = 128;
  std::uint64_t size = 0;
  run::FailOnError(platform::FileSize(file_, &size), "read", name_.c_str());
  std::uint64_t from = size > kWindow ? size - kWindow : 0;
  unsigned char tail[kWindow];
  std::size_t got = 0;
  run::FailOnError(platform::ReadAt(file_, from, tail, static_cast<std::size_t>(size - from), &got),
                   "read", name_.c_str());
  if (const void* mark = std::memchr(tail, kEndOfFileMark, got)) {
    std::uint64_t cut =
        from + static_cast<std::uint64_t>(static_cast<const unsigned char*>(mark) - tail);
    run::FailOnError(platform::Truncate(file_, cut), "write", name_.c_str());
  }
}

void TextWriter::Flush() {
  if (used_ == 0) return;
  std::size_t n = used_;
  used_ = 0;
  run::FailOnError(platform::WriteBytes(file_, buffer_, n), "write", name_.c_str());
}

void TextWriter::WriteLine(const unsigned char* bytes, std::size_t n) {
  // Lines are at most 255 bytes, far below the buffer's size.
  if (n + 2 > capacity_ - used_) Flush();
  std::memcpy(buffer_ + used_, bytes, n);
  used_ += n;
  buffer_[used_++] = kCR;
  buffer_[used_++] = kLF;
}

void TextWriter::Sync() {
  Flush();
  run::FailOnError(platform::SyncFile(file_), "write", name_.c_str());
}

void TextWriter::Close() {
  Flush();
  run::FailOnError(platform::CloseFile(file_), "close", name_.c_str());
}

}  // namespace text
