#include "output/trace_size.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "output/mat_trace_sink.h"
#include "output/run_model.h"

namespace swingref::output {
namespace {

// How many of the steps 0, every, 2 every, ... (count of them) are below x.
int64_t keptBelow(uint64_t x, int64_t count, int64_t every) {
  if (x == 0) return 0;
  const uint64_t below = (x - 1) / static_cast<uint64_t>(every) + 1;
  return static_cast<int64_t>(std::min<uint64_t>(below, static_cast<uint64_t>(count)));
}

int digits(int64_t n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// The digits of every kept step number, summed band by band of equal length.
uint64_t stepDigits(int64_t steps, int64_t every) {
  const int64_t regular = (steps - 1) / every + 1;
  uint64_t total = 0;
  uint64_t low = 0;
  uint64_t high = 10;
  for (int d = 1; d <= 19 && low < static_cast<uint64_t>(steps); ++d) {
    const int64_t inBand = keptBelow(high, regular, every) - keptBelow(low, regular, every);
    total += static_cast<uint64_t>(d) * static_cast<uint64_t>(inBand);
    low = high;
    high = high > UINT64_MAX / 10 ? UINT64_MAX : high * 10;
  }
  if ((steps - 1) % every != 0) total += static_cast<uint64_t>(digits(steps - 1));
  return total;
}

}  // namespace

uint64_t csvBytesAtLeast(const std::vector<TraceColumn>& columns, int64_t steps, int64_t every) {
  uint64_t header = 0;
  bool hasStep = false;
  for (const TraceColumn& column : columns) {
    header += column.name.size() + 1;
    hasStep = hasStep || column.kind == TraceColumn::Kind::step;
  }
  const int64_t rows = keptRows(steps, every);
  if (rows == 0) return header;
  const uint64_t others = columns.size() - (hasStep ? 1 : 0);
  const uint64_t perRow = others + columns.size();  // a character per value, a separator each
  return header + static_cast<uint64_t>(rows) * perRow + (hasStep ? stepDigits(steps, every) : 0);
}

uint64_t matBytesAtLeast(const std::vector<TraceColumn>& columns, int64_t rows) {
  if (rows <= 0) return 0;
  return static_cast<uint64_t>(rows) * columns.size() * sizeof(double);
}

std::optional<uint64_t> freeBytesFor(const OutputPlace& place) {
  struct statvfs info {};
  if (place.kind == OutputPlace::Kind::file) {
    std::filesystem::path dir = std::filesystem::path(place.path).parent_path();
    if (dir.empty()) dir = ".";
    if (statvfs(dir.c_str(), &info) != 0) return std::nullopt;
  } else if (place.kind == OutputPlace::Kind::stream) {
    struct stat file {};
    if (fstat(place.fd, &file) != 0 || !S_ISREG(file.st_mode)) return std::nullopt;
    if (fstatvfs(place.fd, &info) != 0) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

std::string formatBytes(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  if (bytes < 1000) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1000.0;
  size_t unit = 0;
  for (; value >= 1000.0 && unit + 1 < std::size(kUnits); ++unit) value /= 1000.0;
  char text[32];
  std::snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

}  // namespace swingref::output
