// Whole traces (every work-vector slot and output at every step) of the
// scenarios whose commands follow the usual protocol. The hashes were taken
// from a build of the plain rules without the mends for stuck states, so any
// change that alters a single bit of these runs fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/executor_harness.h"

namespace swingref {
namespace {

using testing::ExecutorHarness;
using testing::TraceDigest;

TEST(DefinedScenarios, TracesAreThoseOfThePlainRules) {
  const SwingPlan P = computeSwingPlan(30, 1, 2, 100);
  std::vector<uint64_t> got;
  auto sc = [&](auto f, int steps) {
    TraceDigest t;
    ExecutorHarness h(P);
    for (int n = 0; n < steps; ++n) {
      f(h, n);
      h.step();
      t.record(h);
    }
    got.push_back(t.h);
  };
  sc([](ExecutorHarness& h, int n) { h.runCmd = n < 3000; }, 9000);
  sc(
      [](ExecutorHarness& h, int n) {
        h.repositionCmd = n < 1200;
        h.targetAngle = n < 400 ? 60 : n < 800 ? 120 : -120;
      },
      2000);
  sc([](ExecutorHarness& h, int n) { h.runCmd = n < 5000; }, 9000);
  sc([](ExecutorHarness& h,
        int n) { h.runCmd = (n >= 2000 && n < 2100) ? 0 : (n == 6696 ? 0 : 1); },
     12000);
  sc([](ExecutorHarness& h, int n) { h.runCmd = n < 1359; }, 6000);
  sc(
      [](ExecutorHarness& h, int) {
        h.runCmd = 1;
        h.repositionCmd = 1;
        h.targetAngle = 60;
      },
      600);
  sc(
      [](ExecutorHarness& h, int n) {
        h.runCmd = n < 3000 ? 1 : 0;
        h.repositionCmd = n >= 3000;
        h.targetAngle = 45;
      },
      9000);
  sc(
      [](ExecutorHarness& h, int n) {
        h.runCmd = 1;
        h.repositionCmd = n >= 3000;
        h.targetAngle = -45;
      },
      9000);
  sc(
      [](ExecutorHarness& h, int n) {
        h.runCmd = n < 3000;
        h.repositionCmd = n >= 7000 && n < 9000;
        h.targetAngle = n < 7600 ? 170 : -10;
      },
      12000);
  sc(
      [](ExecutorHarness& h, int n) {
        h.repositionCmd = n < 600;
        h.targetAngle = n < 300 ? 60 : -60;
      },
      1200);
  sc(
      [](ExecutorHarness& h, int n) {
        h.repositionCmd = n < 301 ? 1 : 0;
        h.targetAngle = n < 300 ? 60 : 120;
      },
      1200);
  for (int R : {10, 50, 100, 1000})
    sc(
        [R](ExecutorHarness& h, int n) {
          h.sampleRate = R;
          h.runCmd = n < 4000;
          h.repositionCmd = (n >= 9000 && n < 12000);
          h.targetAngle = n < 10000 ? 33 : 200;
        },
        15000);
  const uint64_t want[] = {
      0x4b491c54d5eaf74bULL, 0x3f516358115e8a6eULL, 0xdf69ac30105f75e8ULL, 0x1d590736aa9b744aULL,
      0xff6aa46c5fab50cbULL, 0xcb00348c2a489e67ULL, 0x76bdabbfaab9fed3ULL, 0xc67aaf4b7e51e50bULL,
      0x2c816f933203a994ULL, 0x2b4e62e5dce85f6eULL, 0xe2cc3cd53dc0d013ULL, 0x43c039ed89d36ffeULL,
      0xc6e53e734d4e973fULL, 0x6fee10b6c8304647ULL, 0xafebb18f200e1ca3ULL,
  };
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "scenario " << i;
}

}  // namespace
}  // namespace swingref
