// The caller's line: zdrbox carries the caller's bytes to the door's COM
// port and back, through DOSBox's emulated modem, which dials zdrbox's
// listener on the loopback interface (ZDRDIAL.COM, run before the door).
//
// DOSBox 0.74's modem decides what goes on its connection:
//  - Its telnet filter is on (the dial step's ATNET1): once zdrbox has said
//    it sends binary (IAC WILL BINARY), a 0xFF from the caller goes as two,
//    and IAC GA is dropped. The door's bytes come through as they are.
//  - After a second without bytes from its connection it takes its escape
//    character three times (register S2, whatever its value) as the way
//    into its command mode, and drops what the door wrote in that
//    millisecond: zdrbox never leaves it a quarter of a second without a
//    byte, an IAC GA when the caller is quiet.
//  - It drops carrier when the connection closes, and closes the
//    connection when the door drops DTR (ZDRHANG.COM does so after the
//    door, once its last bytes are out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "text/text_file.h"
#include "zdrbox/config.h"

namespace zdrbox {

// The telnet bytes the modem's filter takes.
inline constexpr unsigned char kTelnetCommand = 0xFF;  // IAC
inline constexpr unsigned char kTelnetWill = 0xFB;
inline constexpr unsigned char kTelnetBinary = 0x00;
inline constexpr unsigned char kTelnetGoAhead = 0xF9;

// At most this long without a byte to the modem: well inside its second.
inline constexpr std::uint32_t kQuietMilliseconds = 250;
// How long DOSBox has from its start to come onto the line.
inline constexpr std::uint32_t kComingOnSeconds = 10;
// How long the door's last bytes may take to reach the caller once DOSBox
// has ended.
inline constexpr std::uint32_t kLastBytesSeconds = 5;

// Bytes on their way one way, in a fixed buffer.
class ByteQueue {
 public:
  static constexpr std::size_t kCapacity = 8192;
  std::size_t size() const { return end_ - begin_; }
  bool empty() const { return begin_ == end_; }
  std::size_t room() const { return kCapacity - size(); }
  const unsigned char* data() const { return bytes_ + begin_; }
  // Where room() bytes can be put; Added then takes the ones that were.
  unsigned char* Space() {
    if (begin_ != 0) {
      std::memmove(bytes_, bytes_ + begin_, size());
      end_ -= begin_;
      begin_ = 0;
    }
    return bytes_ + end_;
  }
  void Added(std::size_t n) { end_ += n; }
  void Taken(std::size_t n) {
    begin_ += n;
    if (begin_ == end_) begin_ = end_ = 0;
  }
  void Clear() { begin_ = end_ = 0; }

 private:
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  unsigned char bytes_[kCapacity];
};

// Queues the caller's bytes for the modem's telnet filter, each 0xFF
// doubled. Takes as many as fit and returns how many that was.
std::size_t QueueForModem(const unsigned char* bytes, std::size_t n, ByteQueue& queue);

// Queues the telnet command of two or three bytes, when it fits.
bool QueueCommand(const unsigned char* command, std::size_t n, ByteQueue& queue);

// The line's state: the caller's streams, the listener the modem dials,
// the modem's connection and the bytes on their way.
struct Line {
  platform::Stream input, output;  // the caller's: the same socket, or two
  platform::Listener listener;
  platform::Stream modem;
  ByteQueue to_door, to_caller;
  unsigned char chunk[ByteQueue::kCapacity / 2];
};

// How the line went.
struct LineReport {
  bool fault = false;  // DOSBox never came onto the line
};

// Carries the line from DOSBox's start until DOSBox has ended: the modem's
// connection taken (any other refused and logged), the bytes carried both
// ways, the caller's leaving passed on as the end of carrier, DOSBox ended
// when it does not come onto the line in time, when the caller leaves
// before it does, or when the door goes on HANGUP seconds after the line
// ended. What zdrbox has to say goes to zdr.err, never to the caller.
void CarryLine(Line& line, const LaunchConfig& config, text::TextWriter& log, LineReport& report);

}  // namespace zdrbox
