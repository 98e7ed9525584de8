// What DOS can take on a door's command line.
//
// DOS names are 8.3: a name of one to eight characters, then possibly a dot
// and an extension of up to three. A longer name reaches a DOS program as
// one it cannot open, and DOSBox reads a command as a batch line, in which
// < > | redirect and " quotes: such words are refused before anything runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chars/command_line.h"
#include "chars/short_string.h"
#include "text/pick_list.h"
#include "zdrbox/config.h"

namespace zdrbox {

// What DOS gives the door after its program name: each word after a blank
// (" MAIN.DAT -N"). DOS holds at most 126 characters there.
using DoorTail = chars::ShortString<126>;

// Whether the bytes are an 8.3 DOS name: one to eight name characters, and
// possibly a dot and up to three more. Name characters are the bytes above
// the blank but for " * + , . / : ; < = > ? [ \ ] | and DEL.
bool IsDosName(const unsigned char* bytes, std::size_t n);

// Whether DOS takes the word on the door's command line: an 8.3 name
// (which "-N" is), possibly behind a drive ("C:") and directories of 8.3
// names, "." or ".." ("DATA\MAIN.DAT"), or an option: a slash and one to
// eight name characters ("/N").
bool IsDosWord(const unsigned char* bytes, std::size_t n);

// Takes one word of the command line into the tail. False, with the
// message, when DOS could not take it, or it does not fit in the tail.
bool AddToTail(const chars::ShortString<255>& word, DoorTail& tail, Message& fault);

// Reads the words of the command line into the tail. The words are split
// at blanks and tabs only, so that a word with another control byte in it
// is refused whole rather than reaching the door split ("A^AB.DAT" as
// " A B.DAT"). The source gives the line a byte at a time through Next(),
// -1 at its end. False, with the message, at the first word DOS could not
// take, or when the words do not fit in the tail.
template <typename ByteSource>
bool ReadDoorTail(ByteSource& command_line, DoorTail& tail, Message& fault) {
  tail.Clear();
  chars::ShortString<255> word;
  for (int c = command_line.Next();; c = command_line.Next()) {
    if (c >= 0 && c != ' ' && c != '\t') {
      word.Append(static_cast<unsigned char>(c));
      continue;
    }
    if (!word.empty() && !AddToTail(word, tail, fault)) return false;
    word.Clear();
    if (c < 0) return true;
  }
}

// The fault of a line of zdrpick.lst that the door could not be started
// with: a faulty line, or an entry whose name is not one word DOS takes
// (ZDRPICK hands the door the name and possibly " -N"). False when there is
// none.
bool ListLineFault(const text::LineVerdict& verdict, std::uint16_t line_number, Message& fault);

}  // namespace zdrbox
