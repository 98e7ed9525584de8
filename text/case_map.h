// Code-page 437 case folding, shared by all three programs.
//
// Accented small letters fold to their capital where code page 437 has one
// (ä to Ä) and to the plain Latin capital where it has none (â to A), so the
// two directions are not inverses of each other.
#pragma once

#include <cstddef>

#include "text/short_string.h"

namespace text {

unsigned char UpCaseChar(unsigned char c);
unsigned char LoCaseChar(unsigned char c);

using CharMap = unsigned char (*)(unsigned char);

// One routine for both directions: copies the length and maps every
// character with the function it is handed. Source and destination may be
// the same string; a shorter destination keeps what fits.
template <std::size_t To, std::size_t From>
void MapString(ShortString<To>& dest, const ShortString<From>& source, CharMap map) {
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

}  // namespace text
