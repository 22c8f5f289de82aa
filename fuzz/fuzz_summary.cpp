// The run summary on arbitrary input: --limit texts, then a run of arbitrary
// outputs and executor records. A limit text is taken only as OUTPUT=BOUND
// with a known output and a bound >= 0; the figures agree with the same
// figures found the plain way from the whole run kept in memory (peaks, the
// first broken limit, the longest stall, the final idle stretch, the first
// swing and hold, the end state, the digest); and the summary written as
// TOML reads back, every figure to the bit.
#include <toml++/toml.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "executor/executor_phase.h"
#include "fuzz/fuzz_common.h"
#include "output/run_summary.h"
#include "output/summary_fields.h"
#include "sim/sim_error.h"

using namespace swingref;
using namespace swingref::sim;
using namespace swingref::output;

namespace {

struct Row {
  std::array<double, 6> outputs{};
  std::array<int32_t, kExecutorIWorkLength> iw{};
  std::array<double, kExecutorRWorkLength> rw{};
  bool idle = true;
};

std::vector<Limit> readLimits(FuzzedDataProvider& p) {
  std::vector<Limit> limits;
  const int n = p.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < n; ++i) {
    const std::string text = p.ConsumeRandomLengthString(32);
    const ParsedLimit parsed = parseLimit(text);
    if (!parsed.error.empty()) continue;
    const size_t equals = text.find('=');
    SWINGREF_FUZZ_CHECK(equals != std::string::npos && parsed.limit.output >= 0 &&
                        parsed.limit.output < 6);
    SWINGREF_FUZZ_CHECK(text.substr(0, equals) ==
                        kOutputs[static_cast<size_t>(parsed.limit.output)].name);
    SWINGREF_FUZZ_CHECK(parsed.limit.bound >= 0.0);
    limits.push_back(parsed.limit);
  }
  // The same names through the scenario's [limits]: known ones are taken, any
  // other is refused with ScenarioError.
  std::vector<ScenarioLimit> table{{p.ConsumeRandomLengthString(8), 1.0}};
  try {
    SWINGREF_FUZZ_CHECK(scenarioLimits(table).size() == 1);
  } catch (const ScenarioError&) {
    SWINGREF_FUZZ_CHECK(!outputNamed(table[0].output));
  }
  return limits;
}

std::vector<Row> readRun(FuzzedDataProvider& p) {
  std::vector<Row> rows;
  Row row;
  const int steps = p.ConsumeIntegralInRange(0, 400);
  for (int step = 0; step < steps && p.remaining_bytes() > 0; ++step) {
    const uint8_t change = p.ConsumeIntegral<uint8_t>();
    if (change & 1)
      for (double& x : row.outputs) x = fuzz::anyDouble(p);
    // Mostly the block's own flag values, 0 and 1, which make the usual records.
    const int32_t least = change & 8 ? -1 : 0, most = change & 16 ? 2 : 1;
    if (change & 2)
      for (int32_t& x : row.iw) x = p.ConsumeIntegralInRange<int32_t>(least, most);
    if (change & 4)
      for (double& x : row.rw) x = fuzz::anyDouble(p);
    row.idle = isIdle(ExecutorState(row.iw.data(), row.rw.data()));
    rows.push_back(row);
  }
  return rows;
}

void checkPeaks(const RunFigures& f, const std::vector<Row>& rows) {
  for (size_t i = 0; i < 6; ++i) {
    Peak expected;
    for (size_t s = 0; s < rows.size(); ++s) {
      const double m = std::fabs(rows[s].outputs[i]);
      const bool blownUp = !std::isfinite(expected.value);
      if (!std::isfinite(m)) ++expected.nonFiniteSteps;
      if (!blownUp && (expected.step < 0 || m > expected.value || !std::isfinite(m))) {
        expected.value = m;
        expected.step = static_cast<int64_t>(s);
      }
    }
    SWINGREF_FUZZ_CHECK(fuzz::sameBits(f.peaks[i].value, expected.value) &&
                        f.peaks[i].step == expected.step &&
                        f.peaks[i].nonFiniteSteps == expected.nonFiniteSteps);
  }
}

void checkLimits(const RunFigures& f, const std::vector<Row>& rows,
                 const std::vector<Limit>& limits) {
  for (size_t s = 0; s < rows.size(); ++s)
    for (const Limit& limit : limits) {
      const double v = rows[s].outputs[static_cast<size_t>(limit.output)];
      if (std::fabs(v) <= limit.bound) continue;
      SWINGREF_FUZZ_CHECK(f.limitStep == static_cast<int64_t>(s) && f.limitOutput == limit.output &&
                          fuzz::sameBits(f.limitValue, v));
      return;
    }
  SWINGREF_FUZZ_CHECK(f.limitStep == -1);
}

void checkStillAndIdle(const RunFigures& f, const std::vector<Row>& rows) {
  int64_t longest = 0, longestFrom = -1, from = -1;
  std::array<double, 6> last{};
  for (size_t s = 0; s < rows.size(); ++s) {
    bool changed = false;
    for (size_t i = 0; i < 6; ++i)
      changed = changed || !fuzz::sameBits(rows[s].outputs[i], last[i]);
    last = rows[s].outputs;
    if (changed || rows[s].idle) {
      from = -1;
      continue;
    }
    if (from < 0) from = static_cast<int64_t>(s);
    if (static_cast<int64_t>(s) - from + 1 > longest) {
      longest = static_cast<int64_t>(s) - from + 1;
      longestFrom = from;
    }
  }
  SWINGREF_FUZZ_CHECK(f.longestStill == longest && f.longestStillFrom == longestFrom);
  int64_t idleFrom = static_cast<int64_t>(rows.size());
  while (idleFrom > 0 && rows[static_cast<size_t>(idleFrom) - 1].idle) --idleFrom;
  const bool endsIdle = !rows.empty() && rows.back().idle;
  SWINGREF_FUZZ_CHECK(f.lastIdle == (endsIdle ? idleFrom : -1));
}

// The first swing, the first hold and the end state from each row's phases
// read axis by axis: the summary reads them so only where the flags leave
// them open.
void checkPhases(const RunFigures& f, const std::vector<Row>& rows) {
  int64_t firstSwing = -1, firstHold = -1;
  EndState end = EndState::idle;
  for (size_t s = 0; s < rows.size(); ++s) {
    Row row = rows[s];
    const ExecutorState st(row.iw.data(), row.rw.data());
    const AxisPhase a = axisPhase(st, AxisId::a);
    const AxisPhase b = axisPhase(st, AxisId::b);
    if (firstSwing < 0 && (a == AxisPhase::swing || b == AxisPhase::swing))
      firstSwing = static_cast<int64_t>(s);
    if (firstHold < 0 && a == AxisPhase::hold && b == AxisPhase::hold)
      firstHold = static_cast<int64_t>(s);
    auto moves = [](AxisPhase p) { return p == AxisPhase::move || p == AxisPhase::returning; };
    end = row.idle                                                             ? EndState::idle
          : moves(a) || moves(b)                                               ? EndState::moving
          : inHoldBranch(st) || (a == AxisPhase::hold && b == AxisPhase::hold) ? EndState::holding
                                                                               : EndState::running;
  }
  SWINGREF_FUZZ_CHECK(f.firstSwing == firstSwing && f.firstHold == firstHold && f.endState == end);
  if (!rows.empty())
    SWINGREF_FUZZ_CHECK(fuzz::sameBits(f.aFinalPos, rows.back().outputs[2]) &&
                        fuzz::sameBits(f.bFinalPos, rows.back().outputs[5]));
}

void checkDigest(const RunFigures& f, const std::vector<Row>& rows) {
  std::vector<double> all;
  for (const Row& row : rows) all.insert(all.end(), row.outputs.begin(), row.outputs.end());
  SWINGREF_FUZZ_CHECK(f.digest == XXH3_64bits(all.data(), all.size() * sizeof(double)));
}

bool sameReal(double read, double written) {
  return fuzz::sameBits(read, written) || (std::isnan(read) && std::isnan(written));
}

// The TOML summary holds every figure, each with its kind and value.
void checkToml(const RunFigures& f) {
  const std::string text = formatSummary(f, SummaryFormat::toml);
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error&) {
    fuzz::fail("the TOML summary does not parse");
  }
  std::array<SummaryCell, kSummaryFieldCount> cells;
  summaryCells(f, cells);
  SWINGREF_FUZZ_CHECK(table.size() == kSummaryFieldCount);
  for (size_t i = 0; i < kSummaryFieldCount; ++i) {
    const toml::node* node = table.get(summaryFields()[i].name);
    SWINGREF_FUZZ_CHECK(node != nullptr);
    switch (cells[i].kind) {
      case FieldKind::integer:
        SWINGREF_FUZZ_CHECK(node->value<int64_t>() == cells[i].integer && node->is_integer());
        break;
      case FieldKind::flag:
        SWINGREF_FUZZ_CHECK(node->is_boolean() && *node->value<bool>() == (cells[i].integer != 0));
        break;
      case FieldKind::real:
        SWINGREF_FUZZ_CHECK(node->is_floating_point() &&
                            sameReal(*node->value<double>(), cells[i].real));
        break;
      case FieldKind::text:
        SWINGREF_FUZZ_CHECK(node->is_string() &&
                            *node->value<std::string>() == cells[i].text.data());
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider p(data, size);
  const std::vector<Limit> limits = readLimits(p);
  constexpr double kRates[] = {1.0, 3.0, 100.0, 2147483647.0};
  const double rate = fuzz::pick(p, kRates);
  // Any plan on the executor's inputs, with or without the planner's inputs.
  std::array<double, 16> plan;
  for (double& x : plan) x = fuzz::anyDouble(p);
  std::array<double, 4> plannerInputs;
  for (double& x : plannerInputs) x = fuzz::anyDouble(p);
  const bool withPlanner = p.ConsumeBool();
  const std::vector<Row> rows = readRun(p);

  RunSummary summary(limits);
  summary.begin(rate);
  setPlanFigures(summary.figures(), plan, withPlanner ? plannerInputs.data() : nullptr);
  for (size_t s = 0; s < rows.size(); ++s) {
    Row row = rows[s];
    summary.record(static_cast<int64_t>(s), row.outputs,
                   ExecutorState(row.iw.data(), row.rw.data()));
  }
  summary.finish();
  const RunFigures& f = summary.figures();
  SWINGREF_FUZZ_CHECK(f.steps == static_cast<int64_t>(rows.size()));
  checkPeaks(f, rows);
  checkLimits(f, rows, limits);
  checkStillAndIdle(f, rows);
  checkPhases(f, rows);
  checkDigest(f, rows);
  checkToml(f);
  for (SummaryFormat format : {SummaryFormat::text, SummaryFormat::json}) {
    const std::string text = formatSummary(f, format);
    SWINGREF_FUZZ_CHECK(!text.empty() && text.back() == '\n');
  }
  if (f.limitStep >= 0) SWINGREF_FUZZ_CHECK(!describeLimitBreak(f, rate).empty());
  return 0;
}
