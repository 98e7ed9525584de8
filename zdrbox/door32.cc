/*
 * Finds out from the first two lines of DOOR32.SYS whether there is a caller and on which socket.
 * LoadDoor32 reads the lines and closes the file; ReadDoor32Lines then judges them from memory
 * alone.
 */
#include "zdrbox/door32.h"

namespace zdrbox {
namespace {

// The detail and the line's value in quotation marks, cut to 30 bytes.
Message WithValue(std::uint32_t number, const char* detail, const Value& value) {
  Message fault = Door32Fault(number, detail);
  fault.Append(" \"").Append(value.data(), value.size() < 30 ? value.size() : 30).Append('"');
  return fault;
}

}  // namespace

Message Door32Fault(std::uint32_t number, const char* detail) {
  Message message("Error in DOOR32.SYS line ");
  message.AppendNumber(number).Append("  ").Append(detail);
  return message;
}

bool ReadDoor32Lines(const ConfigLine& kind_line, const ConfigLine& handle_line, bool has_handle,
                     Door32& door32, Message& fault) {
  Value kind = Trimmed(kind_line, 0, kind_line.size());
  // The kind must be one character exactly, so "02" is refused, and so is an empty line.
  if (kind.size() != 1 || (kind[0] != '0' && kind[0] != '2')) {
    fault = WithValue(1, "Not a local (0) or telnet (2) line:", kind);
    return false;
  }
  door32.local = kind[0] == '0';
  if (door32.local) return true;
  Value handle = Trimmed(handle_line, 0, handle_line.size());
  if (!has_handle || handle.empty()) {
    fault = Door32Fault(2, "No socket handle");
    return false;
  }
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < handle.size(); ++i) {
    std::uint64_t digit = static_cast<std::uint64_t>(handle[i] - '0');
    // Tests whether number * 10 + digit would pass 2^64 - 1 before computing it. After
    // 1844674407370955161 a 5 still fits, but a 6 lowers the bound to 1844674407370955160 and is
    // refused.
    if (handle[i] < '0' || handle[i] > '9' || number > (~std::uint64_t{0} - digit) / 10) {
      fault = WithValue(2, "Not a socket handle:", handle);
      return false;
    }
    number = number * 10 + digit;
  }
  door32.socket = number;
  return true;
}

bool LoadDoor32(text::TextReader& reader, Door32& door32, Message& fault) {
  if (!reader.Open("DOOR32.SYS")) {
    fault.Assign("DOOR32.SYS not found");
    return false;
  }
  ConfigLine kind, handle;
  bool has_kind = !reader.AtEnd();
  if (has_kind) reader.ReadLine(kind);
  bool has_handle = !reader.AtEnd();
  if (has_handle) reader.ReadLine(handle);
  reader.Close();
  return ReadDoor32Lines(kind, handle, has_handle, door32, fault);
}

}  // namespace zdrbox
