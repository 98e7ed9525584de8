// The seam's contracts that the programs' safety rests on, for the half of
// the system the tests are built for.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/unit/scratch_dir.h"

namespace {

class PlatformFiles : public unit::ScratchDir {
 protected:
  platform::Path NameOf(const std::string& name) {
    platform::Path path;
    platform::LookUpName(PathOf(name).c_str(), path);
    return path;
  }
};

TEST_F(PlatformFiles, LockWaitsUntilTheHolderClosesTheFile) {
  platform::File holder, waiter;
  ASSERT_EQ(platform::OpenForAppending(NameOf("zdr.err"), holder), 0);
  ASSERT_EQ(platform::OpenForAppending(NameOf("zdr.err"), waiter), 0);
  ASSERT_EQ(platform::LockFile(holder), 0);

  std::atomic<bool> locked{false};
  std::thread other([&] {
    EXPECT_EQ(platform::LockFile(waiter), 0);
    locked = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(locked) << "the second opener got the file while it was held";
  EXPECT_EQ(platform::CloseFile(holder), 0);
  other.join();
  EXPECT_TRUE(locked);
  EXPECT_EQ(platform::CloseFile(waiter), 0);
}

TEST_F(PlatformFiles, LinkGivesASecondNameAndRenameReplacesInOneStep) {
  WriteFile("MAIN.DAT", "old");
  WriteFile("MAIN.NEW", "new");
  ASSERT_EQ(platform::LinkFile(NameOf("MAIN.DAT"), NameOf("MAIN.V2")), 0);
  EXPECT_EQ(ReadFile("MAIN.V2"), "old");
  EXPECT_NE(platform::LinkFile(NameOf("MAIN.DAT"), NameOf("MAIN.V2")), 0) << "the name is taken";
  ASSERT_EQ(platform::RenameFile(NameOf("MAIN.NEW"), NameOf("MAIN.DAT")), 0);
  EXPECT_EQ(ReadFile("MAIN.DAT"), "new");
  EXPECT_EQ(ReadFile("MAIN.V2"), "old");
  EXPECT_FALSE(Exists("MAIN.NEW"));
  EXPECT_NE(platform::LinkFile(NameOf("MISSING"), NameOf("OTHER")), 0);
  EXPECT_FALSE(Exists("OTHER"));
}

}  // namespace
