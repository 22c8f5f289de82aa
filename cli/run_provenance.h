// The provenance of a run of `swingref run`.
#pragma once

#include <string>

#include "output/provenance.h"
#include "sim/scenario.h"

namespace swingref::cli {

// scenarioPath: how messages name the scenario (see scenarioName).
output::Provenance provenanceOf(const sim::Scenario& scenario, const std::string& scenarioPath);

}  // namespace swingref::cli
