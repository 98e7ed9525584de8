// ZDRUP3 and ZDRUP2 when any call of the seam fails or the program stops
// there, and after a power cut at that moment: BASE.DAT always holds the
// complete old or the complete new file, the old bytes are always under
// BASE.DAT or the backup name, a failure is never reported as success, and
// a run after a stop finishes the job.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <string>

#include "converters/up2/zdrup2.h"
#include "converters/up3/zdrup3.h"
#include "tests/safety/failure_points.h"

namespace {

using safety::Point;
using Files = std::map<std::string, std::string>;

struct Converter {
  const char* name;
  fake::Entry entry;
  const char* backup;  // as formed
  std::string sample;  // a small file of its input version
};

const Converter kZdrup3 = {"ZDRUP3", converters::up3::Zdrup3Main, "MAIN.V2",
                           "@IFSEC 50 Welcome\r\nplain\r\nx > y\r\n"};
const Converter kZdrup2 = {"ZDRUP2", converters::up2::Zdrup2Main, "MAIN.V1",
                           " Hello\r\n@cmd\r\n_Menu\r\n"};

// A file that takes several of the reader's and the writer's buffers.
std::string Large(const Converter& c) {
  std::string data;
  while (data.size() < 200 * 1024) data += c.sample + "<a line of the data file> x\r\n";
  return data;
}

struct Case {
  std::string what;
  // The names on disk: of the data file, its backup, and BASE.NEW.
  std::string data, backup, fresh;
  Files others;  // an earlier backup, a left-over BASE.NEW
  bool large = false;
  bool hard_links = true;
};

std::vector<Case> CasesFor(const Converter& c) {
  std::string lower_backup = c.backup;
  for (char& ch : lower_backup)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return {
      {"plain", "MAIN.DAT", c.backup, "MAIN.NEW", {}},
      {"an earlier backup and a left-over BASE.NEW in other letter cases",
       "main.dat",
       lower_backup,
       "Main.New",
       {{lower_backup, "an earlier backup\r\n"}, {"Main.New", "left"}}},
      {"a large file", "MAIN.DAT", c.backup, "MAIN.NEW", {}, true},
      {"a file system without hard links", "MAIN.DAT", c.backup, "MAIN.NEW", {}, false, false},
  };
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

class ConverterFailurePoints : public testing::TestWithParam<const Converter*> {};

TEST_P(ConverterFailurePoints, DataFileIsNeverMissingOrPartialAndEveryFailureIsReported) {
  const Converter& c = *GetParam();
  int points = 0, power_cuts = 0;
  for (const Case& k : CasesFor(c)) {
    const std::string old = k.large ? Large(c) : c.sample;
    safety::Scenario scenario{std::string(c.name) + ", " + k.what,
                              [&](fake::System& system) {
                                system.Put(k.data, old);
                                for (const auto& [name, bytes] : k.others) system.Put(name, bytes);
                                system.hard_links = k.hard_links;
                                system.keys = {'y'};
                              },
                              c.entry,
                              {"main"}};

    // The run without a failure gives the new file.
    fake::Outcome plain = safety::RunScenario(scenario);
    ASSERT_EQ(plain.status, 0) << scenario.what << ": " << plain.out;
    const std::string fresh = fake::Current().Files()[k.data];
    ASSERT_EQ(fake::Current().Files(), (Files{{k.data, fresh}, {k.backup, old}}));
    ASSERT_NE(fresh, old);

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
        EXPECT_TRUE(!k.hard_links && backup != files.end() && backup->second == old &&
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
      Files files = system.Files();
      if (files.count(k.data) == 0 || files[k.data] != old) return;
      fake::Reset() = system.ForNextRun();
      fake::Outcome again = fake::Run(c.entry, {"main"});
      EXPECT_EQ(again.status, 0) << when << ", run again: " << again.out;
      Files after = fake::Current().Files();
      EXPECT_EQ(after[k.data], fresh) << when << ", run again";
      EXPECT_EQ(FileNamed(after, k.backup), old) << when << ", run again";
    };

    points += safety::ForEachFailurePoint(scenario, [&](const Point& point, const fake::Outcome& r,
                                                        const fake::System& left) {
      const fake::System system = left;  // the runs below take the current system
      const Files files = system.Files();
      expect_safe(files, "after the run");
      if (!r.crashed) {
        if (r.status == 0) {
          // Nothing changed because BASE.DAT could not be opened, or the
          // whole conversion happened.
          bool not_found = point.call.op == fake::Op::kOpenForReading && point.call.name == k.data;
          if (not_found) {
            EXPECT_NE(r.out.find("MAIN.DAT not found\n"), std::string::npos) << r.out;
            EXPECT_EQ(files.at(k.data), old);
          } else {
            ADD_FAILURE() << "a failure reported as success: " << r.out;
          }
        } else {
          EXPECT_EQ(r.status, point.injection.code) << r.out;
          EXPECT_EQ(safety::RuntimeErrorCode(r.out), point.injection.code) << r.out;
        }
      }
      // A power cut now: each moment of what the directory may not have
      // kept, files as last put on stable storage; and a run after it.
      for (std::size_t kept = 0; kept <= system.UnsyncedNameChanges(); ++kept) {
        std::string when = "after a power cut keeping " + std::to_string(kept) + " name changes";
        fake::System cut = system.AfterPowerCut(kept);
        expect_safe(cut.Files(), when);
        expect_run_again_finishes(cut, when);
        ++power_cuts;
      }
      fake::System stopped = system;
      expect_run_again_finishes(stopped, "after the run");
    });
  }
  std::cout << "[ covered  ] " << points << " failure points of " << c.name << ", each with "
            << "the power cuts it allows (" << power_cuts << ")\n";
}

INSTANTIATE_TEST_SUITE_P(Converters, ConverterFailurePoints, testing::Values(&kZdrup3, &kZdrup2),
                         [](const testing::TestParamInfo<const Converter*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
