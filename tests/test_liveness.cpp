// Liveness of the executor over random histories of commands, rates and
// angles, under plans that computeSwingPlan makes from sensible inputs: once
// runCmd and repositionCmd are both held at 0 the block is idle again within
// the bound of tests/settle_bound.h (its derivation is there), no output or
// state is ever NaN or infinite while every input is finite, and instances fed
// the same inputs stay identical however their steps interleave with each
// other's and with those of an instance fed something else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "executor/executor_state.h"
#include "planner/swing_plan.h"
#include "tests/executor_harness.h"
#include "tests/phase_assertions.h"
#include "tests/settle_bound.h"

namespace swingref {
namespace {

using testing::allFinite;
using testing::atIdle;
using testing::ExecutorHarness;
using testing::isIdle;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool sameState(const ExecutorHarness& x, const ExecutorHarness& y) {
  return std::memcmp(x.iw.data(), y.iw.data(), sizeof x.iw) == 0 &&
         std::memcmp(x.rw.data(), y.rw.data(), sizeof x.rw) == 0 &&
         std::memcmp(x.y.data(), y.y.data(), sizeof x.y) == 0;
}

// Draws from the engine's raw output only, so the histories are the same with
// every standard library.
class Draw {
 public:
  explicit Draw(uint64_t seed) : engine_(seed) {}
  uint64_t below(uint64_t n) { return engine_() % n; }
  bool chance(double p) { return unit() < p; }
  double unit() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
  double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
  template <size_t N>
  double of(const double (&table)[N]) {
    return table[below(N)];
  }

 private:
  std::mt19937_64 engine_;
};

struct Inputs {
  double runCmd = 0, repositionCmd = 0, targetAngle = 0, sampleRate = 100;
  void applyTo(ExecutorHarness& h) const {
    h.runCmd = runCmd;
    h.repositionCmd = repositionCmd;
    h.targetAngle = targetAngle;
    h.sampleRate = sampleRate;
  }
};

// A plan of a sensible swing and the rate it was made for, its period short
// enough for thousands of runs.
struct SensiblePlan {
  SwingPlan plan;
  double rate;
  double period() const { return std::max(plan.swingBreaks[5], 10.0); }
};

SensiblePlan sensiblePlan(Draw& d) {
  for (;;) {
    const double angle = d.chance(0.03) ? 0.0 : d.in(0.5, 90.0) * (d.chance(0.5) ? 1 : -1);
    const double rate =
        d.chance(0.5) ? d.of({20.0, 50.0, 100.0, 200.0}) : std::floor(d.in(20, 200));
    const SwingPlan p = computeSwingPlan(angle, d.in(0.2, 10.0), d.in(0.5, 20.0), rate);
    // See LeadOutWhoseHalfPeriodIsItsLastSampleEnds below.
    if (p.swingBreaks[5] <= 3000) return {p, rate};
  }
}

// One segment of a history: commands held for a number of steps. The command
// values include those the usual protocol never sends: runCmd 2, -1, 0.5 and
// NaN, repositionCmd pulses shorter than a period, raised during a stop or
// released before hold, rates that change mid-profile or fall below 1 (frozen
// steps), angles that change during moves, and NaN angles.
struct HistoryDraw {
  Draw& d;
  bool finite;
  double planRate;
  double period;

  Inputs next(const Inputs& last) {
    Inputs in = last;
    if (d.chance(0.5)) {
      in.runCmd = d.chance(0.85) ? d.of({0.0, 1.0}) : d.of({2.0, -1.0, 0.5, 1.5, -0.0});
      if (!finite && d.chance(0.1)) in.runCmd = kNaN;
    }
    if (d.chance(0.4)) {
      in.repositionCmd = d.chance(0.85) ? d.of({0.0, 1.0}) : d.of({0.5, 2.0, -0.0});
      if (!finite && d.chance(0.1)) in.repositionCmd = kNaN;
    }
    if (d.chance(0.3)) {
      in.targetAngle = d.chance(0.2) ? d.of({0.0, 60.0, -60.0, 120.0, 180.0}) : d.in(-360, 360);
      if (!finite && d.chance(0.2)) in.targetAngle = kNaN;
    }
    if (d.chance(0.15)) {
      in.sampleRate =
          d.chance(0.1) ? d.of({0.0, 0.5, -3.0}) : std::floor(planRate * d.in(0.5, 2.0));
      if (!finite && d.chance(0.2)) in.sampleRate = kNaN;
    }
    return in;
  }

  // Mostly a fraction of a period, sometimes a few samples, sometimes long.
  int duration() {
    const double r = d.unit();
    if (r < 0.3) return 1 + static_cast<int>(d.below(5));
    if (r < 0.9) return 1 + static_cast<int>(d.below(static_cast<uint64_t>(period / 2 + 1)));
    return 1 + static_cast<int>(d.below(static_cast<uint64_t>(2 * period + 1)));
  }
};

// Holds both commands at 0 at a constant valid rate with the angle still
// moving; returns the samples taken to be idle, or -1 past the bound.
int settle(ExecutorHarness& h, Draw& d, double rate, bool finite, std::string& why) {
  h.runCmd = 0.0;
  h.repositionCmd = 0.0;
  h.sampleRate = rate;
  const testing::SettleBound bound = testing::settleBound(h, rate);
  for (int n = 0;; ++n) {
    if (isIdle(h)) return n;
    if (n > bound.total()) {
      why = "not idle after " + std::to_string(n) + " samples; bound " +
            std::to_string(bound.total()) + " (cycling " + std::to_string(bound.cycling) +
            ", moves " + std::to_string(bound.movesToCircle) + ", hold change " +
            std::to_string(bound.holdChange) + ", return " + std::to_string(bound.ret) + ")";
      return -1;
    }
    if (d.chance(0.01)) h.targetAngle = finite ? d.in(-360, 360) : kNaN;
    h.step();
    if (finite && !allFinite(h)) {
      why = "non-finite state while settling";
      return -1;
    }
  }
}

std::string describe(const ExecutorHarness& h) {
  std::string s = "iw";
  for (int32_t v : h.iw) s += " " + std::to_string(v);
  s += " | rw";
  for (double v : h.rw) s += " " + std::to_string(v);
  return s;
}

TEST(Liveness, ReleasingBothCommandsReturnsToIdleWithinTheBound) {
  constexpr int kHistories = 3000;
  Draw d(0x5eed0001);
  int finiteHistories = 0;
  for (int history = 0; history < kHistories; ++history) {
    const bool finite = history % 2 == 0;
    const SensiblePlan plan = sensiblePlan(d);
    ExecutorHarness h(plan.plan);
    HistoryDraw draw{d, finite, plan.rate, plan.period()};
    Inputs in;
    in.sampleRate = plan.rate;
    const int segments = 1 + static_cast<int>(d.below(12));
    bool ok = true;
    for (int seg = 0; seg < segments && ok; ++seg) {
      in = draw.next(in);
      in.applyTo(h);
      for (int n = draw.duration(); n > 0 && ok; --n) {
        h.step();
        if (finite && !allFinite(h)) {
          ADD_FAILURE() << "history " << history << ": non-finite state during the history, "
                        << describe(h);
          ok = false;
        }
      }
    }
    if (!ok) break;
    const double rate = std::floor(plan.rate * d.in(0.5, 2.0));
    std::string why;
    const int took = settle(h, d, rate, finite, why);
    ASSERT_GE(took, 0) << "history " << history << " (seed 0x5eed0001): " << why << "\n"
                       << describe(h);
    // Idle means still: further samples write nothing and change nothing.
    const ExecutorHarness before = h;
    for (int n = 0; n < 5; ++n) h.step();
    ASSERT_TRUE(sameState(before, h)) << "history " << history << " moves while idle";
    finiteHistories += finite;
  }
  EXPECT_EQ(finiteHistories, kHistories / 2);
}

TEST(Liveness, InstancesFedTheSameInputsStayIdenticalAndIndependent) {
  Draw d(0x5eed0002);
  for (int history = 0; history < 300; ++history) {
    const SensiblePlan plan = sensiblePlan(d), otherPlan = sensiblePlan(d);
    ExecutorHarness first(plan.plan), second(plan.plan), other(otherPlan.plan);
    HistoryDraw draw{d, history % 2 == 0, plan.rate, plan.period()};
    HistoryDraw otherDraw{d, false, otherPlan.rate, otherPlan.period()};
    Inputs in, otherIn;
    in.sampleRate = plan.rate;
    otherIn.sampleRate = otherPlan.rate;
    for (int seg = 0; seg < 8; ++seg) {
      in = draw.next(in);
      in.applyTo(first);
      in.applyTo(second);
      for (int n = draw.duration(); n > 0; --n) {
        // The other instance, on its own commands, steps between the two or
        // around them, and the order of the two changes from step to step.
        if (d.chance(0.2)) {
          otherIn = otherDraw.next(otherIn);
          otherIn.applyTo(other);
        }
        const bool firstFirst = d.chance(0.5);
        (firstFirst ? first : second).step();
        other.step();
        (firstFirst ? second : first).step();
      }
      ASSERT_TRUE(sameState(first, second)) << "history " << history << " segment " << seg;
    }
    // Restarting one instance leaves the other as it is.
    const ExecutorHarness kept = second;
    executorStart(first.state());
    ASSERT_TRUE(sameState(kept, second));
  }
}

// --- Scripted histories ------------------------------------------------------
// The protocol breaches named in the sequencing rules, each in a form that the
// random histories reach only by chance, checked against the same bound.

struct Scripted {
  const char* name;
  std::vector<std::pair<int, Inputs>> segments;  // steps, then inputs held for them
};

TEST(Liveness, ScriptedProtocolBreachesReturnToIdleWithinTheBound) {
  const SwingPlan typical = testing::typicalPlan();
  auto in = [](double run, double reposition, double angle = 45, double rate = 100) {
    return Inputs{run, reposition, angle, rate};
  };
  const Scripted cases[] = {
      {"runCmd 2 latches nothing", {{50, in(2, 0)}, {50, in(1, 0)}}},
      {"runCmd NaN at idle", {{50, in(kNaN, 0)}, {10, in(1, 0)}}},
      {"reposition dropped after B took it", {{5361, in(1, 0)}, {1, in(1, 1)}, {3000, in(1, 0)}}},
      {"reposition dropped after A took it", {{4027, in(1, 0)}, {1, in(1, 1)}, {3000, in(1, 0)}}},
      {"reposition raised during the stop", {{4000, in(1, 0)}, {1361, in(0, 0)}, {1, in(0, 1)}}},
      {"reposition pulse during the lead-in", {{1000, in(1, 0)}, {400, in(1, 1)}}},
      {"rate change during the lead-out", {{4030, in(1, 0)}, {600, in(0, 0, 45, 37)}}},
      {"rate change during a hold move",
       {{300, in(0, 1, 60)}, {20, in(0, 1, 120)}, {5, in(0, 1, 120, 10)}}},
      {"frozen steps during a move", {{100, in(0, 1, 60)}, {50, in(0, 1, 60, 0)}}},
      {"NaN angle taken up at idle", {{300, in(0, 1, kNaN)}}},
      {"NaN angle in hold", {{300, in(0, 1, 60)}, {20, in(0, 1, kNaN)}}},
      {"angle W to -W in hold", {{300, in(0, 1, 60)}, {5, in(0, 1, -60)}}},
      {"release during a hold change", {{300, in(0, 1, 60)}, {1, in(0, 1, 120)}, {1, in(0, 0)}}},
  };
  for (const Scripted& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutorHarness h(typical);
    for (const auto& [steps, inputs] : c.segments) {
      inputs.applyTo(h);
      for (int n = 0; n < steps; ++n) h.step();
    }
    Draw d(1);
    std::string why;
    EXPECT_GE(settle(h, d, 100, false, why), 0) << why;
  }
}

// Reproducer, left disabled for the executor's owner: a plan whose half period
// falls on its stroke's last sample (cycleMid = s3 = 1; computeSwingPlan makes
// it for ramps shorter than half a sample, here 0.00064 degrees at speed limit
// 0.5, acceleration 10000, rate 1000) restarts every lead-out at k = cycleMid,
// so a stop never ends and the block never reads its commands again.
TEST(Liveness, LeadOutWhoseHalfPeriodIsItsLastSampleEnds) {
  const SwingPlan p = computeSwingPlan(0.000634867324, 0.5, 10000, 1000);
  ASSERT_EQ(p.swingBreaks, (std::array<double, 6>{0, 0, 1, 1, 2, 2}));
  ASSERT_EQ(p.strokeBreaks, (std::array<double, 4>{0, 0, 1, 1}));
  ExecutorHarness h(p);
  h.sampleRate = 1000;
  h.runCmd = 1;
  for (int n = 0; n < 20; ++n) h.step();
  h.runCmd = 0;
  for (int n = 0; n < 100 && !isIdle(h); ++n) h.step();
  EXPECT_TRUE(atIdle(h));
}

}  // namespace
}  // namespace swingref
