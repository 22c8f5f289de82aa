// Prints digests of plans over a grid of inputs and of whole executor traces.
// Built once at -O0 and once at -O3 -march=native; the two must print the same.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "planner/swing_plan.h"
#include "tests/executor_harness.h"

using swingref::SwingPlan;
using swingref::testing::ExecutorHarness;
using swingref::testing::TraceDigest;

namespace {

uint64_t planDigest() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double angles[] = {0, 1, 7.5, 30, -30, 45, 90, 179.9, 1e-7, 1e6, nan};
  const double speeds[] = {0, 0.1, 0.5, 1, 5, 5.116633539732439, 100, 1e9};
  const double accels[] = {0, 0.3, 1, 2, 5.5, 8, 1e4};
  const double rates[] = {0.9, 20, 50, 100, 100.9, 1000, 48000, -100, 2147483647.0};
  TraceDigest d;
  for (double a : angles)
    for (double v : speeds)
      for (double g : accels)
        for (double r : rates) {
          const SwingPlan p = swingref::computeSwingPlan(a, v, g, r);
          d.mix(&p, sizeof p);
        }
  return d.h;
}

template <class Commands>
uint64_t traceDigest(const SwingPlan& plan, int steps, Commands commands) {
  TraceDigest d;
  ExecutorHarness h(plan);
  for (int n = 0; n < steps; ++n) {
    commands(h, n);
    h.step();
    d.record(h);
  }
  return d.h;
}

}  // namespace

int main() {
  std::printf("plans %016llx\n", static_cast<unsigned long long>(planDigest()));
  const SwingPlan typical = swingref::computeSwingPlan(30, 1, 2, 100);
  const SwingPlan fast = swingref::computeSwingPlan(45, 2, 3, 1000);
  const uint64_t traces[] = {
      traceDigest(typical, 20000,
                  [](ExecutorHarness& h, int n) {
                    h.runCmd = n < 3000 ? 1 : 0;
                    h.repositionCmd = n >= 8000 && n < 15000 ? 1.0 : 0.0;
                    h.targetAngle = n < 11000 ? 60 : n < 13000 ? 120 : -120;
                  }),
      traceDigest(fast, 200000,
                  [](ExecutorHarness& h, int n) {
                    h.sampleRate = 1000;
                    h.runCmd = n < 90000 ? 1 : 0;
                    h.repositionCmd = n >= 60000 && n < 150000 ? 1.0 : 0.0;
                    h.targetAngle = 0.001 * n;
                  }),
  };
  for (uint64_t t : traces) std::printf("trace %016llx\n", static_cast<unsigned long long>(t));
}
