/*
 * Decides which words may stand on a DOS command line and builds that line from them. IsDosWord
 * takes options, drives and directories apart and leaves each name to IsDosName; AddToTail and
 * ListLineFault turn its refusals into messages.
 */
#include "zdrbox/dos_words.h"

namespace zdrbox {
namespace {

bool IsNameCharacter(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return false;
  for (const char* p = "\"*+,./:;<=>?[\\]|"; *p != 0; ++p)
    if (c == static_cast<unsigned char>(*p)) return false;
  return true;
}

bool IsPathComponent(const unsigned char* bytes, std::size_t n) {
  // The dots need their own test because IsDosName wants a name character before any dot.
  bool dots = (n == 1 && bytes[0] == '.') || (n == 2 && bytes[0] == '.' && bytes[1] == '.');
  return dots || IsDosName(bytes, n);
}

}  // namespace

bool IsDosName(const unsigned char* bytes, std::size_t n) {
  std::size_t base = 0;
  while (base < n && IsNameCharacter(bytes[base])) ++base;
  // `base` counts the characters before the first byte that is no name character. "MAIN.DAT" has
  // base 4 and extension 8 - 4 - 1 = 3; "MAIN." passes with extension 0, while "A.B.C" fails below
  // on its second dot.
  if (base == 0 || base > 8) return false;
  if (base == n) return true;
  if (bytes[base] != '.') return false;
  std::size_t extension = n - base - 1;
  if (extension > 3) return false;
  for (std::size_t i = base + 1; i < n; ++i)
    if (!IsNameCharacter(bytes[i])) return false;
  return true;
}

bool IsDosWord(const unsigned char* bytes, std::size_t n) {
  if (n > 0 && bytes[0] == '/') {
    // n includes the slash, so 9 allows eight characters after it.
    if (n < 2 || n > 9) return false;
    for (std::size_t i = 1; i < n; ++i)
      if (!IsNameCharacter(bytes[i])) return false;
    return true;
  }
  std::size_t start = 0;
  if (n >= 2 && bytes[1] == ':') {
    unsigned char drive = bytes[0] | 0x20;
    if (drive < 'a' || drive > 'z') return false;
    start = 2;
  }
  if (start < n && bytes[start] == '\\') ++start;  // from the root
  // Components between backslashes; the last one names a file.
  for (;;) {
    std::size_t end = start;
    while (end < n && bytes[end] != '\\') ++end;
    // The last component must be a real name, so "C:", "DATA\" and a final ".." are refused. In
    // "C:\DATA\MAIN.DAT" DATA passes as a directory and MAIN.DAT is judged here.
    if (end == n) return IsDosName(bytes + start, n - start);
    if (!IsPathComponent(bytes + start, end - start)) return false;
    start = end + 1;
  }
}

bool AddToTail(const chars::ShortString<255>& word, DoorTail& tail, Message& fault) {
  if (!IsDosWord(word.data(), word.size())) {
    fault.Assign("Not a DOS name or option: \"");
    AppendShown(fault, word.data(), word.size() < 60 ? word.size() : 60);
    fault.Append('"');
    return false;
  }
  // The 1 is the blank before the word: a tail of 120 takes a word of 5, not of 6. A refused word
  // leaves the tail as it was.
  if (tail.size() + 1 + word.size() > DoorTail::kCapacity) {
    fault.Assign("Command line too long for DOS");
    return false;
  }
  tail.Append(' ').Append(word);
  return true;
}

// True means a fault was found, the reverse of AddToTail.
bool ListLineFault(const text::LineVerdict& verdict, std::uint16_t line_number, Message& fault) {
  if (text::IsListFault(verdict.kind)) {
    fault.Clear();
    AppendShown(fault, verdict.log);
    return true;
  }
  if (verdict.kind != text::LineKind::kEntry && verdict.kind != text::LineKind::kZeroWeight)
    return false;
  // " NAME -N" in NO BBS mode.
  if (IsDosWord(verdict.name.data(), verdict.name.size()) &&
      verdict.name.size() + 4 <= DoorTail::kCapacity)
    return false;
  fault.Assign("Error in ZDRPICK.LST line ")
      .AppendNumber(line_number)
      .Append("  Not a DOS name: \"");
  AppendShown(fault, verdict.name);
  fault.Append('"');
  return true;
}

}  // namespace zdrbox
