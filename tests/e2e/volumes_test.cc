// The programs on real volumes of other kinds, each made in a small image
// and mounted for the test (exFAT, ext2 and NTFS through FUSE; fusefat 0.1a
// hangs under a conversion, so FAT is the fake disk's alone), and on the test's own temporary disk
// as a user who is not root. Where mounting is not possible (not root, no /dev/fuse, a tool
// missing) each test says why it skipped.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/harness.h"

namespace converters_e2e {
namespace {

using e2e::Result;

struct VolumeKind {
  const char* label;
  const char* tool;     // what must be installed, "" for the temporary disk
  const char* package;  // the Debian package that brings it
  const char* make;     // makes the file system in $IMG
  const char* mount;    // mounts $DEV (a loop device on $IMG) or $IMG on $MNT
  bool loop_device;
  bool keeps_modes;
};

const VolumeKind kKinds[] = {
    {"TemporaryDisk", "", "", "", "", false, true},
    {"Exfat", "mount.exfat-fuse", "exfat-fuse and exfatprogs", "mkfs.exfat \"$IMG\"",
     "mount.exfat-fuse -o allow_other \"$DEV\" \"$MNT\"", true, false},
    // hard_remove: a file closed a moment ago is removed, not hidden.
    {"Ext2ThroughFuse", "fuse2fs", "fuse2fs", "mkfs.ext2 -q \"$IMG\"",
     "fuse2fs -o allow_other,hard_remove \"$IMG\" \"$MNT\"", false, true},
    {"Ntfs", "ntfs-3g", "ntfs-3g", "mkntfs -q -F -f \"$IMG\"",
     "ntfs-3g -o allow_other,permissions \"$IMG\" \"$MNT\"", false, true},
};

// A user who owns nothing else, for the runs that must not be root's.
constexpr uid_t kUser = 65534;

bool Runs(const std::string& command) {
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

// The volume, mounted for the length of a test; or the reason it is not.
class Mounted {
 public:
  explicit Mounted(const VolumeKind& kind) {
    if (*kind.tool == 0) {
      dir_ = "/tmp";
      return;
    }
    if (geteuid() != 0) {
      reason_ = "mounting a volume needs root";
    } else if (access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "there is no /dev/fuse";
    } else if (!Runs(std::string("command -v ") + kind.tool)) {
      reason_ = std::string(kind.tool) + " is not installed (Debian: " + kind.package + ")";
    }
    if (!reason_.empty()) return;
    char pattern[] = "/tmp/zdr-volume-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      reason_ = "no temporary directory";
      return;
    }
    scratch_ = pattern;
    std::string env = "IMG='" + scratch_ + "/image' MNT='" + scratch_ + "/mnt'";
    if (!Runs(env + " && mkdir \"$MNT\" && truncate -s 32M \"$IMG\" && " + kind.make)) {
      reason_ = std::string("could not make the file system: ") + kind.make;
      return;
    }
    if (kind.loop_device) {
      FILE* out = popen(("losetup -f --show '" + scratch_ + "/image' 2>/dev/null").c_str(), "r");
      char device[64] = {};
      if (out != nullptr && std::fgets(device, sizeof device, out) != nullptr)
        loop_ = std::string(device, std::strcspn(device, "\n"));
      if (out != nullptr) pclose(out);
      if (loop_.empty()) {
        reason_ = "no loop device could be set up";
        return;
      }
    }
    if (!Runs(env + " DEV='" + loop_ + "' && " + kind.mount)) {
      reason_ = std::string("could not mount: ") + kind.mount;
      return;
    }
    dir_ = scratch_ + "/mnt";
    mounted_ = true;
    chmod(dir_.c_str(), 01777);  // where the volume keeps modes
  }
  ~Mounted() {
    if (mounted_ && !Runs("fusermount -u '" + dir_ + "'")) Runs("umount '" + dir_ + "'");
    if (!loop_.empty()) Runs("losetup -d " + loop_);
    if (!scratch_.empty()) Runs("rm -rf '" + scratch_ + "'");
  }
  // Where the sandboxes go, or empty with the reason.
  const std::string& dir() const { return dir_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_, scratch_, loop_, dir_;
  bool mounted_ = false;
};

class OnVolume : public testing::TestWithParam<const VolumeKind*> {
 protected:
  void SetUp() override {
    if (e2e::Target().wine) GTEST_SKIP() << "the volumes are for the POSIX programs";
    volume_.emplace(*GetParam());
    if (volume_->dir().empty()) GTEST_SKIP() << GetParam()->label << ": " << volume_->reason();
  }
  std::optional<Mounted> volume_;
};

INSTANTIATE_TEST_SUITE_P(Kinds, OnVolume, testing::ValuesIn([] {
                           std::vector<const VolumeKind*> kinds;
                           for (const VolumeKind& kind : kKinds) kinds.push_back(&kind);
                           return kinds;
                         }()),
                         [](const testing::TestParamInfo<const VolumeKind*>& info) {
                           return std::string(info.param->label);
                         });

TEST_P(OnVolume, ConvertedFilesKeepTheNamesTheyHadWhateverTheirCase) {
  struct Row {
    const Program* program;
    std::string data, earlier_backup, leftover;
    std::string backup;  // afterwards
  } const rows[] = {
      {&Zdrup3(), "main.dat", "", "", "MAIN.V2"},
      {&Zdrup3(), "main.dat", "main.v2", "Main.New", "main.v2"},
      {&Zdrup2(), "Main.Dat", "", "main.new", "MAIN.V1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program->label + " " + row.data);
    e2e::Sandbox box(volume_->dir());
    box.Put(row.data, row.program->sample);
    if (!row.earlier_backup.empty()) box.Put(row.earlier_backup, "earlier\r\n");
    if (!row.leftover.empty()) box.Put(row.leftover, "left over");
    Result r = RunAnswering(box, *row.program, {"main"}, "y");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.files, (FileMap{{row.data, row.program->sample_converted},
                                {row.backup, row.program->sample}}));
  }
}

// A conversion answered Y, run as kUser rather than root.
Result RunAsUser(e2e::Sandbox& box, const Program& p) {
  box.GiveTo(kUser);
  const std::string user = std::to_string(kUser);
  e2e::Process run(
      box, "/usr/bin/setpriv",
      {.args = {"--reuid=" + user, "--regid=" + user, "--clear-groups", "--", p.path, "main"},
       .terminal = e2e::Terminal::kPty});
  EXPECT_TRUE(run.WaitForOutput("(Y/N)? "));
  run.SendKeys("y");
  return run.Finish();
}

// As a user who is not root: on exFAT the files stay root's, as the mount
// gives them, and the volume refuses even to set the mode they have.
TEST_P(OnVolume, ConverterRunsForAUserWhoIsNotRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "a run as another user needs root";
  e2e::Sandbox box(volume_->dir());
  box.Put("main.dat", e2e::File(Zdrup2().sample, 0666));
  Result r = RunAsUser(box, Zdrup2());
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.files,
            (FileMap{{"main.dat", Zdrup2().sample_converted}, {"MAIN.V1", Zdrup2().sample}}));
}

TEST_P(OnVolume, ReadOnlyDataFileIsConvertedByItsOwnerOverItsReadOnlyLeftovers) {
  if (!GetParam()->keeps_modes) GTEST_SKIP() << GetParam()->label << " keeps no modes";
  if (geteuid() != 0) GTEST_SKIP() << "a run as another user needs root";
  e2e::Sandbox box(volume_->dir());
  box.Put({{"main.dat", e2e::File(Zdrup3().sample, 0444)},
           {"MAIN.V2", e2e::File("earlier\r\n", 0444)},
           {"MAIN.NEW", e2e::File("left over", 0444)}});
  Result r = RunAsUser(box, Zdrup3());
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.files,
            (FileMap{{"main.dat", Zdrup3().sample_converted}, {"MAIN.V2", Zdrup3().sample}}));
  EXPECT_EQ(r.modes["main.dat"], 0444u);
  EXPECT_EQ(r.modes["MAIN.V2"], 0444u);
}

TEST_P(OnVolume, ZdrpickReadsALowerCaseList) {
  e2e::Sandbox box(volume_->dir());
  Result r = box.Run(e2e::kZdrpick, {.args = {"-t"}, .files = {{"zdrpick.lst", "main:7\r\n"}}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("File selected is MAIN "), std::string::npos) << r.out;
  EXPECT_EQ(r.files, (FileMap{{"zdrpick.lst", "main:7\r\n"}}));
}

}  // namespace
}  // namespace converters_e2e
