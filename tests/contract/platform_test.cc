// The seam's contracts that the programs' safety rests on. The same tests
// run against the half of the system the tests are built for and against
// the fake half (as contract.fake.*), so that the fake cannot drift from what the
// systems do.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/contract/disk.h"

namespace {

using contract::Disk;
using Names = std::vector<std::string>;

platform::Path Found(const Disk& disk, const std::string& formed) {
  platform::Path path;
  platform::LookUpName(disk.NameOf(formed).c_str(), path);
  return path;
}

std::string EntryFound(const Disk& disk, const std::string& formed) {
  return disk.EntryOf(Found(disk, formed).text);
}

struct NameCase {
  Names entries;  // on disk; "dir/" makes a directory
  std::string formed, found;
  bool variants = false;  // needs names that differ only in case side by side
};

const NameCase kNameCases[] = {
    {{"MAIN.DAT"}, "MAIN.DAT", "MAIN.DAT"},
    {{"main.dat"}, "MAIN.DAT", "main.dat"},
    {{"Main.Dat", "other"}, "MAIN.DAT", "Main.Dat"},
    {{"main.dat"}, "MAIN.NEW", "MAIN.NEW"},
    {{}, "ZDR.ERR", "ZDR.ERR"},
    {{"MAIN.DAT.DAT"}, "MAIN.DAT", "MAIN.DAT"},  // a longer name is another name
    {{"Sub/", "Sub/main.v2"}, "SUB/MAIN.V2", "Sub/main.v2"},
    {{"sub/"}, "SUB/MAIN.V2", "sub/MAIN.V2"},
    {{"main.dat", "Main.dat", "MAIN.DAT"}, "MAIN.DAT", "MAIN.DAT", true},
    {{"main.dat", "Main.dat"}, "MAIN.DAT", "Main.dat", true},  // the first in byte order
    {{"main.dat", "mAIN.DAT"}, "MAIN.DAT", "mAIN.DAT", true},
};

void PutEntries(Disk& disk, const Names& entries) {
  for (const std::string& entry : entries) {
    if (entry.back() == '/') {
      disk.MakeDirectory(entry.substr(0, entry.size() - 1));
    } else {
      disk.Put(entry, "x");
    }
  }
}

TEST(PlatformNames, AreTheExactEntryElseTheFirstEqualInUpperCaseElseAsFormed) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.formed + " -> " + c.found);
    if (c.variants && !Disk::CaseVariantsCoexist()) continue;
    Disk disk;
    PutEntries(disk, c.entries);
    EXPECT_EQ(EntryFound(disk, c.formed), c.found);
  }
}

// Where a found name says nothing about how it is spelt.
TEST(PlatformNames, OnAVolumeOfAnyCaseAreFoundByTheSameRule) {
  for (const NameCase& c : kNameCases) {
    if (c.variants) continue;  // such a volume holds no two of them
    SCOPED_TRACE(c.formed + " -> " + c.found);
    Disk disk;
    std::string reason;
    if (!disk.MakeCaseInsensitive(reason)) GTEST_SKIP() << reason;
    PutEntries(disk, c.entries);
    EXPECT_EQ(EntryFound(disk, c.formed), c.found);
  }
}

TEST(PlatformNames, OnAVolumeOfAnyCaseTheNameFoundIsKeptAndNoVariantIsMade) {
  Disk disk;
  std::string reason;
  if (!disk.MakeCaseInsensitive(reason)) GTEST_SKIP() << reason;
  disk.Put("main.dat", "old");
  disk.Put("Main.New", "left");
  platform::File file;
  ASSERT_EQ(platform::CreateForWriting(Found(disk, "MAIN.NEW"), file), 0);
  ASSERT_EQ(platform::WriteBytes(file, "new", 3), 0);
  ASSERT_EQ(platform::CloseFile(file), 0);
  EXPECT_EQ(disk.Names(), (Names{"Main.New", "main.dat"}));
  // A rename onto a name found keeps its spelling.
  ASSERT_EQ(platform::RenameFile(Found(disk, "MAIN.NEW"), Found(disk, "MAIN.DAT")), 0);
  EXPECT_EQ(disk.Names(), (Names{"main.dat"}));
  EXPECT_EQ(disk.Read("main.dat"), "new");
}

TEST(PlatformFiles, LinkGivesASecondNameAndRenameReplacesInOneStep) {
  Disk disk;
  disk.Put("MAIN.DAT", "old");
  disk.Put("MAIN.NEW", "new");
  ASSERT_EQ(platform::LinkFile(Found(disk, "MAIN.DAT"), Found(disk, "MAIN.V2")), 0);
  EXPECT_TRUE(platform::IsSameFile(Found(disk, "MAIN.DAT"), Found(disk, "MAIN.V2")));
  EXPECT_EQ(disk.Read("MAIN.V2"), "old");
  EXPECT_NE(platform::LinkFile(Found(disk, "MAIN.DAT"), Found(disk, "MAIN.V2")), 0)
      << "the name is taken";
  ASSERT_EQ(platform::RenameFile(Found(disk, "MAIN.NEW"), Found(disk, "MAIN.DAT")), 0);
  EXPECT_FALSE(platform::IsSameFile(Found(disk, "MAIN.DAT"), Found(disk, "MAIN.V2")));
  EXPECT_EQ(disk.Read("MAIN.DAT"), "new");
  EXPECT_EQ(disk.Read("MAIN.V2"), "old");
  EXPECT_EQ(disk.Names(), (Names{"MAIN.DAT", "MAIN.V2"}));
  EXPECT_NE(platform::LinkFile(Found(disk, "MISSING"), Found(disk, "OTHER")), 0);
  EXPECT_EQ(disk.Names(), (Names{"MAIN.DAT", "MAIN.V2"}));
}

// A name created for writing is a new file: a second name of another file
// there (a backup still linked to the data file, a BASE.NEW linked to
// anything) is taken away from it, and the other file keeps its bytes.
TEST(PlatformFiles, CreatingOverASecondNameLeavesTheOtherFileAlone) {
  Disk disk;
  disk.Put("MAIN.DAT", "old");
  ASSERT_EQ(platform::LinkFile(Found(disk, "MAIN.DAT"), Found(disk, "MAIN.NEW")), 0);
  platform::File file;
  ASSERT_EQ(platform::CreateForWriting(Found(disk, "MAIN.NEW"), file), 0);
  ASSERT_EQ(platform::WriteBytes(file, "new", 3), 0);
  ASSERT_EQ(platform::CloseFile(file), 0);
  EXPECT_EQ(disk.Read("MAIN.DAT"), "old");
  EXPECT_EQ(disk.Read("MAIN.NEW"), "new");
  EXPECT_FALSE(platform::IsSameFile(Found(disk, "MAIN.DAT"), Found(disk, "MAIN.NEW")));
}

// A read-only BASE.NEW that a stopped run left, and a read-only earlier
// backup, must never stop the next run.
TEST(PlatformFiles, ReadOnlyFileIsReplacedRemovedAndRenamedOverByItsOwner) {
  Disk disk;
  ASSERT_TRUE(disk.BecomeOwner());
  disk.Put("MAIN.DAT", "old", true);
  disk.Put("MAIN.NEW", "left", true);
  disk.Put("MAIN.V2", "earlier", true);

  platform::File file;
  ASSERT_EQ(platform::CreateForWriting(Found(disk, "MAIN.NEW"), file), 0);
  ASSERT_EQ(platform::WriteBytes(file, "new", 3), 0);
  ASSERT_EQ(platform::CloseFile(file), 0);
  EXPECT_EQ(disk.Read("MAIN.NEW"), "new");

  ASSERT_EQ(platform::RemoveFile(Found(disk, "MAIN.V2")), 0);
  ASSERT_EQ(platform::LinkFile(Found(disk, "MAIN.DAT"), Found(disk, "MAIN.V2")), 0);
  // A second name of a read-only file goes, and the file stays read-only.
  ASSERT_EQ(platform::RemoveFile(Found(disk, "MAIN.V2")), 0);
  EXPECT_TRUE(disk.IsReadOnly("MAIN.DAT"));
  ASSERT_EQ(platform::LinkFile(Found(disk, "MAIN.DAT"), Found(disk, "MAIN.V2")), 0);
  ASSERT_EQ(platform::RenameFile(Found(disk, "MAIN.NEW"), Found(disk, "MAIN.DAT")), 0);
  EXPECT_EQ(disk.Read("MAIN.DAT"), "new");
  EXPECT_EQ(disk.Read("MAIN.V2"), "old");
  EXPECT_TRUE(disk.IsReadOnly("MAIN.V2"));
  EXPECT_EQ(disk.Names(), (Names{"MAIN.DAT", "MAIN.V2"}));
}

TEST(PlatformFiles, ReadOnlyFileStaysWhereItsDirectoryForbidsRemovingIt) {
  Disk disk;
  ASSERT_TRUE(disk.BecomeOwner());
  disk.Put("MAIN.NEW", "left", true);
  if (!disk.ForbidNameChanges()) GTEST_SKIP() << "a directory here cannot keep its names";
  platform::File file;
  EXPECT_NE(platform::CreateForWriting(Found(disk, "MAIN.NEW"), file), 0);
  EXPECT_EQ(disk.Read("MAIN.NEW"), "left");
}

TEST(PlatformFiles, NewFileTakesTheOldOnesReadOnlinessOnceItIsWritten) {
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    Disk disk;
    ASSERT_TRUE(disk.BecomeOwner());
    disk.Put("MAIN.DAT", "old", read_only);
    platform::File old, fresh;
    ASSERT_EQ(platform::OpenForReading(Found(disk, "MAIN.DAT"), old), 0);
    ASSERT_EQ(platform::CreateForWriting(Found(disk, "MAIN.NEW"), fresh), 0);
    ASSERT_EQ(platform::WriteBytes(fresh, "new", 3), 0);
    ASSERT_EQ(platform::SyncFile(fresh), 0);
    ASSERT_EQ(platform::CopyAttributes(old, fresh), 0);
    // The file stays open for writing: its last sync still works.
    ASSERT_EQ(platform::SyncFile(fresh), 0);
    ASSERT_EQ(platform::CloseFile(fresh), 0);
    ASSERT_EQ(platform::CloseFile(old), 0);
    EXPECT_EQ(disk.Read("MAIN.NEW"), "new");
    EXPECT_EQ(disk.IsReadOnly("MAIN.NEW"), read_only);
  }
}

TEST(PlatformFiles, LockWaitsUntilTheHolderClosesTheFile) {
  if (!Disk::HoldsBetweenPrograms()) GTEST_SKIP() << "the fake half runs one program at a time";
  Disk disk;
  platform::File holder, waiter;
  ASSERT_EQ(platform::OpenForAppending(Found(disk, "zdr.err"), holder), 0);
  ASSERT_EQ(platform::OpenForAppending(Found(disk, "zdr.err"), waiter), 0);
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

}  // namespace
