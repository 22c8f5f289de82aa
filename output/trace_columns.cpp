#include "output/trace_columns.h"

#include <string>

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

}  // namespace swingref::sim
