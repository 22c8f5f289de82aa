// The two ways a run can fail: the scenario is unusable (bad usage), or the
// model could not be built or a block stopped it.
#pragma once

#include <stdexcept>

namespace swingref::sim {

class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SimError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace swingref::sim
