// Plans the typical run with the installed planner, runs it on the installed
// executor with runCmd 1 for STEPS samples and prints the last sample's
// positions, "aPos bPos", as the shortest text that reads back the same.
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "executor/executor_step.h"
#include "planner/swing_plan.h"
#include "swingref_installed_headers.h"  // every installed header, so each compiles

namespace {

void print(double x) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, x).ptr;
  std::fwrite(text, 1, static_cast<size_t>(end - text), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const long steps = argc > 1 ? std::atol(argv[1]) : 0;
  using namespace swingref;
  const SwingPlan plan = computeSwingPlan(30, 1, 2, 100);
  ExecutorRecord record;
  executorStart(record.state());
  std::array<const double*, 6> breaks{}, accels{};
  std::array<const double*, 4> strokes{};
  for (int k = 0; k < 6; ++k) breaks[k] = &plan.swingBreaks[k];
  for (int k = 0; k < 6; ++k) accels[k] = &plan.swingAccels[k];
  for (int k = 0; k < 4; ++k) strokes[k] = &plan.strokeBreaks[k];
  std::array<double, 6> y{};
  ExecutorOutputs out{};
  for (int k = 0; k < 6; ++k) out.y[k] = &y[k];
  const ExecutorInputs in{breaks.data(), accels.data(), strokes.data(), 1.0, 0.0, 0.0, 100.0};
  for (long n = 0; n < steps; ++n) executorStep(in, record.state(), out);
  print(y[2]);
  std::fputc(' ', stdout);
  print(y[5]);
  std::fputc('\n', stdout);
  return 0;
}
