// Whole traces (every work-vector slot and output at every step) of the
// scenarios whose commands follow the usual protocol. The digests were taken
// from a build of the plain rules without the mends for stuck states, so any
// change that alters a single bit of these runs fails here, naming the case;
// the event timelines of the examples (test_events) show where.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/executor_harness.h"

namespace swingref {
namespace {

using testing::ExecutorHarness;
using testing::TraceDigest;

struct DefinedScenario {
  const char* name;
  int steps;
  std::function<void(ExecutorHarness&, int)> commands;  // set before step n
  uint64_t digest;
  double sampleRate = 100;
};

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
  EXPECT_EQ(t.h, c.digest) << std::hex << "0x" << t.h;
}

// A run whose stop, repositions and rate follow the usual protocol, at rate R.
DefinedScenario runStopAndRepositionAt(int R, uint64_t digest) {
  return {"RunStopRepositionAndReturnAtRate", 15000,
          [](ExecutorHarness& h, int n) {
            h.runCmd = n < 4000;
            h.repositionCmd = (n >= 9000 && n < 12000);
            h.targetAngle = n < 10000 ? 33 : 200;
          },
          digest, static_cast<double>(R)};
}

const DefinedScenario kScenarios[] = {
    {"RunThenStopAtMinusArc", 9000, [](ExecutorHarness& h, int n) { h.runCmd = n < 3000; },
     0x4b491c54d5eaf74bULL},
    {"RepositionAtIdleWithHoldAngleChanges", 2000,
     [](ExecutorHarness& h, int n) {
       h.repositionCmd = n < 1200;
       h.targetAngle = n < 400 ? 60 : n < 800 ? 120 : -120;
     },
     0x3f516358115e8a6eULL},
    {"RunThenStopAtPlusArc", 9000, [](ExecutorHarness& h, int n) { h.runCmd = n < 5000; },
     0xdf69ac30105f75e8ULL},
    {"StopPulsesThatMissAndHitABoundary", 12000,
     [](ExecutorHarness& h, int n) {
       h.runCmd = (n >= 2000 && n < 2100) ? 0 : (n == 6696 ? 0 : 1);
     },
     0x1d590736aa9b744aULL},
    {"StopAtTheEndOfTheLeadIn", 6000, [](ExecutorHarness& h, int n) { h.runCmd = n < 1359; },
     0xff6aa46c5fab50cbULL},
    {"RunAndRepositionAtIdleTogether", 600,
     [](ExecutorHarness& h, int) {
       h.runCmd = 1;
       h.repositionCmd = 1;
       h.targetAngle = 60;
     },
     0xcb00348c2a489e67ULL},
    {"RepositionAsTheRunStops", 9000,
     [](ExecutorHarness& h, int n) {
       h.runCmd = n < 3000 ? 1 : 0;
       h.repositionCmd = n >= 3000;
       h.targetAngle = 45;
     },
     0x76bdabbfaab9fed3ULL},
    {"RepositionDuringTheSwing", 9000,
     [](ExecutorHarness& h, int n) {
       h.runCmd = 1;
       h.repositionCmd = n >= 3000;
       h.targetAngle = -45;
     },
     0xc67aaf4b7e51e50bULL},
    {"RepositionAfterTheStopWithAnAngleChange", 12000,
     [](ExecutorHarness& h, int n) {
       h.runCmd = n < 3000;
       h.repositionCmd = n >= 7000 && n < 9000;
       h.targetAngle = n < 7600 ? 170 : -10;
     },
     0x2c816f933203a994ULL},
    {"HoldAngleChangeThenReturn", 1200,
     [](ExecutorHarness& h, int n) {
       h.repositionCmd = n < 600;
       h.targetAngle = n < 300 ? 60 : -60;
     },
     0x2b4e62e5dce85f6eULL},
    {"ReleaseAndAngleChangeTogether", 1200,
     [](ExecutorHarness& h, int n) {
       h.repositionCmd = n < 301 ? 1 : 0;
       h.targetAngle = n < 300 ? 60 : 120;
     },
     0xe2cc3cd53dc0d013ULL},
    runStopAndRepositionAt(10, 0x43c039ed89d36ffeULL),
    runStopAndRepositionAt(50, 0xc6e53e734d4e973fULL),
    runStopAndRepositionAt(100, 0x6fee10b6c8304647ULL),
    runStopAndRepositionAt(1000, 0xafebb18f200e1ca3ULL),
};

INSTANTIATE_TEST_SUITE_P(UsualProtocol, DefinedScenarios, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<DefinedScenario>& param) {
                           const DefinedScenario& c = param.param;
                           std::string name = c.name;
                           if (name.ends_with("AtRate"))
                             name += std::to_string(static_cast<int>(c.sampleRate));
                           return name;
                         });

}  // namespace
}  // namespace swingref
