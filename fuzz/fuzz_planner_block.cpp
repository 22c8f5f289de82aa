// The planner block's step on arbitrary input sequences, against what it must
// do: remake and write the whole plan exactly when one of the three compared
// inputs differs from its previous value (exact comparison), leave the outputs
// alone otherwise, and remember the compared inputs as received.
#include <array>
#include <cstdint>

#include "fuzz/fuzz_common.h"
#include "planner/planner_logic.h"
#include "planner/swing_plan.h"

using namespace swingref;
using namespace swingref::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider p(data, size);
  std::array<double, kPlannerRWorkLength> rwork;
  rwork.fill(anyDouble(p));  // whatever was there before the start
  std::array<double, 16> outputs;
  outputs.fill(anyDouble(p));
  PlannerState state{rwork.data()};
  const PlannerOutputs out{outputs.data(), outputs.data() + 6, outputs.data() + 12};
  plannerStart(state);
  for (double x : rwork) SWINGREF_FUZZ_CHECK(sameBits(x, 0.0));

  PlannerInputs in{0.0, 0.0, 0.0, 0.0};
  for (int step = 0; step < 4096 && p.remaining_bytes() > 0; ++step) {
    // Each input either keeps its value or takes a new one.
    const uint8_t change = p.ConsumeIntegral<uint8_t>();
    if (change & 1) in.swingAngle = anyDouble(p);
    if (change & 2) in.speedLimit = anyDouble(p);
    if (change & 4) in.rampAccel = anyDouble(p);
    if (change & 8) in.sampleRate = anyDouble(p);

    const bool remake =
        !(in.swingAngle == rwork[0]) || !(in.speedLimit == rwork[1]) || !(in.rampAccel == rwork[2]);
    const auto before = outputs;
    plannerStep(in, state, out);
    if (remake) {
      const SwingPlan plan =
          computeSwingPlan(in.swingAngle, in.speedLimit, in.rampAccel, in.sampleRate);
      for (int i = 0; i < 6; ++i) SWINGREF_FUZZ_CHECK(sameBits(outputs[i], plan.swingBreaks[i]));
      for (int i = 0; i < 6; ++i)
        SWINGREF_FUZZ_CHECK(sameBits(outputs[6 + i], plan.swingAccels[i]));
      for (int i = 0; i < 4; ++i)
        SWINGREF_FUZZ_CHECK(sameBits(outputs[12 + i], plan.strokeBreaks[i]));
    } else {
      for (int i = 0; i < 16; ++i) SWINGREF_FUZZ_CHECK(sameBits(outputs[i], before[i]));
    }
    SWINGREF_FUZZ_CHECK(sameBits(rwork[0], in.swingAngle));
    SWINGREF_FUZZ_CHECK(sameBits(rwork[1], in.speedLimit));
    SWINGREF_FUZZ_CHECK(sameBits(rwork[2], in.rampAccel));
  }
  return 0;
}
