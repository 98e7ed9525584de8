// What DOS can take on a door's command line.
//
// DOS names are 8.3: a name of one to eight characters, then possibly a dot
// and an extension of up to three. A longer name reaches a DOS program as
// one it cannot open, and DOSBox reads a command as a batch line, in which
// < > | redirect and " quotes: such words are refused before anything runs.
#pragma once

#include <cstddef>

#include "chars/command_line.h"
#include "chars/short_string.h"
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

// Reads the words of the command line (split at every byte up to the
// blank) into the tail. The source gives the line a byte at a time through
// Next(), -1 at its end. False, with the message, at the first word DOS
// could not take, or when the words do not fit in the tail.
template <typename ByteSource>
bool ReadDoorTail(ByteSource& command_line, DoorTail& tail, Message& fault) {
  tail.Clear();
  chars::ShortString<255> word;
  while (chars::NextWord(command_line, word))
    if (!AddToTail(word, tail, fault)) return false;
  return true;
}

}  // namespace zdrbox
