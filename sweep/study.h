// A parameter study checked whole before any run: the base scenario, each
// variation with where it was given (a --vary option, or an entry of the
// base's [sweep] table at its line and column), the grid, and the modules,
// found and loaded once. A key, a value or a module path that no run could
// use is refused here, naming where it was given, rather than becoming an
// error row in every run.
#pragma once

#include <string>
#include <vector>

#include "sim/module.h"
#include "sim/scenario.h"
#include "sweep/grid.h"
#include "sweep/results_writers.h"
#include "sweep/sweep_runner.h"

namespace swingref::sweep {

// The most worker threads a sweep may be given: more would only cost memory,
// since no machine this runs on has that many CPUs for one process.
inline constexpr int kMaxJobs = 1024;

struct StudyRequest {
  std::string baseText;
  std::string baseSource;  // the base's name in messages
  // Given on top of the base's [sweep] table: each replaces that table's
  // entry for its key; a key given twice is refused.
  std::vector<std::string> vary;
  StudyWords words;  // how messages name what was given
  bool zip = false;
  bool force = false;                   // more than kMaxRunsUnforced runs
  std::vector<std::string> modulePath;  // empty: the default
  int jobs = 0;                         // 0: one per usable CPU
  bool loadModules = true;              // false: a study only read (sweep-merge)
};

struct Study {
  SweepBase base;
  sim::Scenario scenario;  // the base as read, its text included
  Grid grid;
  std::vector<std::string> origins;  // per variation of the grid, how messages name it
  std::vector<std::string> texts;    // per variation, its KEY=VALUES
  sim::ModulePath modulePath;        // absolute, so that another directory finds the same
  std::vector<sim::LoadedModule> modules;
};

// GridError naming the variation for a bad variation or grid, ScenarioError
// for a bad base, SimError for a module that cannot be loaded.
Study prepareStudy(const StudyRequest& request);

// The runs of the part-th of `parts` contiguous slices of a grid of `runs`
// (1 <= part <= parts): the slices differ in length by one run at most.
struct PartRange {
  int64_t first = 0;
  int64_t count = 0;
};
PartRange partRange(int64_t runs, int part, int parts);

// "K/N" as a part; GridError naming `option` otherwise.
std::pair<int, int> parsePart(const std::string& text, const std::string& option);

// The provenance of the part-th of `parts` of the study, with the limits given on top.
StudyProvenance provenanceOf(const Study& study, std::string version, std::string commit,
                             std::vector<std::string> limits, int part, int parts);

// The [sweep] table of a scenario read alone (swingref check): GridError
// naming the entry's line and column for an entry no study could run.
void checkSweepTable(const toml::table& base, const sim::Scenario& scenario,
                     const std::string& source);

}  // namespace swingref::sweep
