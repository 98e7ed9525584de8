// ZDRUP3 and ZDRUP2 when any call of the seam fails or the program stops
// there, and after a power cut at that moment: BASE.DAT always holds the
// complete old or the complete new file, the old bytes are always under
// BASE.DAT or the backup name, a failure is never reported as success, and
// a run after a stop finishes the job.
#include <errno.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/safety/failure_points.h"
#include "zdrup2/zdrup2.h"
#include "zdrup3/zdrup3.h"

namespace {

using safety::Point;
using Files = std::map<std::string, std::string>;

struct Converter {
  const char* name;
  fake::Entry entry;
  const char* backup;  // as formed
  std::string sample;  // a small file of its input version
};

const Converter kZdrup3 = {"ZDRUP3", zdrup3::Zdrup3Main, "MAIN.V2",
                           "@IFSEC 50 Welcome\r\nplain\r\nx > y\r\n"};
const Converter kZdrup2 = {"ZDRUP2", zdrup2::Zdrup2Main, "MAIN.V1", " Hello\r\n@cmd\r\n_Menu\r\n"};

// A file that takes several of the reader's and the writer's buffers.
std::string Large(const Converter& c) {
  std::string data;
  while (data.size() < 200 * 1024) data += c.sample + "<a line of the data file> x\r\n";
  return data;
}

// A kind of volume a board may live on, as the fake disk can be one.
struct Volume {
  const char* label;  // for the test's name
  bool case_insensitive = false;
  int link_refusal = 0;       // 0: hard links work
  int mode_refusal = 0;       // 0: modes are kept
  unsigned file_mode = 0644;  // of every file made, and of the data file
  unsigned user = 0;          // root, or a user held to the modes
};

const Volume kVolumes[] = {
    {"Ext4"},
    {"CaseInsensitive", true},                 // exFAT as root, an SMB share
    {"Fusefat", true, EPERM, ENOSYS},          // no links, no modes
    {"NoLinksNotImplemented", false, ENOSYS},  // FUSE mounts without links
    {"NoLinksNotSupported", false, EOPNOTSUPP},
    {"ExfatAsTheMountsUser", true, EPERM, EPERM, 0777, 1000},  // refuses even the same mode
    {"Ext4AsTheFilesOwner", false, 0, 0, 0644, 1000},
};

struct File {
  std::string bytes;
  unsigned mode;
};
using Tree = std::map<std::string, File>;

struct Case {
  std::string what;
  // The names on disk: of the data file, its backup, and BASE.NEW.
  std::string data, backup, fresh;
  Tree others;  // an earlier backup, a left-over BASE.NEW
  bool large = false;
  unsigned data_mode = 0;  // 0: the volume's
};

std::vector<Case> CasesFor(const Converter& c, const Volume& v) {
  std::string lower_backup = c.backup;
  for (char& ch : lower_backup)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::vector<Case> cases = {
      {"plain", "MAIN.DAT", c.backup, "MAIN.NEW", {}},
      {"an earlier backup and a left-over BASE.NEW in other letter cases",
       "main.dat",
       lower_backup,
       "Main.New",
       {{lower_backup, {"an earlier backup\r\n", v.file_mode}},
        {"Main.New", {"left", v.file_mode}}}},
      {"a large file", "MAIN.DAT", c.backup, "MAIN.NEW", {}, true},
  };
  // A read-only data file, whose earlier conversion left a read-only
  // backup and an interrupted one a read-only BASE.NEW.
  if (v.mode_refusal == 0)
    cases.push_back(
        {"a read-only data file, backup and left-over BASE.NEW",
         "main.dat",
         lower_backup,
         "MAIN.NEW",
         {{lower_backup, {"an earlier backup\r\n", 0444}}, {"MAIN.NEW", {"left", 0444}}},
         false,
         0444});
  return cases;
}

// The file of that name in any letter case: a backup made anew after the
// earlier one was removed has the name as the program forms it.
std::string FileNamed(const Files& files, const std::string& name) {
  for (const auto& [on_disk, bytes] : files) {
    if (on_disk.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(on_disk[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return bytes;
  }
  return "(missing)";
}

void SetUpVolume(fake::System& system, const Volume& v) {
  fake::Volume& volume = system.disk.volume;
  volume.case_insensitive = v.case_insensitive;
  volume.link_refusal = v.link_refusal;
  volume.mode_refusal = v.mode_refusal;
  volume.new_file_mode = v.file_mode;
  volume.user = v.user;
}

class ConverterFailurePoints
    : public testing::TestWithParam<std::tuple<const Converter*, const Volume*>> {};

TEST_P(ConverterFailurePoints, DataFileIsNeverMissingOrPartialAndEveryFailureIsReported) {
  const Converter& c = *std::get<0>(GetParam());
  const Volume& v = *std::get<1>(GetParam());
  int points = 0, power_cuts = 0;
  for (const Case& k : CasesFor(c, v)) {
    const std::string old = k.large ? Large(c) : c.sample;
    const unsigned old_mode = k.data_mode != 0 ? k.data_mode : v.file_mode;
    safety::Scenario scenario{std::string(c.name) + " on " + v.label + ", " + k.what,
                              [&](fake::System& system) {
                                SetUpVolume(system, v);
                                system.disk.Put(k.data, old, old_mode);
                                for (const auto& [name, file] : k.others)
                                  system.disk.Put(name, file.bytes, file.mode);
                                system.keyboard.keys = {'y'};
                              },
                              c.entry,
                              {"main"}};
    // Where the volume keeps modes, the new file has the old one's.
    const unsigned new_mode = v.mode_refusal == 0 ? old_mode : v.file_mode;

    // The run without a failure gives the new file, under the names the
    // files had; and so does a power cut right after it, at any moment of
    // what the directory may not have kept.
    fake::Outcome plain = safety::RunScenario(scenario);
    ASSERT_EQ(plain.status, 0) << scenario.what << ": " << plain.out;
    const std::string fresh = fake::Current().disk.Files()[k.data];
    ASSERT_EQ(fake::Current().disk.Files(), (Files{{k.data, fresh}, {k.backup, old}}))
        << scenario.what;
    ASSERT_NE(fresh, old);
    auto expect_durable = [&](const fake::System& system, const std::string& when) {
      for (std::size_t kept = 0; kept <= system.disk.UnsyncedNameChanges(); ++kept) {
        SCOPED_TRACE(when + ", then a power cut keeping " + std::to_string(kept) + " name changes");
        EXPECT_EQ(system.disk.PowerCut(kept), (Files{{k.data, fresh}, {k.backup, old}}));
        EXPECT_EQ(system.disk.PowerCutModes(kept)[k.data], new_mode);
        EXPECT_EQ(system.disk.PowerCutModes(kept)[k.backup], old_mode);
      }
    };
    expect_durable(fake::Current(), scenario.what + ": the run without a failure");
    if (HasFailure()) return;  // every failure point would say the same

    // What any moment may leave: BASE.DAT whole, old or new, and the old
    // bytes under one of the two names. Without hard links there is the
    // moment between the two renames, when the old file has the backup
    // name and BASE.NEW is complete.
    auto expect_safe = [&](const Files& files, const std::string& when) {
      auto data = files.find(k.data);
      auto backup = files.find(k.backup);
      bool old_kept = (data != files.end() && data->second == old) ||
                      (backup != files.end() && backup->second == old);
      EXPECT_TRUE(old_kept) << when << ": the old bytes are gone";
      if (data == files.end()) {
        auto left = files.find(k.fresh);
        EXPECT_TRUE(v.link_refusal != 0 && backup != files.end() && backup->second == old &&
                    left != files.end() && left->second == fresh)
            << when << ": no " << k.data;
      } else {
        EXPECT_TRUE(data->second == old || data->second == fresh)
            << when << ": " << k.data << " holds " << data->second.size() << " bytes";
      }
    };

    // A run after a stop, answered Y, finishes the conversion where
    // BASE.DAT still holds the old file (ZDRUP2 would convert a new one
    // again, as it always does).
    auto expect_run_again_finishes = [&](fake::System& system, const std::string& when) {
      Files files = system.disk.Files();
      if (files.count(k.data) == 0 || files[k.data] != old) return;
      fake::Reset() = system.ForNextRun();
      fake::Outcome again = fake::Run(c.entry, {"main"});
      EXPECT_EQ(again.status, 0) << when << ", run again: " << again.out;
      Files after = fake::Current().disk.Files();
      EXPECT_EQ(after[k.data], fresh) << when << ", run again";
      EXPECT_EQ(FileNamed(after, k.backup), old) << when << ", run again";
      EXPECT_EQ(after.size(), 2u) << when << ", run again: something is left over";
      EXPECT_EQ(fake::Current().disk.Modes()[k.data], new_mode) << when << ", run again";
    };

    points += safety::ForEachFailurePoint(scenario, [&](const Point& point, const fake::Outcome& r,
                                                        const fake::System& left) {
      const fake::System system = left;  // the runs below take the current system
      const Files files = system.disk.Files();
      expect_safe(files, "after the run");
      // A BASE.NEW left unfinished is still writable by its owner: it takes
      // the old file's mode only once it is complete. (Root may write any
      // file, and so writes a read-only left-over as it stands.)
      auto unfinished = files.find(k.fresh);
      if (v.user != 0 && unfinished != files.end() && unfinished->second != fresh &&
          fresh.starts_with(unfinished->second)) {
        EXPECT_NE(system.disk.Modes().at(k.fresh) & 0200, 0u) << "an unfinished " << k.fresh;
      }
      if (!r.crashed) {
        if (r.status == 0) {
          // Nothing changed because BASE.DAT could not be opened, or the
          // whole conversion happened.
          bool not_found = point.call.op == fake::Op::kOpenForReading && point.call.name == k.data;
          if (not_found) {
            EXPECT_NE(r.out.find("MAIN.DAT not found\n"), std::string::npos) << r.out;
            EXPECT_EQ(files.at(k.data), old);
          } else {
            EXPECT_EQ(files, (Files{{k.data, fresh}, {k.backup, old}}))
                << "a failure reported as success: " << r.out;
            expect_durable(system, "a run that ended with status 0");
          }
        } else {
          EXPECT_EQ(r.status, point.injection.code) << r.out;
          EXPECT_EQ(safety::RuntimeErrorCode(r.out), point.injection.code) << r.out;
        }
      }
      // A power cut now: each moment of what the directory may not have
      // kept, files as last put on stable storage; and a run after it.
      for (std::size_t kept = 0; kept <= system.disk.UnsyncedNameChanges(); ++kept) {
        std::string when = "after a power cut keeping " + std::to_string(kept) + " name changes";
        fake::System cut = system.AfterPowerCut(kept);
        expect_safe(cut.disk.Files(), when);
        expect_run_again_finishes(cut, when);
        ++power_cuts;
      }
      fake::System stopped = system;
      expect_run_again_finishes(stopped, "after the run");
    });
  }
  std::cout << "[ covered  ] " << points << " failure points of " << c.name << " on " << v.label
            << ", each with the power cuts it allows (" << power_cuts << ")\n";
}

std::vector<const Volume*> AllVolumes() {
  std::vector<const Volume*> all;
  for (const Volume& v : kVolumes) all.push_back(&v);
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Converters, ConverterFailurePoints,
    testing::Combine(testing::Values(&kZdrup3, &kZdrup2), testing::ValuesIn(AllVolumes())),
    [](const testing::TestParamInfo<std::tuple<const Converter*, const Volume*>>& info) {
      return std::string(std::get<0>(info.param)->name) + "_" + std::get<1>(info.param)->label;
    });

}  // namespace

namespace {

// A read-only data file converted, and then again: the second run replaces
// the first one's read-only backup. ZDRUP3 takes a new version 2 file the
// second time (its own output it leaves alone), ZDRUP2 its own output.
TEST(ConverterReadOnly, DataFileIsConvertedTwiceInARowOverItsReadOnlyBackup) {
  for (const Converter* c : {&kZdrup3, &kZdrup2}) {
    SCOPED_TRACE(c->name);
    fake::System& system = fake::Reset();
    system.disk.volume.user = 1000;
    system.disk.Put("main.dat", c->sample, 0444);
    system.keyboard.keys = {'y'};
    ASSERT_EQ(fake::Run(c->entry, {"main"}).status, 0);
    const std::string once = fake::Current().disk.Files()["main.dat"];
    EXPECT_EQ(fake::Current().disk.Modes()[c->backup], 0444u);

    fake::System next = fake::Current().ForNextRun();
    const std::string second = c == &kZdrup3 ? c->sample + "again\r\n" : once;
    if (c == &kZdrup3) next.disk.Put("main.dat", second, 0444);
    fake::Reset() = next;
    fake::Outcome again = fake::Run(c->entry, {"main"});
    EXPECT_EQ(again.status, 0) << again.out;
    Files files = fake::Current().disk.Files();
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files[c->backup], second);
    EXPECT_NE(again.out.find(" lines read\n"), std::string::npos) << again.out;
    EXPECT_EQ(fake::Current().disk.Modes(),
              (std::map<std::string, unsigned>{{"main.dat", 0444}, {c->backup, 0444}}));
  }
}

// What a sysop sees where the volume truly refuses: a runtime failure, the
// data file as it was.
TEST(ConverterVolumes, RefusalThatMattersIsARuntimeFailureWithTheDataFileInPlace) {
  struct Row {
    const char* what;
    int mode_refusal, link_refusal;
    unsigned data_mode, file_mode;
    const char* failure;  // the last line, or "" for a conversion
  } const rows[] = {
      {"a mode the volume cannot keep", ENOSYS, 0, 0600, 0644, ""},
      {"a needed mode change not permitted", EPERM, 0, 0600, 0777,
       "Runtime error 001 at create MAIN.NEW.\n"},
      {"the same mode not permitted", EPERM, 0, 0777, 0777, ""},
      {"a link that fails as an I/O error (rclone)", 0, EIO, 0644, 0644,
       "Runtime error 005 at rename MAIN.DAT.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fake::System& system = fake::Reset();
    system.disk.volume.mode_refusal = row.mode_refusal;
    system.disk.volume.link_refusal = row.link_refusal;
    system.disk.volume.new_file_mode = row.file_mode;
    system.disk.Put("MAIN.DAT", kZdrup2.sample, row.data_mode);
    system.keyboard.keys = {'y'};
    fake::Outcome r = fake::Run(kZdrup2.entry, {"main"});
    Files files = fake::Current().disk.Files();
    if (*row.failure == 0) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(files[kZdrup2.backup], kZdrup2.sample);
    } else {
      ASSERT_GE(r.out.size(), std::strlen(row.failure));
      EXPECT_EQ(r.out.substr(r.out.size() - std::strlen(row.failure)), row.failure);
      EXPECT_EQ(r.status, safety::RuntimeErrorCode(r.out));
      EXPECT_EQ(files["MAIN.DAT"], kZdrup2.sample);
    }
  }
}

}  // namespace
