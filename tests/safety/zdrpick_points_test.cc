// ZDRPICK when any call of the seam fails or the program stops there: the
// log never loses what it held, a failure that matters is never reported
// as success, and the status and the failure line name the failure.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "tests/safety/failure_points.h"
#include "zdrpick/zdrpick.h"

namespace {

using safety::Point;

struct Case {
  std::string what;
  std::vector<std::string> args;
  std::optional<std::string> log;  // zdr.err before the run, if there is one
  std::string kept;                // what of it must stay: the text before its end mark
  bool door_starts = true;
};

const std::string kList = "main.dat:5\r\nbad\r\nx.dat:101\r\n";

const Case kCases[] = {
    {"faulty lines, a log", {}, "old line\r\n", "old line\r\n"},
    {"faulty lines, a log with an end mark", {}, "old line\r\n\x1A trailing", "old line\r\n"},
    {"faulty lines, no log yet", {}, std::nullopt, ""},
    {"TESTING mode", {"-t"}, "old line\r\n\x1A", "old line\r\n"},
    {"a door that cannot start", {"-n"}, "old line\r\n", "old line\r\n", false},
};

TEST(ZdrpickOnTheFake, RunsAsOnTheSystem) {
  fake::System& system = fake::Reset();
  system.disk.Put("ZDRPICK.LST", kList);
  system.disk.Put("zdr.err", "old line\r\n\x1A");
  fake::Outcome r = fake::Run(zdrpick::ZdrpickMain, {"-n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "ZANDREL(tm)/Door Random Data File Selection Program v1.5\n"
            "Portable edition for POSIX and Windows systems.\n"
            "Free software for the system operators who still run the door.\n\n"
            "Reading ZDRPICK.LST\n"
            "  Error in line 2  \"bad\"\n"
            "  Error in line 3  Invalid weight \"101\"\n\n"
            "Selecting from a list of 1 files with a total weight of 5\n\n"
            "Executing ZDR.EXE for MAIN.DAT -N...\n");
  EXPECT_EQ(system.disk.Files()["zdr.err"],
            "old line\r\n07-MAR-1991  Error in ZDRPICK.LST line 2  \"bad\"\r\n"
            "07-MAR-1991  Error in ZDRPICK.LST line 3  Invalid weight \"101\"\r\n");
  ASSERT_EQ(system.door.started.size(), 1u);
  EXPECT_EQ(system.door.started[0].command_line, "MAIN.DAT -N");
}

TEST(ZdrpickFailurePoints, LogKeepsItsTextAndEveryFailureIsReportedByItsCode) {
  int points = 0;
  for (const Case& c : kCases) {
    safety::Scenario scenario{c.what,
                              [&](fake::System& system) {
                                system.disk.Put("zdrpick.lst", kList);
                                if (c.log) system.disk.Put("zdr.err", *c.log);
                                system.door.starts = c.door_starts;
                              },
                              zdrpick::ZdrpickMain, c.args};

    // Without a failure the run is what it always is.
    fake::Outcome plain = safety::RunScenario(scenario);
    EXPECT_EQ(plain.status, c.door_starts ? 0 : 1) << c.what << ": " << plain.out;
    const bool testing = !c.args.empty() && c.args[0] == "-t";

    points += safety::ForEachFailurePoint(
        scenario, [&](const Point& point, const fake::Outcome& r, const fake::System& system) {
          // The log's earlier text stays, now and after a power cut at any moment.
          if (c.log) {
            std::map<std::string, std::string> files = system.disk.Files();
            ASSERT_EQ(files.count("zdr.err"), 1u);
            EXPECT_EQ(files["zdr.err"].substr(0, c.kept.size()), c.kept);
            for (std::size_t kept = 0; kept <= system.disk.UnsyncedNameChanges(); ++kept)
              EXPECT_EQ(system.disk.PowerCut(kept)["zdr.err"].substr(0, c.kept.size()), c.kept);
          }
          if (r.crashed) return;

          if (point.call.op == fake::Op::kOpenForReading && point.call.name == "zdrpick.lst") {
            // A list that cannot be opened is a missing list, as always.
            EXPECT_EQ(r.status, c.door_starts ? 0 : 1);
            if (!testing) {
              EXPECT_NE(r.out.find("ZDRPICK.LST not found\n"), std::string::npos) << r.out;
            }
          } else if (point.call.op == fake::Op::kRunProgram) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.out.find("Unable to execute ZDR.EXE\n"), std::string::npos) << r.out;
          } else {
            EXPECT_EQ(r.status, point.injection.code) << r.out;
            EXPECT_EQ(safety::RuntimeErrorCode(r.out), point.injection.code) << r.out;
          }
        });
  }
  std::cout << "[ covered  ] " << points << " failure points of ZDRPICK\n";
  EXPECT_GT(points, 0);
}

}  // namespace
