// Drives the executor logic directly, without a host: owns the work vectors,
// the output signals and the input values, wired as the host would wire them.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "executor/executor_phase.h"
#include "executor/executor_state.h"
#include "executor/executor_step.h"
#include "planner/swing_plan.h"

namespace swingref::testing {

// The typical run's plan: angle 30, speed limit 1, acceleration 2, rate 100,
// as examples/typical.toml gives the planner.
inline SwingPlan typicalPlan() { return computeSwingPlan(30, 1, 2, 100); }

// The executor's record (its work vectors) with the output signals and the
// input values, wired as a host wires its ports: anything that reads a record
// (the predicates, the phases, the event timeline) reads a harness. The
// harness is the inputs a step is passed, so that setting runCmd sets what
// the next step reads, and a step copies nothing. The plan inputs' element
// pointers and the output pointers are wired once, so that a step costs the
// logic alone (the benchmarks time it); a copy wires its own.
struct ExecutorHarness : ExecutorRecord, ExecutorInputs {
  std::array<double, 6> y{};
  SwingPlan plan{};

  ExecutorHarness() : ExecutorHarness(SwingPlan{}) {}
  explicit ExecutorHarness(const SwingPlan& p)
      : ExecutorInputs{nullptr, nullptr, nullptr, 0.0, 0.0, 0.0, 100.0}, plan(p) {
    wire();
    executorStart(state());
  }
  ExecutorHarness(const ExecutorHarness& other)
      : ExecutorRecord(other), ExecutorInputs(other), y(other.y), plan(other.plan) {
    wire();
  }
  ExecutorHarness& operator=(const ExecutorHarness& other) {
    static_cast<ExecutorRecord&>(*this) = other;
    static_cast<ExecutorInputs&>(*this) = other;
    y = other.y;
    plan = other.plan;
    wire();
    return *this;
  }

  void step() { executorStep(*this, state(), out_); }
  // The inputs and outputs as step() passes them, for calling one branch of
  // the step directly.
  const ExecutorInputs& inputs() const { return *this; }
  const ExecutorOutputs& outputs() const { return out_; }
  template <class Until>
  void stepUntil(Until reached) {
    while (!reached(*this)) step();
  }

  int32_t i(int slot) const { return iw[slot]; }
  double r(int slot) const { return rw[slot]; }
  double aAcc() const { return y[0]; }
  double aVel() const { return y[1]; }
  double aPos() const { return y[2]; }
  double bAcc() const { return y[3]; }
  double bVel() const { return y[4]; }
  double bPos() const { return y[5]; }

 private:
  void wire() {
    for (int k = 0; k < 6; ++k) breaks_[k] = &plan.swingBreaks[k];
    for (int k = 0; k < 6; ++k) accels_[k] = &plan.swingAccels[k];
    for (int k = 0; k < 4; ++k) strokes_[k] = &plan.strokeBreaks[k];
    for (int k = 0; k < 6; ++k) out_.y[k] = &y[k];
    swingBreaks = breaks_.data();
    swingAccels = accels_.data();
    strokeBreaks = strokes_.data();
  }

  std::array<const double*, 6> breaks_{};
  std::array<const double*, 6> accels_{};
  std::array<const double*, 4> strokes_{};
  ExecutorOutputs out_{};
};

// Idle in the running branch: the block reads runCmd and repositionCmd anew.
inline bool isIdle(const ExecutorHarness& h) { return swingref::isIdle(h.state()); }

// In hold with no move running or due: the block reads its commands anew.
inline bool inHoldIdle(const ExecutorHarness& h) { return holdIsIdle(h.state()); }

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
