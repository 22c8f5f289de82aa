#include "cli/option_checks.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "sim/shown_text.h"

namespace swingref::cli {

CLI::Validator wholeNumberIn(int64_t min, int64_t max, const std::string& noun) {
  const std::string range =
      "a whole number of " + noun + " from " + std::to_string(min) + " to " + std::to_string(max);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        int64_t n = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, error] = std::from_chars(text.data(), end, n);
        if (error == std::errc() && ptr == end && n >= min && n <= max) return {};
        return sim::shown(text) + " is not " + range;
      },
      "");
}

CLI::Validator finiteNonNegative() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double x = 0.0;
        const char* end = text.data() + text.size();
        const auto [ptr, error] = std::from_chars(text.data(), end, x);
        if (error == std::errc() && ptr == end && std::isfinite(x) && x >= 0.0) return {};
        return sim::shown(text) + " is not a finite number, 0 or more";
      },
      "");
}

CLI::Validator nonEmpty(const std::string& message) {
  return CLI::Validator(
      [=](std::string& text) -> std::string { return text.empty() ? message : std::string(); }, "");
}

}  // namespace swingref::cli
