// Whole traces (every work-vector slot and output at every step) of the
// scenarios whose commands follow the usual protocol, against their digests
// in tests/goldens/digests.txt. The digests were taken from a build of the
// plain rules without the mends for stuck states, so any change that alters a
// single bit of these runs fails here, naming the case; the event timelines of
// the examples (test_events) show where.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "tests/executor_harness.h"
#include "tests/goldens.h"

namespace swingref {
namespace {

using testing::ExecutorHarness;
using testing::TraceDigest;

struct DefinedScenario {
  const char* name;
  int steps;
  std::function<void(ExecutorHarness&, int)> commands;  // set before step n
  double sampleRate = 100;
};

// The case's name in the test's name and in the golden.
std::string nameOf(const DefinedScenario& c) {
  std::string name = c.name;
  if (name.ends_with("AtRate")) name += std::to_string(static_cast<int>(c.sampleRate));
  return name;
}

void PrintTo(const DefinedScenario& c, std::ostream* os) { *os << c.name; }

class DefinedScenarios : public ::testing::TestWithParam<DefinedScenario> {};

TEST_P(DefinedScenarios, TraceIsThatOfThePlainRules) {
  const DefinedScenario& c = GetParam();
  TraceDigest t;
  ExecutorHarness h(testing::typicalPlan());
  h.sampleRate = c.sampleRate;
  for (int n = 0; n < c.steps; ++n) {
    c.commands(h, n);
    h.step();
    t.record(h);
  }
  testing::expectGoldenDigest("trace " + nameOf(c), testing::hexDigest(t.h));
}

// A run whose stop, repositions and rate follow the usual protocol, at rate R.
DefinedScenario runStopAndRepositionAt(int R) {
  return {"RunStopRepositionAndReturnAtRate", 15000,
          [](ExecutorHarness& h, int n) {
            h.runCmd = n < 4000;
            h.repositionCmd = (n >= 9000 && n < 12000);
            h.targetAngle = n < 10000 ? 33 : 200;
          },
          static_cast<double>(R)};
}

const DefinedScenario kScenarios[] = {
    {"RunThenStopAtMinusArc", 9000, [](ExecutorHarness& h, int n) { h.runCmd = n < 3000; }},
    {"RepositionAtIdleWithHoldAngleChanges", 2000,
     [](ExecutorHarness& h, int n) {
       h.repositionCmd = n < 1200;
       h.targetAngle = n < 400 ? 60 : n < 800 ? 120 : -120;
     }},
    {"RunThenStopAtPlusArc", 9000, [](ExecutorHarness& h, int n) { h.runCmd = n < 5000; }},
    {"StopPulsesThatMissAndHitABoundary", 12000,
     [](ExecutorHarness& h, int n) {
       h.runCmd = (n >= 2000 && n < 2100) ? 0 : (n == 6696 ? 0 : 1);
     }},
    {"StopAtTheEndOfTheLeadIn", 6000, [](ExecutorHarness& h, int n) { h.runCmd = n < 1359; }},
    {"RunAndRepositionAtIdleTogether", 600,
     [](ExecutorHarness& h, int) {
       h.runCmd = 1;
       h.repositionCmd = 1;
       h.targetAngle = 60;
     }},
    {"RepositionAsTheRunStops", 9000,
     [](ExecutorHarness& h, int n) {
       h.runCmd = n < 3000 ? 1 : 0;
       h.repositionCmd = n >= 3000;
       h.targetAngle = 45;
     }},
    {"RepositionDuringTheSwing", 9000,
     [](ExecutorHarness& h, int n) {
       h.runCmd = 1;
       h.repositionCmd = n >= 3000;
       h.targetAngle = -45;
     }},
    {"RepositionAfterTheStopWithAnAngleChange", 12000,
     [](ExecutorHarness& h, int n) {
       h.runCmd = n < 3000;
       h.repositionCmd = n >= 7000 && n < 9000;
       h.targetAngle = n < 7600 ? 170 : -10;
     }},
    {"HoldAngleChangeThenReturn", 1200,
     [](ExecutorHarness& h, int n) {
       h.repositionCmd = n < 600;
       h.targetAngle = n < 300 ? 60 : -60;
     }},
    {"ReleaseAndAngleChangeTogether", 1200,
     [](ExecutorHarness& h, int n) {
       h.repositionCmd = n < 301 ? 1 : 0;
       h.targetAngle = n < 300 ? 60 : 120;
     }},
    runStopAndRepositionAt(10),
    runStopAndRepositionAt(50),
    runStopAndRepositionAt(100),
    runStopAndRepositionAt(1000),
};

INSTANTIATE_TEST_SUITE_P(UsualProtocol, DefinedScenarios, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<DefinedScenario>& param) {
                           return nameOf(param.param);
                         });

TEST(DefinedScenarioDigests, EveryLineIsOneOfTheScenarios) {
  std::set<std::string> made;
  for (const DefinedScenario& c : kScenarios) made.insert(nameOf(c));
  testing::expectNoStaleDigests("trace", made);
}

}  // namespace
}  // namespace swingref
