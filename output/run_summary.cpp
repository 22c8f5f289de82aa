#include "output/run_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <xxh_x86dispatch.h>
#endif

#include "executor/executor_phase.h"
#include "planner/plan_counts.h"
#include "planner/plan_figures.h"
#include "sim/input_rules.h"
#include "sim/shown_text.h"
#include "sim/sim_error.h"

namespace swingref::output {
namespace {

// From the record's phases, which the step has read already.
EndState endStateOf(bool idle, bool holdBranch, AxisPhase a, AxisPhase b) noexcept {
  if (idle) return EndState::idle;
  auto moves = [](AxisPhase p) { return p == AxisPhase::move || p == AxisPhase::returning; };
  if (moves(a) || moves(b)) return EndState::moving;
  if (holdBranch || (a == AxisPhase::hold && b == AxisPhase::hold)) return EndState::holding;
  return EndState::running;
}

EndState endStateOf(const ExecutorState& st) noexcept {
  return endStateOf(isIdle(st), inHoldBranch(st), axisPhase(st, AxisId::a),
                    axisPhase(st, AxisId::b));
}

// Two neighbouring outputs of a held row, or their bits, in one register:
// the tests over a block of rows take a row in three such pairs. The vector
// types of GCC and Clang, which take them in plain loads.
typedef double Pair __attribute__((vector_size(16)));
typedef int64_t PairBits __attribute__((vector_size(16)));

Pair pairAt(const double* values) noexcept {
  Pair p;
  std::memcpy(&p, values, sizeof p);
  return p;
}

// From a pair that starts at a multiple of 16 bytes (the held rows, the plan
// kept), which the compiler then reads as an operand of the instruction that
// uses it.
Pair alignedPairAt(const double* values) noexcept {
  return pairAt(static_cast<const double*>(__builtin_assume_aligned(values, 16)));
}

PairBits bitsOf(Pair p) noexcept { return reinterpret_cast<PairBits>(p); }

Pair magnitudes(Pair p) noexcept { return reinterpret_cast<Pair>(bitsOf(p) & INT64_MAX); }

// Four neighbouring values, or their bits: a plan's sixteen in four, a held
// row's six in a quad and a pair. The baseline takes each in two 16-byte
// halves, so that its code is the pairs' again. Read into locals only: a
// function passing one by value has a different ABI with AVX than without.
typedef double Quad __attribute__((vector_size(32)));
typedef int64_t QuadBits __attribute__((vector_size(32)));

// The block tests are bit operations and comparisons, the same bits at any
// vector width, which AVX2 does four values at a time and the baseline two:
// compiled twice where the build lacks AVX2, as SWINGREF_FLOOR_CLONES is
// (common/numeric.h: GCC's function clones, on ELF only).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__AVX2__)
#define SUMMARY_VECTOR_CLONES [[gnu::target_clones("default", "avx2")]]
#else
#define SUMMARY_VECTOR_CLONES
#endif

// Whether any of a plan's sixteen values differs from those kept, bit for bit.
[[gnu::always_inline]] inline bool planDiffers(const double* plan, const double* kept) noexcept {
  QuadBits d = {};
  for (size_t i = 0; i < 16; i += 4) {
    QuadBits now, before;
    std::memcpy(&now, plan + i, sizeof now);
    std::memcpy(&before, kept + i, sizeof before);
    d |= now ^ before;
  }
  const PairBits halves = PairBits{d[0], d[1]} | PairBits{d[2], d[3]};
  return (halves[0] | halves[1]) != 0;
}

// For each of a row's six outputs, how many of `rows` held rows (six values
// apart from `first`) have a magnitude at most its bound: the comparisons
// summed, each -1 where it holds, rather than and-ed together, which GCC
// makes a select in each lane instead of a vector sum.
SUMMARY_VECTOR_CLONES void countWithin(const double* first, size_t rows, const double* bounds,
                                       int64_t* within) noexcept {
  Quad bound4;
  std::memcpy(&bound4, bounds, sizeof bound4);
  const Pair bound2 = pairAt(bounds + 4);
  QuadBits sum4 = {};
  PairBits sum2 = {};
  for (const double* row = first; row != first + 6 * rows; row += 6) {
    QuadBits bits4;
    std::memcpy(&bits4, row, sizeof bits4);
    sum4 += reinterpret_cast<Quad>(bits4 & INT64_MAX) <= bound4;
    sum2 += magnitudes(pairAt(row + 4)) <= bound2;
  }
  for (size_t i = 0; i < 4; ++i) within[i] = -sum4[i];
  within[4] = -sum2[0];
  within[5] = -sum2[1];
}

// Whether any output of a held row differs from the row before, bit for bit.
bool differs(const double* row, const double* before) noexcept {
  const PairBits d = (bitsOf(alignedPairAt(row)) ^ bitsOf(alignedPairAt(before))) |
                     (bitsOf(alignedPairAt(row + 2)) ^ bitsOf(alignedPairAt(before + 2))) |
                     (bitsOf(alignedPairAt(row + 4)) ^ bitsOf(alignedPairAt(before + 4)));
  return (d[0] | d[1]) != 0;
}

// The library's widest vector unit, chosen at run time: the same hash in
// about a third of the time of its portable path. The choice is made once,
// before any summary hashes, so that threads never make it side by side.
void hashRows(XXH3_state_t* state, const double* rows, size_t size) noexcept {
#if defined(__x86_64__)
  static const bool chosen = [] {
    XXH3_state_t probe;
    XXH3_64bits_reset(&probe);
    return XXH3_64bits_update_dispatch(&probe, "", 0) == XXH_OK;
  }();
  (void)chosen;
  XXH3_64bits_update_dispatch(state, rows, size);
#else
  XXH3_64bits_update(state, rows, size);
#endif
}

}  // namespace

ParsedLimit parseLimit(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos)
    return {{}, "must be OUTPUT=BOUND, e.g. " + std::string(sim::kOutputs[1].name) + "=1.2"};
  const std::string_view name = text.substr(0, equals);
  const std::string_view value = text.substr(equals + 1);
  const auto output = sim::outputNamed(name);
  if (!output)
    return {
        {},
        "unknown output '" + sim::shown(name) + "': a limit is on " + sim::outputNameList("or")};
  double bound = 0.0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bound);
  const bool whole = end == value.data() + value.size();
  // from_chars leaves the value as it was when it is out of a double's range.
  if (error == std::errc::result_out_of_range && whole)
    return {{},
            "the bound of " + sim::shown(name) + ", " + sim::shown(value) +
                (std::strtod(std::string(value).c_str(), nullptr) == 0.0
                     ? ", is nearer 0 than a double can hold (about 4.9e-324); give 0"
                     : ", is larger than a double can hold (about 1.8e308); inf bounds "
                       "nothing")};
  if (error != std::errc() || !whole || !sim::isLimitBound(bound))
    return {{},
            "the bound of " + sim::shown(name) + ", " + sim::shown(value) + ", is not " +
                std::string(sim::kLimitBoundRule)};
  return {{static_cast<int>(*output), bound}, {}};
}

std::vector<Limit> scenarioLimits(std::span<const sim::ScenarioLimit> limits) {
  std::vector<Limit> out;
  for (const sim::ScenarioLimit& limit : limits) {
    const auto output = sim::outputNamed(limit.output);
    if (!output)
      throw sim::ScenarioError("limits." + sim::shown(limit.output) +
                               ": unknown output: a limit is on " + sim::outputNameList("or"));
    out.push_back({static_cast<int>(*output), limit.bound});
  }
  return out;
}

std::vector<Limit> limitsOnTop(std::span<const sim::ScenarioLimit> scenario,
                               std::span<const Limit> given) {
  std::vector<Limit> limits = scenarioLimits(scenario);
  for (const Limit& limit : given) {
    const auto same = std::find_if(limits.begin(), limits.end(),
                                   [&](const Limit& l) { return l.output == limit.output; });
    if (same != limits.end())
      *same = limit;
    else
      limits.push_back(limit);
  }
  return limits;
}

void setPlanFigures(RunFigures& figures, std::span<const double, 16> plan,
                    const double* plannerInputs) noexcept {
  SwingPlan swingPlan;
  std::copy_n(plan.begin(), 6, swingPlan.swingBreaks.begin());
  std::copy_n(plan.begin() + 6, 6, swingPlan.swingAccels.begin());
  std::copy_n(plan.begin() + 12, 4, swingPlan.strokeBreaks.begin());
  figures.plan = plannerInputs == nullptr
                     ? planCountFigures(swingPlan)
                     : planFigures(swingPlan, plannerInputs[0], plannerInputs[1], plannerInputs[2],
                                   plannerInputs[3]);
}

void RunSummary::begin(sim::Model& model) {
  sim::Block& executor = model.executor();
  if (executor.iwork().size() < kExecutorIWorkLength ||
      executor.rwork().size() < kExecutorRWorkLength)
    throw sim::SimError(
        "summary: " + executor.blockPath() + " has " + std::to_string(executor.iwork().size()) +
        " IWork and " + std::to_string(executor.rwork().size()) +
        " RWork slots; the phases are read from the executor's " +
        std::to_string(kExecutorIWorkLength) + " and " + std::to_string(kExecutorRWorkLength));
  begin(model.sampleRate());
  model_ = &model;
  outputs_ = model.outputs().data();
  plan_ = model.planInputs().data();
  executor_ = ExecutorState(executor.iwork().data(), executor.rwork().data());
  figures_.endState = endStateOf(executor_);
}

void RunSummary::begin(double sampleRate) noexcept {
  model_ = nullptr;
  sampleRate_ = sampleRate;
  figures_ = RunFigures{};
  XXH3_64bits_reset(&digest_);
  heldRows_ = 0;
  std::fill_n(rows_.begin(), 6, 0.0);  // the outputs start at +0.0
  stillFrom_ = -1;
  lastStep_ = -1;
  idleFrom_ = 0;
  wasIdle_ = true;
}

void RunSummary::notePlan() noexcept {
  const std::span<const double, 16> plan(plan_, 16);
  sim::Block* planner = model_->planner();
  setPlanFigures(figures_, plan, planner != nullptr ? planner->inputValues().data() : nullptr);
  std::copy(plan.begin(), plan.end(), lastPlan_.begin());
  figures_.planChanges = 0;
}

// A change of any of the sixteen values, bit for bit, is one change of the
// plan; the planner writes them only when it makes the plan again.
[[gnu::always_inline]] inline void RunSummary::countPlanChange() noexcept {
  // Compared in vectors rather than by memcmp, a call costing more than the
  // comparison.
  if (!planDiffers(plan_, lastPlan_.data())) return;
  std::copy_n(plan_, lastPlan_.size(), lastPlan_.begin());
  ++figures_.planChanges;
}

// Whether the block is idle, with the phases' figures noted. The usual record
// (no move in the running branch, or a still hold) leaves one end state
// whatever each axis's phase; the phases are read axis by axis only for the
// others, and while they may still give the first swing or the first hold.
[[gnu::always_inline]] inline bool RunSummary::notePhases(int64_t step,
                                                          const ExecutorState& st) noexcept {
  if (runningWithoutMoves(st) && figures_.firstSwing >= 0) [[likely]] {
    const bool idle = isIdle(st);
    figures_.endState = idle ? EndState::idle : EndState::running;
    return idle;
  }
  if (holdIsStill(st) && figures_.firstHold >= 0) {
    figures_.endState = EndState::holding;
    return false;
  }
  return readPhases(step, st);
}

bool RunSummary::readPhases(int64_t step, const ExecutorState& st) noexcept {
  const bool idle = isIdle(st);
  const AxisPhase a = axisPhase(st, AxisId::a);
  const AxisPhase b = axisPhase(st, AxisId::b);
  if (figures_.firstSwing < 0 && (a == AxisPhase::swing || b == AxisPhase::swing))
    figures_.firstSwing = step;
  if (figures_.firstHold < 0 && a == AxisPhase::hold && b == AxisPhase::hold)
    figures_.firstHold = step;
  figures_.endState = endStateOf(idle, inHoldBranch(st), a, b);
  return idle;
}

// Inline in both callers: a call for each step costs about as much as the step's work here.
[[gnu::always_inline]] inline void RunSummary::holdRow(int64_t step, const double* outputs,
                                                       const ExecutorState& st) noexcept {
  const size_t row = heldRows_;
  // memcpy, not std::copy: the outputs are never the held rows, and a copy
  // that may overlap is a call.
  double* held = heldRow(row);
  std::memcpy(held, outputs, 6 * sizeof(double));
  heldSteps_[row] = step;
  const bool idle = notePhases(step, st);
  heldIdle_[row] = idle;
  heldStill_[row] = !idle && !differs(held, held - 6);
  if (++heldRows_ == kHeldRows) [[unlikely]]
    gatherHeldRows();
}

void RunSummary::record(int64_t step, std::span<const double, 6> outputs,
                        const ExecutorState& st) noexcept {
  holdRow(step, outputs.data(), st);
}

SUMMARY_VECTOR_CLONES void RunSummary::observe(int64_t step) noexcept {
  if (step == 0)
    notePlan();
  else
    countPlanChange();
  holdRow(step, outputs_, executor_);
}

void RunSummary::gatherHeldRows() noexcept {
  const size_t rows = heldRows_;
  if (rows == 0) return;
  hashRows(&digest_, heldRow(0), rows * 6 * sizeof(double));
  notePeaks(rows);
  noteLimits(rows);
  noteStill(rows);
  noteIdle(rows);
  const double* lastRow = heldRow(rows - 1);
  figures_.aFinalPos = lastRow[2];
  figures_.bFinalPos = lastRow[5];
  lastStep_ = heldSteps_[rows - 1];
  figures_.steps = lastStep_ + 1;
  std::memcpy(rows_.data(), lastRow, 6 * sizeof(double));
  heldRows_ = 0;
}

// An output's peak does not move in rows whose every magnitude is at most
// the peak so far, which the comparison also tells of a non-finite output (it
// fails for NaN, and a peak already non-finite is bounded by the largest
// finite value): its rows are read one by one only otherwise, in the first
// rows, the first period of a swing and a blow-up.
void RunSummary::notePeaks(size_t rows) noexcept {
  constexpr double kLargest = std::numeric_limits<double>::max();
  std::array<double, 6> bound;
  for (size_t i = 0; i < 6; ++i) {
    const Peak& peak = figures_.peaks[i];
    bound[i] = peak.step < 0 ? -1.0 : peak.value <= kLargest ? peak.value : kLargest;
  }
  std::array<int64_t, 6> within;
  countWithin(heldRow(0), rows, bound.data(), within.data());
  for (size_t i = 0; i < 6; ++i) {
    if (within[i] == static_cast<int64_t>(rows)) continue;
    Peak& peak = figures_.peaks[i];
    for (size_t r = 0; r < rows; ++r) {
      const double magnitude = std::fabs(heldRow(r)[i]);
      // A finite magnitude is never above a non-finite peak, and a peak is
      // non-finite only once it has its step.
      if (magnitude <= kLargest) {
        if (magnitude > peak.value || peak.step < 0)
          peak.value = magnitude, peak.step = heldSteps_[r];
      } else {
        ++peak.nonFiniteSteps;
        if (std::isfinite(peak.value)) peak.value = magnitude, peak.step = heldSteps_[r];
      }
    }
  }
}

// A NaN output breaks every limit on it: it is not within any bound.
void RunSummary::noteLimits(size_t rows) noexcept {
  if (figures_.limitStep >= 0 || limits_.empty()) return;
  for (size_t r = 0; r < rows; ++r)
    for (const Limit& limit : limits_) {
      const double value = heldRow(r)[limit.output];
      if (std::fabs(value) <= limit.bound) continue;
      figures_.limitStep = heldSteps_[r];
      figures_.limitOutput = limit.output;
      figures_.limitValue = value;
      figures_.limitBound = limit.bound;
      return;
    }
}

// A row stalls when it is not idle and its outputs are those of the row
// before, bit for bit, as holdRow found; most blocks have no such row.
void RunSummary::noteStill(size_t rows) noexcept {
  const void* first = std::memchr(heldStill_.data(), true, rows);
  size_t r = first == nullptr
                 ? rows
                 : static_cast<size_t>(static_cast<const bool*>(first) - heldStill_.data());
  if (r > 0) stillFrom_ = -1;
  for (; r < rows; ++r) {
    if (!heldStill_[r]) {
      stillFrom_ = -1;
      continue;
    }
    // Unchanged since the row before: still from the step after it (the
    // rows of a recorded trace may be several steps apart).
    if (stillFrom_ < 0) stillFrom_ = (r == 0 ? lastStep_ : heldSteps_[r - 1]) + 1;
    const int64_t length = heldSteps_[r] - stillFrom_ + 1;
    if (length > figures_.longestStill) {
      figures_.longestStill = length;
      figures_.longestStillFrom = stillFrom_;
    }
  }
}

void RunSummary::noteIdle(size_t rows) noexcept {
  // Most blocks are idle or busy throughout: the first row that turns, if any.
  const void* turn = std::memchr(heldIdle_.data(), !wasIdle_, rows);
  if (turn == nullptr) return;
  for (size_t r = static_cast<size_t>(static_cast<const bool*>(turn) - heldIdle_.data()); r < rows;
       ++r) {
    if (heldIdle_[r] && !wasIdle_) idleFrom_ = heldSteps_[r];
    wasIdle_ = heldIdle_[r];
  }
}

void RunSummary::finish() noexcept {
  gatherHeldRows();
  figures_.digest = XXH3_64bits_digest(&digest_);
  figures_.lastIdle = wasIdle_ && figures_.steps > 0 ? idleFrom_ : -1;
  figures_.longestStillSeconds = static_cast<double>(figures_.longestStill) / sampleRate_;
}

}  // namespace swingref::output
