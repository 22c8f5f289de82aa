// The per-step benchmarks and their floors counted in instructions rather
// than timed: each body of bench/*_rig.h runs with a state of its own that,
// under callgrind, collects only while the body's steps run (the loop and the
// batches, not the setup, the paused parts or the clock), so that the count
// does not move with the machine's load. Each body's count is dumped under
// its benchmark's name; the program prints, one line each, the name, the
// steps counted and what the benchmark is held against (a floor, parts
// joined by '+', '-' for nothing, or "floor" for a floor). scripts/bench runs
// it as
//   valgrind --tool=callgrind --collect-atstart=no build-bench/bin/swingref_instruction_counts
// and reads the dumps; without callgrind it counts nothing.
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/executor_rig.h"
#include "bench/floor_rig.h"
#include "bench/model_rig.h"
#include "bench/planner_rig.h"
#include "bench/trace_rig.h"
#include "common/numeric.h"

namespace swingref::bench {
namespace {

// A benchmark state for the bodies: a given number of steps (or the first
// batches reaching it), collected while the steps run.
class CountedState {
 public:
  struct [[gnu::unused]] Value {};
  class Iterator {
   public:
    Iterator(CountedState* state, int64_t left) : state_(state), left_(left) {}
    Value operator*() const noexcept { return {}; }
    Iterator& operator++() noexcept {
      --left_;
      return *this;
    }
    bool operator!=(const Iterator&) noexcept {
      if (left_ != 0) [[likely]]
        return true;
      state_->collect(false);
      return false;
    }

   private:
    CountedState* state_;
    int64_t left_;
  };

  CountedState(int64_t steps, std::vector<int64_t> args) : steps_(steps), args_(std::move(args)) {}
  Iterator begin() noexcept {
    done_ = steps_;
    collect(true);
    return {this, steps_};
  }
  Iterator end() noexcept { return {this, 0}; }
  bool KeepRunningBatch(int64_t n) noexcept {
    collect(false);
    if (done_ >= steps_ || !error_.empty()) return false;
    done_ += n;
    collect(true);
    return true;
  }
  void PauseTiming() noexcept { collect(false); }
  void ResumeTiming() noexcept { collect(true); }
  // A body that times its steps itself has timed them by now.
  void SetIterationTime(double) noexcept { collect(false); }
  void SetItemsProcessed(int64_t) noexcept {}
  int64_t iterations() const noexcept { return done_; }
  int64_t range(size_t k) const noexcept { return args_[k]; }
  void SkipWithError(const char* why) { error_ = why; }
  const std::string& error() const noexcept { return error_; }

 private:
  // Out of line, as a benchmark state's start and finish are, so that a body
  // is compiled around its loop as in the benchmark.
  [[gnu::noinline]] void collect(bool on) noexcept {
    if (on == collecting_) return;
    CALLGRIND_TOGGLE_COLLECT;
    collecting_ = on;
  }
  int64_t steps_;
  int64_t done_ = 0;
  std::vector<int64_t> args_;
  std::string error_;
  bool collecting_ = false;
};

// The clock of a body that times its steps itself, stopped, so that the
// count is the steps'.
struct StoppedClock {
  static std::chrono::steady_clock::time_point now() noexcept { return {}; }
};

// The floors that bench/floor_bench.cpp compiles as the blocks are.
SWINGREF_FLOOR_CLONES void floorMoveSample0And90Cloned(CountedState& state) {
  floorMoveSamples<true>(state);
}
SWINGREF_FLOOR_CLONES void floorPlanCloned(CountedState& state) { floorPlanArithmetic(state); }

struct Count {
  const char* name;
  const char* against;
  void (*body)(CountedState&);
  int64_t steps = 1 << 17;
  std::vector<int64_t> args = {};
};

const std::vector<Count>& counts() {
  static const std::vector<Count> all = {
      {"BM_ExecutorSwing", "BM_FloorSwingArithmetic", executorSwing<CountedState>},
      {"BM_ExecutorMove/manual_time", "BM_FloorMoveSampleArithmetic0And90",
       executorMove<StoppedClock, CountedState>},
      {"BM_PlanCompute/30/1/2/100",
       "BM_FloorPlanArithmetic/30/1/2/100",
       planCompute<CountedState>,
       1 << 14,
       {30, 1, 2, 100}},
      {"BM_PlanCompute/30/10/2/100",
       "BM_FloorPlanArithmetic/30/10/2/100",
       planCompute<CountedState>,
       1 << 14,
       {30, 10, 2, 100}},
      {"BM_PlannerStepUnchanged", "-", plannerStepUnchanged<CountedState>},
      {"BM_ExecutorHoldIdle", "-", executorHoldIdle<CountedState>},
      {"BM_ModelStep", "BM_PlannerStepUnchanged+BM_ExecutorSwing", modelStep<CountedState>},
      {"BM_CsvRow", "BM_FormatRowToChars", csvRows<false, CountedState>, 1 << 15},
      {"BM_MatRow", "BM_FloorMatRowCopies", matRow<CountedState>, kMatBatchRows},
      {"BM_FloorSwingArithmetic", "floor", floorSwingArithmetic<CountedState>},
      {"BM_FloorMoveSampleArithmetic0And90", "floor", floorMoveSample0And90Cloned},
      {"BM_FloorPlanArithmetic/30/1/2/100", "floor", floorPlanCloned, 1 << 14, {30, 1, 2, 100}},
      {"BM_FloorPlanArithmetic/30/10/2/100", "floor", floorPlanCloned, 1 << 14, {30, 10, 2, 100}},
      {"BM_FormatRowToChars", "floor", formatRowToChars<CountedState>, 1 << 13},
      {"BM_FloorMatRowCopies", "floor", floorMatRowCopies<CountedState>, kMatBatchRows},
  };
  return all;
}

}  // namespace
}  // namespace swingref::bench

// With --list, the names and what each is held against, nothing run; with
// names, those alone are counted.
int main(int argc, char** argv) {
  using namespace swingref::bench;
  const std::vector<std::string> only(argv + 1, argv + argc);
  if (only.size() == 1 && only[0] == "--list") {
    for (const Count& count : counts()) std::printf("%s %s\n", count.name, count.against);
    return 0;
  }
  if (!RUNNING_ON_VALGRIND)
    std::fprintf(stderr,
                 "swingref_instruction_counts: not under callgrind, nothing is counted; run it as "
                 "valgrind --tool=callgrind --collect-atstart=no %s\n",
                 "swingref_instruction_counts");
  int failed = 0;
  for (const Count& count : counts()) {
    if (!only.empty() && std::find(only.begin(), only.end(), count.name) == only.end()) continue;
    CountedState state(count.steps, count.args);
    count.body(state);
    CALLGRIND_DUMP_STATS_AT(count.name);
    if (!state.error().empty()) {
      std::fprintf(stderr, "%s: %s\n", count.name, state.error().c_str());
      failed = 1;
      continue;
    }
    std::printf("%s %lld %s\n", count.name, static_cast<long long>(state.iterations()),
                count.against);
  }
  return failed;
}
