// Joining the parts of a study (swingref sweep --part K/N, CSV or MAT-files,
// which may be mixed) into the results of the whole, in either format: the same bytes the whole
// study would have written. Parts of different studies (their provenance differs in more than their
// runs), parts that overlap, leave runs out or are incomplete are refused.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "sweep/results_writers.h"

namespace swingref::sweep {

// A part that cannot be joined, or a file that is no part: bad usage.
class MergeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns the runs written. SimError when the output cannot be written.
int64_t mergeResults(const std::vector<std::string>& parts, const std::string& output,
                     ResultsFormat format);

}  // namespace swingref::sweep
