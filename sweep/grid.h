// The runs of a parameter study: each varied scenario key with its values,
// combined as a grid (every combination, the first key varying slowest) or
// zipped (the i-th value of every key together).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace swingref::sweep {

// Bad --vary text or an unusable grid: a usage error.
class GridError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GridValue {
  double number = 0.0;
  bool integer = false;  // written to the scenario as a TOML integer (a step, say)
};

// START:STOP:STEP, kept as its arithmetic so that a range of a million values
// takes no more room than one of three.
struct ValueRange {
  double first = 0.0;  // in units of the last decimal when exact
  double stride = 0.0;
  double scale = 1.0;  // 10^decimals when exact, else 1
  bool exact = false;
  bool integer = false;
  int64_t count = 0;
};

struct Variation {
  std::string key;              // a scenario key: planner.swingAngle, executor.runCmd[1][0], steps
  std::vector<GridValue> list;  // v1,v2,...; empty for a range
  ValueRange range;

  int64_t size() const noexcept {
    return list.empty() ? range.count : static_cast<int64_t>(list.size());
  }
  GridValue at(int64_t i) const noexcept;
  // Every value written as an integer (a column of integers).
  bool integers() const noexcept;
};

// "KEY=START:STOP:STEP" (STOP included when the steps reach it) or
// "KEY=v1,v2,...". Ranges of whole numbers give integers; decimal ranges give
// the double nearest each decimal value (0.1:0.3:0.1 gives 0.1, 0.2, 0.3).
// GridError messages start with `origin` (where the text was given), or
// "--vary KEY" when it is empty.
Variation parseVariation(std::string_view text, const std::string& origin = {});

// More runs than this are refused before any work unless forced: a million
// runs of the typical scenario take about a core-hour.
inline constexpr int64_t kMaxRunsUnforced = 1000000;

// How messages name what a study is given: the command line's options, or
// the arguments of Python's sweep().
struct StudyWords {
  std::string vary = "--vary";  // before a given variation's text
  std::string nothingVaried = "give --vary KEY=... or a [sweep] table";
  std::string zip = "--zip";
  std::string force = "--force";
};

class Grid {
 public:
  // GridError when zipped lists differ in length, a key repeats, or there are
  // no variations.
  Grid(std::vector<Variation> variations, bool zip, const StudyWords& words = {});

  int64_t runs() const noexcept { return runs_; }
  bool zipped() const noexcept { return zip_; }
  const std::vector<Variation>& variations() const noexcept { return variations_; }
  // The value of each variation in run `run` (0 <= run < runs()).
  void valuesOf(int64_t run, std::vector<GridValue>& out) const;

 private:
  std::vector<Variation> variations_;
  bool zip_;
  int64_t runs_ = 0;
};

// GridError unless the grid is within kMaxRunsUnforced or forced.
void checkRunCount(const Grid& grid, bool force, const StudyWords& words = {});

}  // namespace swingref::sweep
