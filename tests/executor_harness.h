// Drives the executor logic directly, without a host: owns the work vectors,
// the output signals and the input values, wired as the host would wire them.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "executor/executor_state.h"
#include "executor/executor_step.h"
#include "planner/swing_plan.h"

namespace swingref::testing {

struct ExecutorHarness {
  std::array<int32_t, kExecutorIWorkLength> iw{};
  std::array<double, kExecutorRWorkLength> rw{};
  std::array<double, 6> y{};
  SwingPlan plan{};
  double runCmd = 0.0;
  double repositionCmd = 0.0;
  double targetAngle = 0.0;
  double sampleRate = 100.0;

  ExecutorHarness() { executorStart(state()); }
  explicit ExecutorHarness(const SwingPlan& p) : plan(p) { executorStart(state()); }

  ExecutorState state() { return ExecutorState(iw.data(), rw.data()); }

  void step() {
    std::array<const double*, 6> sb{}, sa{};
    std::array<const double*, 4> sk{};
    for (int i = 0; i < 6; ++i) sb[i] = &plan.swingBreaks[i];
    for (int i = 0; i < 6; ++i) sa[i] = &plan.swingAccels[i];
    for (int i = 0; i < 4; ++i) sk[i] = &plan.strokeBreaks[i];
    const ExecutorInputs in{sb.data(),     sa.data(),   sk.data(), runCmd,
                            repositionCmd, targetAngle, sampleRate};
    const ExecutorOutputs out{{&y[0], &y[1], &y[2], &y[3], &y[4], &y[5]}};
    executorStep(in, state(), out);
  }

  int32_t i(int slot) const { return iw[slot]; }
  double r(int slot) const { return rw[slot]; }
  double aAcc() const { return y[0]; }
  double aVel() const { return y[1]; }
  double aPos() const { return y[2]; }
  double bAcc() const { return y[3]; }
  double bVel() const { return y[4]; }
  double bPos() const { return y[5]; }
};

// Idle in the running branch: the block reads runCmd and repositionCmd anew.
inline bool isIdle(const ExecutorHarness& h) {
  return h.i(iwork::holdMode) == 0 && h.i(iwork::aCycling) == 0 && h.i(iwork::bCycling) == 0 &&
         h.i(iwork::runLatch) == 0 && h.i(iwork::aRepositionTaken) == 0 &&
         h.i(iwork::bRepositionTaken) == 0;
}

// In hold with no move running or due: the block reads its commands anew.
inline bool inHoldIdle(const ExecutorHarness& h) {
  return h.i(iwork::holdMode) == 1 && h.i(iwork::aMoveActive) == 0 && h.i(iwork::bMoveActive) == 0;
}

inline bool allFinite(const ExecutorHarness& h) {
  for (double x : h.rw)
    if (!std::isfinite(x)) return false;
  for (double x : h.y)
    if (!std::isfinite(x)) return false;
  return true;
}

// FNV-1a over bytes: a digest of whole traces, compared across builds and against goldens.
struct TraceDigest {
  uint64_t h = 1469598103934665603ULL;
  void mix(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= c[i];
      h *= 1099511628211ULL;
    }
  }
  // Every work-vector slot and output after a step.
  void record(const ExecutorHarness& x) {
    mix(x.iw.data(), sizeof x.iw);
    mix(x.rw.data(), sizeof x.rw);
    mix(x.y.data(), sizeof x.y);
  }
};

}  // namespace swingref::testing
