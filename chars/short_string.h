// A fixed-capacity string of code-page 437 bytes.
//
// Every string in the programs is one of these: a length from 0 up to the
// capacity, followed by that many bytes. Assigning or appending beyond the
// capacity keeps the first characters and drops the rest without a word;
// all the programs' string limits rely on that cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace chars {

template <std::size_t Capacity>
class ShortString {
  static_assert(Capacity >= 1 && Capacity <= 255, "a short string holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr ShortString() = default;
  ShortString(const char* s) { Assign(s); }  // NOLINT: texts are written as literals

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const unsigned char* data() const { return bytes_; }
  unsigned char* data() { return bytes_; }
  unsigned char operator[](std::size_t i) const { return bytes_[i]; }
  unsigned char& operator[](std::size_t i) { return bytes_[i]; }

  void Clear() { length_ = 0; }
  // For code that fills data() itself: n is cut to the capacity.
  void SetLength(std::size_t n) {
    length_ = static_cast<std::uint8_t>(n < Capacity ? n : Capacity);
  }

  ShortString& Assign(const void* bytes, std::size_t n) {
    length_ = 0;
    return Append(bytes, n);
  }
  ShortString& Assign(const char* s) { return Assign(s, std::strlen(s)); }
  template <std::size_t N>
  ShortString& Assign(const ShortString<N>& s) {
    return Assign(s.data(), s.size());
  }

  ShortString& Append(const void* bytes, std::size_t n) {
    std::size_t room = Capacity - length_;
    if (n > room) n = room;
    if (n > 0) std::memmove(bytes_ + length_, bytes, n);
    length_ = static_cast<std::uint8_t>(length_ + n);
    return *this;
  }
  ShortString& Append(const char* s) { return Append(s, std::strlen(s)); }
  template <std::size_t N>
  ShortString& Append(const ShortString<N>& s) {
    return Append(s.data(), s.size());
  }
  ShortString& Append(unsigned char c) { return Append(&c, 1); }
  ShortString& Append(char c) { return Append(&c, 1); }
  // Plain decimal, as every count in the messages is written.
  ShortString& AppendNumber(long long value) {
    char digits[24];
    std::size_t n = 0;
    unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
    do {
      digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (value < 0) digits[sizeof digits - 1 - n++] = '-';
    return Append(digits + sizeof digits - n, n);
  }

  // Inserts before position pos (0-based); what would lie beyond the
  // capacity afterwards is lost.
  ShortString& Insert(std::size_t pos, const char* s) { return Insert(pos, s, std::strlen(s)); }
  ShortString& Insert(std::size_t pos, const void* bytes, std::size_t n) {
    if (pos > length_) pos = length_;
    if (pos + n > Capacity) n = Capacity - pos;
    std::size_t tail = length_ - pos;
    if (pos + n + tail > Capacity) tail = Capacity - pos - n;
    std::memmove(bytes_ + pos + n, bytes_ + pos, tail);
    std::memcpy(bytes_ + pos, bytes, n);
    length_ = static_cast<std::uint8_t>(pos + n + tail);
    return *this;
  }

  // Keeps the first n characters.
  void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }

  // Position of the first c, or -1.
  int Find(unsigned char c) const {
    const void* hit = length_ ? std::memchr(bytes_, c, length_) : nullptr;
    return hit ? static_cast<int>(static_cast<const unsigned char*>(hit) - bytes_) : -1;
  }

  bool StartsWith(std::string_view prefix) const {
    return prefix.size() <= length_ && std::memcmp(bytes_, prefix.data(), prefix.size()) == 0;
  }

  template <std::size_t N>
  bool operator==(const ShortString<N>& other) const {
    return length_ == other.size() && std::memcmp(bytes_, other.data(), length_) == 0;
  }
  bool operator==(const char* s) const {
    return length_ == std::strlen(s) && std::memcmp(bytes_, s, length_) == 0;
  }

  // A NUL-terminated copy for the operating system's file names.
  const char* c_str() {
    bytes_[length_] = 0;
    return reinterpret_cast<const char*>(bytes_);
  }

 private:
  std::uint8_t length_ = 0;
  unsigned char bytes_[Capacity + 1];  // one more for c_str()'s NUL
};

}  // namespace chars
