// The programs on real volumes of other kinds, each made in a small image
// and mounted for the test (tests/volumes), and on the test's own temporary
// disk as a user who is not root. Where mounting is not possible (not root,
// no /dev/fuse, a tool missing) each test says why it skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/converter_programs.h"
#include "tests/e2e/harness.h"
#include "tests/volumes/mounted_volume.h"

namespace converters_e2e {
namespace {

using e2e::Result;

// A user who owns nothing else, for the runs that must not be root's.
constexpr uid_t kUser = 65534;

class OnVolume : public testing::TestWithParam<const volumes::Kind*> {
 protected:
  void SetUp() override {
    if (e2e::Target().wine) GTEST_SKIP() << "the volumes are for the POSIX programs";
    volume_.emplace(*GetParam());
    if (volume_->dir().empty()) GTEST_SKIP() << GetParam()->label << ": " << volume_->reason();
  }
  std::optional<volumes::Mounted> volume_;
};

INSTANTIATE_TEST_SUITE_P(Kinds, OnVolume, testing::ValuesIn([] {
                           std::vector<const volumes::Kind*> kinds;
                           for (const volumes::Kind& kind : volumes::kKinds) kinds.push_back(&kind);
                           return kinds;
                         }()),
                         [](const testing::TestParamInfo<const volumes::Kind*>& info) {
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
