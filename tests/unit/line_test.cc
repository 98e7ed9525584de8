// What zdrbox puts on the modem's line: the caller's bytes for the modem's
// telnet filter, in the line's fixed queues.
#include "zdrbox/line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zdrbox::ByteQueue;

std::string Held(const ByteQueue& queue) {
  return std::string(reinterpret_cast<const char*>(queue.data()), queue.size());
}

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(QueueForModem, DoublesEachTelnetCommandByteAndNothingElse) {
  static ByteQueue queue;
  queue.Clear();
  const std::string all = AllBytes();
  EXPECT_EQ(
      zdrbox::QueueForModem(reinterpret_cast<const unsigned char*>(all.data()), all.size(), queue),
      256u);
  EXPECT_EQ(Held(queue), all + "\xFF");
}

TEST(QueueForModem, TakesOnlyWhatFitsAndNeverHalfAnEscape) {
  static ByteQueue queue;
  queue.Clear();
  const std::string filler(ByteQueue::kCapacity - 3, 'x');
  zdrbox::QueueForModem(reinterpret_cast<const unsigned char*>(filler.data()), filler.size(),
                        queue);
  const std::string more = "a\xFF\xFF";
  // Room for three: "a", then "\xFF\xFF" for the first 0xFF; the second waits.
  EXPECT_EQ(zdrbox::QueueForModem(reinterpret_cast<const unsigned char*>(more.data()), more.size(),
                                  queue),
            2u);
  EXPECT_EQ(Held(queue).substr(filler.size()), "a\xFF\xFF");
  EXPECT_EQ(queue.room(), 0u);
  EXPECT_EQ(
      zdrbox::QueueForModem(reinterpret_cast<const unsigned char*>(more.data()) + 2, 1, queue), 0u);
}

TEST(ByteQueue, KeepsItsBytesInOrderAsTheyAreTakenAndAdded) {
  static ByteQueue queue;
  queue.Clear();
  std::string expected;
  for (int round = 0; round < 100; ++round) {
    std::size_t add = queue.room() < 700 ? queue.room() : 700;
    unsigned char* space = queue.Space();
    for (std::size_t i = 0; i < add; ++i) {
      char c = static_cast<char>('A' + (round + i) % 26);
      space[i] = static_cast<unsigned char>(c);
      expected += c;
    }
    queue.Added(add);
    std::size_t take = queue.size() < 500 ? queue.size() : 500;
    EXPECT_EQ(Held(queue).substr(0, take), expected.substr(0, take));
    queue.Taken(take);
    expected.erase(0, take);
    EXPECT_EQ(Held(queue), expected);
  }
}

}  // namespace
