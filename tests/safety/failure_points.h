// Runs a scenario once to count its calls of the seam, and then once for
// every call and every way it can go wrong there: an I/O error, a full
// disk, access denied, a short write (for the calls that write), and a
// crash just before the call.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace safety {

struct Injection {
  fake::Fault::Kind kind;
  int code;
  const char* what;
};

inline constexpr Injection kInjections[] = {
    {fake::Fault::kFail, 5, "an I/O error"},   {fake::Fault::kFail, 101, "a full disk"},
    {fake::Fault::kFail, 13, "access denied"}, {fake::Fault::kShortWrite, 101, "a short write"},
    {fake::Fault::kCrash, 0, "a crash"},
};

struct Scenario {
  std::string what;
  std::function<void(fake::System&)> setup;
  fake::Entry entry;
  std::vector<std::string> args;
};

// The call a run was struck at, and how.
struct Point {
  std::size_t nth;  // among all calls of the run, from 1
  fake::Call call;
  Injection injection;
  std::string Describe() const {
    return std::string(injection.what) + " at call " + std::to_string(nth) + ", " +
           fake::NameOf(call.op) + (call.name.empty() ? "" : " " + call.name);
  }
};

using Check = std::function<void(const Point&, const fake::Outcome&, const fake::System&)>;

inline fake::Outcome RunScenario(const Scenario& scenario) {
  fake::System& system = fake::Reset();
  scenario.setup(system);
  return fake::Run(scenario.entry, scenario.args);
}

// Every failure point of the scenario; returns how many runs were checked.
inline int ForEachFailurePoint(const Scenario& scenario, const Check& check) {
  RunScenario(scenario);
  const std::vector<fake::Call> calls = fake::Current().calls;
  int points = 0;
  for (std::size_t nth = 1; nth <= calls.size(); ++nth) {
    bool writes = calls[nth - 1].op == fake::Op::kWriteBytes ||
                  calls[nth - 1].op == fake::Op::kWriteStandardOutput;
    for (const Injection& injection : kInjections) {
      if (injection.kind == fake::Fault::kShortWrite && !writes) continue;
      Point point{nth, calls[nth - 1], injection};
      SCOPED_TRACE(scenario.what + ": " + point.Describe());
      fake::System& system = fake::Reset();
      scenario.setup(system);
      system.fault =
          fake::Fault{fake::Op::kAny, static_cast<int>(nth), injection.kind, injection.code};
      fake::Outcome outcome = fake::Run(scenario.entry, scenario.args);
      EXPECT_TRUE(system.fault_hit) << "the run took another way before the point";
      check(point, outcome, system);
      ++points;
    }
  }
  return points;
}

// The code at the end of a runtime failure's line "Runtime error NNN at
// ... .", or -1 when the output does not end with such a line.
inline int RuntimeErrorCode(const std::string& out) {
  std::size_t line = out.rfind("Runtime error ");
  if (line == std::string::npos || out.size() < 2 || out.compare(out.size() - 2, 2, ".\n") != 0)
    return -1;
  if (out.find('\n', line) != out.size() - 1) return -1;
  int code = -1;
  char at[4] = {};
  if (std::sscanf(out.c_str() + line, "Runtime error %d %3s", &code, at) != 2) return -1;
  if (std::string(at) != "at" || out.compare(line + 14, 3, "   ") == 0) return -1;
  // At least three digits: 005, 101, 1920.
  std::size_t digits = out.find(' ', line + 14) - (line + 14);
  return digits >= 3 ? code : -1;
}

}  // namespace safety
