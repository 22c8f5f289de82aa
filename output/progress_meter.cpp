#include "output/progress_meter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace swingref::output {
namespace {

constexpr double kQuietSeconds = 1.0;  // short runs show no line at all
constexpr double kRedrawSeconds = 0.25;

void writeText(int fd, const char* text, size_t length) noexcept {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n <= 0) return;  // progress is a courtesy: a failed write loses the line, not the run
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// "3.2 M", "850 k", "12".
int formatRate(char* out, size_t size, double perSecond) noexcept {
  if (perSecond >= 1e6) return std::snprintf(out, size, "%.1f M", perSecond / 1e6);
  if (perSecond >= 1e3) return std::snprintf(out, size, "%.0f k", perSecond / 1e3);
  return std::snprintf(out, size, "%.0f", perSecond);
}

// "45 s", "3 min 05 s", "2 h 07 min".
int formatDuration(char* out, size_t size, double seconds) noexcept {
  const long long s = static_cast<long long>(seconds + 0.5);
  if (s < 60) return std::snprintf(out, size, "%lld s", s);
  if (s < 3600) return std::snprintf(out, size, "%lld min %02lld s", s / 60, s % 60);
  return std::snprintf(out, size, "%lld h %02lld min", s / 3600, s / 60 % 60);
}

}  // namespace

ProgressMeter::ProgressMeter(int fd, int64_t totalSteps, Unit unit) noexcept
    : fd_(fd),
      total_(totalSteps),
      unit_(unit),
      countdown_(unit.ticksPerCheck),
      start_(Clock::now()),
      lastDraw_(start_) {}

void ProgressMeter::check(int64_t step) noexcept {
  countdown_ = unit_.ticksPerCheck;
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - start_).count();
  if (seconds < kQuietSeconds) return;
  if (shown_ && std::chrono::duration<double>(now - lastDraw_).count() < kRedrawSeconds) return;
  lastDraw_ = now;
  draw(step + 1, seconds);
}

void ProgressMeter::draw(int64_t done, double seconds) noexcept {
  const double rate = static_cast<double>(done) / seconds;
  char rateText[32], leftText[32], line[160];
  formatRate(rateText, sizeof rateText, rate);
  formatDuration(leftText, sizeof leftText, static_cast<double>(total_ - done) / rate);
  const int percent =
      total_ > 0 ? static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total_))
                 : 100;
  // \r back to the start of the line, \033[K clears what a longer line left.
  const int length = std::snprintf(
      line, sizeof line, "\rswingref: %s %lld of %lld (%d%%), %s %ss/s, %s left\033[K", unit_.name,
      static_cast<long long>(done), static_cast<long long>(total_), percent, rateText, unit_.name,
      leftText);
  if (length > 0) writeText(fd_, line, std::min(static_cast<size_t>(length), sizeof line - 1));
  shown_ = true;
}

void ProgressMeter::finishing() noexcept {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  if (seconds < kQuietSeconds) return;
  char line[96];
  const int length =
      std::snprintf(line, sizeof line, "\rswingref: %lld %ss done, writing the output\033[K",
                    static_cast<long long>(total_), unit_.name);
  if (length > 0) writeText(fd_, line, std::min(static_cast<size_t>(length), sizeof line - 1));
  shown_ = true;
}

void ProgressMeter::hide() noexcept {
  if (!shown_) return;
  writeText(fd_, "\r\033[K", 4);
  shown_ = false;
}

}  // namespace swingref::output
