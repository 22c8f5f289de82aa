#include "output/trace_columns.h"

#include <string>

namespace swingref::output {
namespace {

void addPlanColumns(sim::Model& model, std::vector<TraceColumn>& columns) {
  const std::span<double> plan = model.planInputs();
  for (size_t i = 0; i < plan.size(); ++i)
    columns.push_back({sim::planColumnName(i), TraceColumn::Kind::real, &plan[i]});
}

void addStateColumns(sim::Model& model, std::vector<TraceColumn>& columns) {
  const std::span<int32_t> iwork = model.executor().iwork();
  for (size_t i = 0; i < iwork.size(); ++i)
    columns.push_back({sim::workColumnName(sim::kIWorkColumnPrefix, i), TraceColumn::Kind::integer,
                       nullptr, &iwork[i]});
  const std::span<double> rwork = model.executor().rwork();
  for (size_t i = 0; i < rwork.size(); ++i)
    columns.push_back(
        {sim::workColumnName(sim::kRWorkColumnPrefix, i), TraceColumn::Kind::real, &rwork[i]});
}

}  // namespace

std::vector<TraceColumn> traceColumns(sim::Model& model, const TraceOptions& options) {
  std::vector<TraceColumn> columns;
  columns.push_back({std::string(sim::kStepColumn), TraceColumn::Kind::step});
  columns.push_back({std::string(sim::kTimeColumn), TraceColumn::Kind::time});
  for (size_t i = 0; i < sim::kOutputs.size(); ++i)
    columns.push_back(
        {std::string(sim::kOutputs[i].name), TraceColumn::Kind::real, &model.outputs()[i]});
  if (options.plan) addPlanColumns(model, columns);
  if (options.state) addStateColumns(model, columns);
  return columns;
}

}  // namespace swingref::output
