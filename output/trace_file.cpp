#include "output/trace_file.h"

#include <cmath>
#include <set>

#include "output/number_format.h"
#include "output/output_place.h"
#include "output/trace_readers.h"

namespace swingref::output {

std::string namesFault(const std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (size_t c = 0; c < names.size(); ++c) {
    if (names[c].empty()) return "column " + std::to_string(c + 1) + " has no name";
    if (!seen.insert(names[c]).second) return "the column name " + names[c] + " is given twice";
  }
  return {};
}

StepFault stepFault(const std::vector<double>& steps) {
  // Whole numbers a double holds exactly, so that steps pair up by value.
  constexpr double kLargestStep = 9007199254740992.0;  // 2^53
  for (size_t r = 0; r < steps.size(); ++r) {
    const double step = steps[r];
    if (!(std::fabs(step) <= kLargestStep) || std::trunc(step) != step)
      return {r, "step " + formatReal(step) + " is not a whole number"};
    if (r > 0 && !(step > steps[r - 1]))
      return {r, "step " + formatReal(step) + " does not follow step " + formatReal(steps[r - 1])};
  }
  return {std::string::npos, {}};
}

TraceTable readTraceFile(const std::string& path, const ColumnChoice& keep) {
  return hasMatExtension(path) ? readMatTrace(path, keep) : readCsvTrace(path, keep);
}

}  // namespace swingref::output
