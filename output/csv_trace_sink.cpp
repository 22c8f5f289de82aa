#include "output/csv_trace_sink.h"

#include <bit>
#include <cstring>
#include <utility>

#include "output/number_format.h"

namespace swingref::sim {

bool CsvTraceSink::begin(const std::vector<TraceColumn>& columns) {
  columns_ = &columns;
  for (std::vector<char>& line : lines_) line.assign(columns.size() * (kNumberChars + 1) + 1, '0');
  last_.assign(columns.size(), LastText{});
  std::string header;
  for (const TraceColumn& column : columns) header += (header.empty() ? "" : ",") + column.name;
  header += '\n';
  return out_.write(preamble_ + header);
}

// Writes a whole kNumberChars: every column has that much room and a comma in the line.
char* CsvTraceSink::formatColumn(char* out, double x, LastText& last) noexcept {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (bits == last.bits) {
    std::memcpy(out, lineBefore_->data() + last.offset, kNumberChars);
  } else {
    last.bits = bits;
    last.length = static_cast<size_t>(formatReal(out, x) - out);
  }
  last.offset = static_cast<size_t>(out - line_->data());
  return out + last.length;
}

bool CsvTraceSink::row(int64_t step, double time) noexcept {
  char* const start = line_->data();
  char* out = start;
  LastText* last = last_.data();
  for (const TraceColumn& column : *columns_) {
    readColumn(
        column, step, time, [&](int64_t v) { out = formatInteger(out, v); },
        [&](double v) { out = formatColumn(out, v, *last); });
    *out++ = ',';
    ++last;
  }
  out[-1] = '\n';
  std::swap(line_, lineBefore_);
  return out_.write({start, static_cast<size_t>(out - start)});
}

}  // namespace swingref::sim
