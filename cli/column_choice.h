// The trace columns a run writes: those of --plan and --state, or the ones
// --columns names, in the order named.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"
#include "output/trace_columns.h"
#include "sim/model.h"

namespace swingref::cli {

// UsageError when a name is unknown (the message lists the valid ones), empty,
// or given twice.
std::vector<output::TraceColumn> chooseColumns(sim::Model& model, const RunOptions& options);

}  // namespace swingref::cli
