#include "sim/input_rules.h"

#include <charconv>
#include <cmath>

#include "common/numeric.h"

namespace swingref::sim {
namespace {

// The shortest text that reads back as the same double.
std::string number(double x) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, x).ptr;
  return std::string(text, end);
}

}  // namespace

std::optional<std::string> modelRateFault(double rate) {
  if (rate >= kModelRate.min && rate <= kModelRate.max && std::floor(rate) == rate)
    return std::nullopt;
  return "must be a whole number of samples per second from " + number(kModelRate.min) + " to " +
         number(kModelRate.max);
}

double inputDefault(const ModelInput& input, double modelRate) noexcept {
  return input.rule == InputRule::blockRate ? modelRate : 0.0;
}

std::optional<std::string> inputValueNote(const ModelInput& input, double value, double modelRate) {
  switch (input.rule) {
    case InputRule::signal:
      if (!std::isnan(value)) return std::nullopt;
      return "NaN, which the block takes as it is";
    case InputRule::blockRate: {
      // The block truncates its rate at every step; a rate that truncates to
      // the model's own counts the model's samples.
      const int32_t counted = toInt32(value);
      if (static_cast<double>(counted) == modelRate) return std::nullopt;
      return number(value) + " samples per second, which the block truncates to " +
             std::to_string(counted) + ", while the model's step stays 1/" + number(modelRate) +
             " s";
    }
  }
  return std::nullopt;
}

}  // namespace swingref::sim
