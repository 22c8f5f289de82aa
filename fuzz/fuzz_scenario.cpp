// The scenario reader on arbitrary bytes: it either throws ScenarioError or
// gives a scenario whose signals are well formed (a first point at step 0,
// steps strictly increasing), read alike by a plain search and a SignalCursor,
// with limits that are named bounds >= 0, and the text it was read from.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "fuzz/fuzz_common.h"
#include "sim/scenario.h"
#include "sim/sim_error.h"

using namespace swingref::sim;

namespace {

bool isName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !letter(name.front())) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

// The value a signal holds at a step, found the plain way.
double valueAt(std::span<const SignalPoint> points, int64_t step) {
  const auto after = std::upper_bound(points.begin(), points.end(), step,
                                      [](int64_t s, const SignalPoint& p) { return s < p.step; });
  return after == points.begin() ? points.front().value : std::prev(after)->value;
}

void checkSignal(const Signal& s) {
  const auto points = s.points();
  SWINGREF_FUZZ_CHECK(!points.empty() && points.front().step == 0);
  for (size_t i = 1; i < points.size(); ++i)
    SWINGREF_FUZZ_CHECK(points[i - 1].step < points[i].step);
  SignalCursor cursor(s);
  for (const SignalPoint& point : points) {
    const int64_t before = point.step > 0 ? point.step - 1 : 0;
    const int64_t after = point.step < INT64_MAX ? point.step + 1 : point.step;
    for (int64_t step : {before, point.step, after})
      SWINGREF_FUZZ_CHECK(swingref::fuzz::sameBits(cursor.at(step), valueAt(points, step)));
  }
  SWINGREF_FUZZ_CHECK(swingref::fuzz::sameBits(cursor.at(0), points.front().value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Scenario scenario;
  try {
    scenario = parseScenario(text, "fuzz.toml");
  } catch (const ScenarioError&) {
    return 0;
  }
  SWINGREF_FUZZ_CHECK(scenario.sampleRate > 0.0);
  SWINGREF_FUZZ_CHECK(scenario.steps >= 0);
  SWINGREF_FUZZ_CHECK(scenario.planner.has_value() != scenario.executor.plan.has_value());
  SWINGREF_FUZZ_CHECK(isName(scenario.executor.sfunction));
  for (const Signal* s : {&scenario.executor.runCmd, &scenario.executor.repositionCmd,
                          &scenario.executor.targetAngle, &scenario.executor.sampleRate})
    checkSignal(*s);
  if (scenario.planner) {
    SWINGREF_FUZZ_CHECK(isName(scenario.planner->sfunction));
    for (const Signal* s : {&scenario.planner->swingAngle, &scenario.planner->speedLimit,
                            &scenario.planner->rampAccel, &scenario.planner->sampleRate})
      checkSignal(*s);
  }
  for (const ScenarioLimit& limit : scenario.limits)
    SWINGREF_FUZZ_CHECK(!limit.output.empty() && limit.bound >= 0.0);
  SWINGREF_FUZZ_CHECK(scenario.text == text);
  return 0;
}
