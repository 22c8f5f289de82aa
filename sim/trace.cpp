#include "sim/trace.h"

#include <bit>
#include <cstring>

#include "sim/number_format.h"
#include "sim/run_model.h"

namespace swingref::sim {
namespace {

const char* const kOutputNames[6] = {"aAcc", "aVel", "aPos", "bAcc", "bVel", "bPos"};
const char* const kPlanGroups[3] = {"swingBreaks", "swingAccels", "strokeBreaks"};
constexpr int kPlanGroupWidths[3] = {6, 6, 4};

void addPlanColumns(Model& model, std::vector<TraceColumn>& columns) {
  const double* value = model.planInputs().data();
  for (int group = 0; group < 3; ++group)
    for (int i = 0; i < kPlanGroupWidths[group]; ++i)
      columns.push_back({kPlanGroups[group] + std::to_string(i), TraceColumn::Kind::real, value++});
}

void addStateColumns(Model& model, std::vector<TraceColumn>& columns) {
  const std::span<int32_t> iwork = model.executor().iwork();
  for (size_t i = 0; i < iwork.size(); ++i)
    columns.push_back({"iw" + std::to_string(i), TraceColumn::Kind::integer, nullptr, &iwork[i]});
  const std::span<double> rwork = model.executor().rwork();
  for (size_t i = 0; i < rwork.size(); ++i)
    columns.push_back({"rw" + std::to_string(i), TraceColumn::Kind::real, &rwork[i]});
}

}  // namespace

std::vector<TraceColumn> traceColumns(Model& model, const TraceOptions& options) {
  std::vector<TraceColumn> columns;
  columns.push_back({"step", TraceColumn::Kind::step});
  columns.push_back({"t", TraceColumn::Kind::time});
  for (int i = 0; i < 6; ++i)
    columns.push_back({kOutputNames[i], TraceColumn::Kind::real, &model.outputs()[i]});
  if (options.plan) addPlanColumns(model, columns);
  if (options.state) addStateColumns(model, columns);
  return columns;
}

bool CsvTraceSink::begin(const std::vector<TraceColumn>& columns) {
  columns_ = &columns;
  line_.resize(columns.size() * (kNumberChars + 1) + 1);
  last_.assign(columns.size(), LastText{});
  std::string header;
  for (const TraceColumn& column : columns) header += (header.empty() ? "" : ",") + column.name;
  header += '\n';
  return out_.write(header);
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
    switch (column.kind) {
      case TraceColumn::Kind::step:
        out = formatInteger(out, step);
        break;
      case TraceColumn::Kind::time:
        out = formatReal(out, time);
        break;
      case TraceColumn::Kind::real:
        out = formatColumn(out, *column.real, *last);
        break;
      case TraceColumn::Kind::integer:
        out = formatInteger(out, *column.integer);
        break;
    }
    *out++ = ',';
    ++last;
  }
  out[-1] = '\n';
  return out_.write({line_.data(), static_cast<size_t>(out - line_.data())});
}

void runModel(Model& model, TraceSink& sink, const std::vector<TraceColumn>& columns) {
  runModel(model, sink, columns, RunControls{});
}

}  // namespace swingref::sim
