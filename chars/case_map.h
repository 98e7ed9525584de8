// Code-page 437 case folding, shared by all the programs.
//
// Accented small letters fold to their capital where code page 437 has one
// (ä to Ä) and to the plain Latin capital where it has none (â to A), so the
// two directions are not inverses of each other.
#pragma once

#include <array>
#include <cstddef>

#include "chars/short_string.h"

namespace chars {

namespace case_tables {

// Upper case of 0x81..0xA7, in order.
inline constexpr unsigned char kUpper[39] = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49,  // 81..8D
    0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A,  // 8E..9A
    0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,  // 9B..A7
};

// Lower case of 0x80..0xA5, in order: identities but for the eight
// capitals that have a small form.
inline constexpr unsigned char kLower[38] = {
    0x87, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C,  // 80..8C
    0x8D, 0x84, 0x86, 0x82, 0x91, 0x91, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x94,  // 8D..99
    0x81, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA4,        // 9A..A5
};

constexpr unsigned char UpCaseByRule(unsigned char c) {
  if (c < 0x61 || c > 0xA7) return c;
  if (c <= 0x7A) return static_cast<unsigned char>(c - 0x20);
  if (c < 0x81) return c;
  return kUpper[c - 0x81];
}

constexpr unsigned char LoCaseByRule(unsigned char c) {
  if (c < 0x41 || c > 0xA5) return c;
  if (c <= 0x5A) return static_cast<unsigned char>(c + 0x20);
  if (c < 0x80) return c;
  return kLower[c - 0x80];
}

// The rules above, worked out for every code once, at compile time, so a
// character costs one look-up on the converters' hot path.
constexpr std::array<unsigned char, 256> Tabulate(unsigned char (*rule)(unsigned char)) {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<std::size_t>(c)] = rule(static_cast<unsigned char>(c));
  return table;
}

inline constexpr std::array<unsigned char, 256> kUpCase = Tabulate(UpCaseByRule);
inline constexpr std::array<unsigned char, 256> kLoCase = Tabulate(LoCaseByRule);

}  // namespace case_tables

inline unsigned char UpCaseChar(unsigned char c) {
  return case_tables::kUpCase[c];
}
inline unsigned char LoCaseChar(unsigned char c) {
  return case_tables::kLoCase[c];
}

using CharMap = unsigned char (*)(unsigned char);

// One routine for both directions: copies the length and maps every
// character with the function it is handed. Source and destination may be
// the same string; a shorter destination keeps what fits.
template <std::size_t To, std::size_t From>
inline void MapString(ShortString<To>& dest, const ShortString<From>& source, CharMap map) {
  std::size_t n = source.size() < To ? source.size() : To;
  for (std::size_t i = 0; i < n; ++i) dest.data()[i] = map(source[i]);
  dest.SetLength(n);
}

template <std::size_t To, std::size_t From>
void UpCaseString(ShortString<To>& dest, const ShortString<From>& source) {
  MapString(dest, source, UpCaseChar);
}

template <std::size_t To, std::size_t From>
void LoCaseString(ShortString<To>& dest, const ShortString<From>& source) {
  MapString(dest, source, LoCaseChar);
}

}  // namespace chars
