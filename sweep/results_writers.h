// A sweep's results: one row per run, the varied values first, then the
// summary's figures and the run's error. CSV is streamed row by row, so its
// memory stays the same whatever the number of runs; the MAT-file holds 8
// bytes per figure per run until it is written. Both appear under their name
// only complete; standard output and pipes are written straight through.
#pragma once

#include <memory>
#include <string>

#include "sweep/sweep_runner.h"

namespace swingref::sweep {

enum class ResultsFormat { csv, mat };

// .mat (in any case) is MAT, anything else CSV.
ResultsFormat resultsFormatOf(const std::string& path);

// An interrupted CSV sweep is committed with the rows done and a last line
// "# incomplete: N of M runs"; an interrupted MAT sweep leaves no file.
// SimError when the target cannot be opened (before any run).
std::unique_ptr<ResultsWriter> makeResultsWriter(const std::string& path, ResultsFormat format);

// The summary fields a row carries, as indices into summaryFields(): all
// but those a variation already gives (a varied `steps` is the summary's).
std::vector<size_t> resultFields(const Grid& grid);

// The column names, in the order of a CSV row.
std::vector<std::string> resultColumns(const Grid& grid);

// A MATLAB variable name for a scenario key: executor.runCmd[1][0] is executor_runCmd_1_0.
std::string matName(const std::string& key);

}  // namespace swingref::sweep
