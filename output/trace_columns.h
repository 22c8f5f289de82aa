// The columns of a trace: which values make up a row and where each is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model.h"

namespace swingref::output {

// One column: where its value is read after each step.
struct TraceColumn {
  enum class Kind { step, time, real, integer };
  std::string name;
  Kind kind;
  const double* real = nullptr;      // Kind::real
  const int32_t* integer = nullptr;  // Kind::integer
};

struct TraceOptions {
  bool plan = false;   // the executor's plan inputs
  bool state = false;  // the executor's IWork and RWork
};

// step, t, the six executor outputs, then the optional groups. The columns
// point into the model, which must outlive them.
std::vector<TraceColumn> traceColumns(sim::Model& model, const TraceOptions& options);

// The one reading of a column: at(p) with a pointer to where its value lives
// after each step, read there at every row. The step and time are the row's
// own, kept by the reader at `step` and `time` in the types it reads them as;
// the other kinds point into the model.
template <class Step, class Time, class At>
inline void bindColumn(const TraceColumn& column, const Step* step, const Time* time, At&& at) {
  switch (column.kind) {
    case TraceColumn::Kind::step:
      at(step);
      break;
    case TraceColumn::Kind::time:
      at(time);
      break;
    case TraceColumn::Kind::real:
      at(column.real);
      break;
    case TraceColumn::Kind::integer:
      at(column.integer);
      break;
  }
}

// The column's value after a step as a double, as the MAT-file and Python
// columns hold it.
inline double columnValue(const TraceColumn& column, int64_t step, double time) noexcept {
  double value = 0.0;
  bindColumn(column, &step, &time, [&](const auto* at) { value = static_cast<double>(*at); });
  return value;
}

}  // namespace swingref::output
