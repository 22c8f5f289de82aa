#include "sweep/grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace swingref::sweep {
namespace {

bool looksInteger(std::string_view text) {
  return !text.empty() && text.find_first_of(".eEnNiI") == std::string_view::npos;
}

GridValue parseValue(std::string_view text, const std::string& origin) {
  GridValue value;
  value.integer = looksInteger(text);
  const char* end = text.data() + text.size();
  if (value.integer) {
    int64_t n = 0;
    const auto [ptr, error] = std::from_chars(text.data(), end, n);
    if (error == std::errc() && ptr == end && std::abs(n) <= (int64_t{1} << 53)) {
      value.number = static_cast<double>(n);
      return value;
    }
  } else {
    const auto [ptr, error] = std::from_chars(text.data(), end, value.number);
    if (error == std::errc() && ptr == end) return value;
  }
  throw GridError(origin + ": not a number: '" + std::string(text.substr(0, 40)) +
                  (text.size() > 40 ? "...'" : "'"));
}

// Digits after the decimal point, or -1 for text with an exponent (or none).
int decimalsOf(std::string_view text) {
  if (text.find_first_of("eEnNiI") != std::string_view::npos) return -1;
  const size_t point = text.find('.');
  return point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

ValueRange rangeOf(std::string_view start, std::string_view stop, std::string_view step,
                   const std::string& name) {
  const GridValue a = parseValue(start, name), b = parseValue(stop, name),
                  s = parseValue(step, name);
  if (!std::isfinite(a.number) || !std::isfinite(b.number) || !std::isfinite(s.number))
    throw GridError(name + ": a range needs finite numbers");
  if (s.number == 0.0 || (b.number - a.number) / s.number < 0.0)
    throw GridError(name + ": STEP must be non-zero and go from START towards STOP");
  const int decimals = std::max({decimalsOf(start), decimalsOf(stop), decimalsOf(step)});
  // In whole units of the last decimal the range is exact integer arithmetic
  // while every unit count stays within 2^53, and each value is the double
  // nearest its decimal.
  const double scale = std::pow(10.0, decimals);
  const double first = std::round(a.number * scale), last = std::round(b.number * scale);
  const double stride = std::round(s.number * scale);
  constexpr double kExactUnits = 9007199254740992.0;  // 2^53
  ValueRange range;
  range.exact = decimalsOf(start) >= 0 && decimalsOf(stop) >= 0 && decimalsOf(step) >= 0 &&
                decimals <= 15 && std::fabs(first) <= kExactUnits &&
                std::fabs(last) <= kExactUnits && std::fabs(last - first) <= kExactUnits &&
                std::fabs(stride) <= kExactUnits;
  range.scale = range.exact ? scale : 1.0;
  range.first = range.exact ? first : a.number;
  range.stride = range.exact ? stride : s.number;
  const double steps = range.exact ? (last - first) / stride : (b.number - a.number) / s.number;
  // Written with exponents the steps carry binary rounding (1e0:1e-1 is 10
  // steps of a little more than 0.1), which up to a millionth of a step
  // absorbs: a range of a trillion steps no longer gains values beyond STOP.
  const double count =
      std::floor(range.exact ? steps : steps + std::min(steps * 1e-12, 1e-6)) + 1.0;
  if (!(count <= 9.0e15)) throw GridError(name + ": the range has too many values");
  range.count = static_cast<int64_t>(count);
  range.integer = a.integer && b.integer && s.integer;
  return range;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

GridValue Variation::at(int64_t i) const noexcept {
  if (!list.empty()) return list[static_cast<size_t>(i)];
  const double units = range.first + static_cast<double>(i) * range.stride;
  return {range.exact ? units / range.scale : units, range.integer};
}

bool Variation::integers() const noexcept {
  if (list.empty()) return range.integer;
  return std::all_of(list.begin(), list.end(), [](const GridValue& v) { return v.integer; });
}

Variation parseVariation(std::string_view text, const std::string& origin) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size())
    throw GridError((origin.empty() ? "--vary " + std::string(text.substr(0, 80)) : origin) +
                    ": must be KEY=START:STOP:STEP or KEY=v1,v2,...");
  Variation variation;
  variation.key = std::string(text.substr(0, equals));
  const std::string name = origin.empty() ? "--vary " + variation.key : origin;
  const std::string_view values = text.substr(equals + 1);
  const std::vector<std::string_view> range = split(values, ':');
  if (range.size() == 3) {
    variation.range = rangeOf(range[0], range[1], range[2], name);
  } else if (range.size() == 1) {
    for (std::string_view value : split(values, ','))
      variation.list.push_back(parseValue(value, name));
  } else {
    throw GridError(name + ": a range is START:STOP:STEP");
  }
  return variation;
}

Grid::Grid(std::vector<Variation> variations, bool zip, const StudyWords& words)
    : variations_(std::move(variations)), zip_(zip) {
  if (variations_.empty()) throw GridError("nothing to vary: " + words.nothingVaried);
  std::set<std::string> keys;
  for (const Variation& v : variations_)
    if (!keys.insert(v.key).second)
      throw GridError(words.vary + " " + v.key + ": the key is varied twice");
  if (zip_) {
    runs_ = variations_.front().size();
    for (const Variation& v : variations_)
      if (v.size() != runs_)
        throw GridError(words.zip + ": every list needs as many values; " +
                        variations_.front().key + " has " + std::to_string(runs_) + ", " + v.key +
                        " has " + std::to_string(v.size()));
    return;
  }
  runs_ = 1;
  for (const Variation& v : variations_) {
    const int64_t n = v.size();
    if (runs_ > std::numeric_limits<int64_t>::max() / n)
      throw GridError("the grid has more runs than can be counted");
    runs_ *= n;
  }
}

void Grid::valuesOf(int64_t run, std::vector<GridValue>& out) const {
  out.resize(variations_.size());
  for (size_t i = variations_.size(); i-- > 0;) {
    const int64_t n = variations_[i].size();
    out[i] = variations_[i].at(zip_ ? run : run % n);
    if (!zip_) run /= n;
  }
}

void checkRunCount(const Grid& grid, bool force, const StudyWords& words) {
  if (force || grid.runs() <= kMaxRunsUnforced) return;
  throw GridError("the sweep has " + std::to_string(grid.runs()) + " runs, more than the " +
                  std::to_string(kMaxRunsUnforced) + " allowed without " + words.force);
}

}  // namespace swingref::sweep
