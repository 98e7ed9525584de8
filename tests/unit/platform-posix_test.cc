// The POSIX half of the seam where it decides something itself.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/unit/scratch_dir.h"

namespace {

// The command line as the POSIX half gives it: argv[1] onwards.
std::string CommandLineOf(std::vector<const char*> args) {
  args.insert(args.begin(), "prog");
  platform::CommandLine line(static_cast<int>(args.size()), args.data());
  std::string text;
  for (int c = line.Next(); c >= 0; c = line.Next()) text += static_cast<char>(c);
  EXPECT_EQ(line.Next(), -1) << "the end stays the end";
  return text;
}

TEST(PosixCommandLine, IsTheArgumentsJoinedWithSingleBlanks) {
  struct Case {
    std::vector<const char*> args;
    std::string line;
  };
  const Case cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"", ""}, " "},
      {{"-t"}, "-t"},
      {{"", "-t"}, " -t"},
      {{"-t", "-n"}, "-t -n"},
      {{"main x", "", "y"}, "main x  y"},
      {{"\t", "\x80\xFF"}, "\t \x80\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineOf(c.args), c.line);
}

// The console text a terminal would be shown, as the console notes it for
// the seam, and the routine that shows it: it counts, and puts a byte into
// `feed` (a pipe the test reads), as the person's side of a pipe would.
volatile std::size_t held = 0;
const unsigned char kHeld[] = "held";
int shown = 0;
int feed = -1;
void Show() {
  ++shown;
  held = 0;
  if (feed >= 0) {
    ASSERT_EQ(write(feed, "x", 1), 1);
  }
}

class PosixWaits : public unit::ScratchDir {
 protected:
  void SetUp() override {
    unit::ScratchDir::SetUp();
    platform::NoteUnwrittenOutput(kHeld, &held);
    platform::NoteBeforeWaiting(Show);
  }
  void TearDown() override {
    platform::NoteBeforeWaiting(nullptr);
    platform::NoteUnwrittenOutput(nullptr, nullptr);
    feed = -1;
    unit::ScratchDir::TearDown();
  }
  // Reads a byte of the file with text held; returns how often it was
  // shown first.
  int ShownBeforeReading(platform::File file, const char* expected) {
    held = 4;
    shown = 0;
    char byte = 0;
    std::size_t got = 0;
    EXPECT_EQ(platform::ReadBytes(file, &byte, 1, &got), 0);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(byte, *expected);
    return shown;
  }
};

TEST_F(PosixWaits, AReadShowsTheConsoleTextFirstWhereItWouldWaitAndOnlyThere) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Never blocking: a read that did not show first fails at once instead.
  ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  feed = ends[1];
  EXPECT_EQ(ShownBeforeReading(platform::File{ends[0]}, "x"), 1) << "a pipe with nothing in it";
  ASSERT_EQ(write(ends[1], "y", 1), 1);
  EXPECT_EQ(ShownBeforeReading(platform::File{ends[0]}, "y"), 0) << "a pipe with a byte in it";
  close(ends[0]);
  close(ends[1]);
  feed = -1;

  // A file just written is in memory. Where the system cannot say so for
  // a read (a share, FUSE; tmpfs is known to be memory), a read counts as
  // one that waits.
  WriteFile("A.DAT", "abc");
  platform::Path name;
  std::strcpy(name.text, PathOf("A.DAT").c_str());
  platform::File file;
  ASSERT_EQ(platform::OpenForReading(name, file), 0);
  char probe;
  struct iovec piece = {&probe, 1};
  if (preadv2(static_cast<int>(file.handle), &piece, 1, 0, RWF_NOWAIT) >= 0) {
    EXPECT_EQ(ShownBeforeReading(file, "a"), 0) << "a file whose data is at hand";
  }
  int memory = open("/dev/shm", O_RDONLY | O_DIRECTORY);
  if (memory >= 0) {
    close(memory);
    std::string shm_name = "/dev/shm/zdr-unit-" + std::to_string(getpid());
    int fd = open(shm_name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "m", 1), 1);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(ShownBeforeReading(platform::File{fd}, "m"), 0) << "a file in memory";
    close(fd);
    unlink(shm_name.c_str());
  }

  held = 4;
  shown = 0;
  EXPECT_EQ(platform::SyncFile(file), 0);
  EXPECT_EQ(shown, 1) << "a sync";
  EXPECT_EQ(platform::CloseFile(file), 0);
}

}  // namespace
