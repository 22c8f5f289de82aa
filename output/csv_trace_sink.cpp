#include "output/csv_trace_sink.h"

#include <bit>
#include <cstring>

#include "output/number_format.h"

namespace swingref::sim {

bool CsvTraceSink::begin(const std::vector<TraceColumn>& columns) {
  columns_ = &columns;
  line_.resize(columns.size() * (kNumberChars + 1) + 1);
  last_.assign(columns.size(), LastText{});
  std::string header;
  for (const TraceColumn& column : columns) header += (header.empty() ? "" : ",") + column.name;
  header += '\n';
  return out_.write(preamble_ + header);
}

// Writes a whole kNumberChars: every column has that much room and a comma in the line.
char* CsvTraceSink::formatColumn(char* out, double x, LastText& last) noexcept {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (bits != last.bits) {
    last.bits = bits;
    last.length = static_cast<size_t>(formatReal(last.text, x) - last.text);
  }
  std::memcpy(out, last.text, kNumberChars);
  return out + last.length;
}

bool CsvTraceSink::row(int64_t step, double time) noexcept {
  char* out = line_.data();
  LastText* last = last_.data();
  for (const TraceColumn& column : *columns_) {
    readColumn(
        column, step, time, [&](int64_t v) { out = formatInteger(out, v); },
        [&](double v) { out = formatColumn(out, v, *last); });
    *out++ = ',';
    ++last;
  }
  out[-1] = '\n';
  return out_.write({line_.data(), static_cast<size_t>(out - line_.data())});
}

}  // namespace swingref::sim
