// What a run or a study will do, shown before it is run (`swingref check`,
// `swingref sweep --dry-run`): the plan at step 0 with its figures, each
// input's change points, the run's length, its limits; a study's size and
// first runs.
#pragma once

#include <cstdint>
#include <string>

#include "sim/scenario.h"
#include "sweep/study.h"

namespace swingref::cli {

// On standard output, after the one-line summary.
void printScenarioPreview(const sim::Scenario& scenario, size_t warnings);

// The grid's size, each variation and the first `firstRuns` runs.
void printStudyPreview(const sweep::Study& study, int64_t firstRuns);

// "0.4 s", "3 min 20 s", "2 h 5 min": a duration as a user reads it.
std::string durationText(double seconds);

}  // namespace swingref::cli
