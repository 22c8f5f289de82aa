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

// The one reading of a column after a step: integer(v) with an int64_t for the
// step and the IWork slots, real(v) with a double for the others.
template <class Integer, class Real>
inline void readColumn(const TraceColumn& column, int64_t step, double time, Integer&& integer,
                       Real&& real) noexcept {
  switch (column.kind) {
    case TraceColumn::Kind::step:
      integer(step);
      break;
    case TraceColumn::Kind::time:
      real(time);
      break;
    case TraceColumn::Kind::real:
      real(*column.real);
      break;
    case TraceColumn::Kind::integer:
      integer(static_cast<int64_t>(*column.integer));
      break;
  }
}

// The column's value after a step as a double, as the MAT-file and Python
// columns hold it.
inline double columnValue(const TraceColumn& column, int64_t step, double time) noexcept {
  double value = 0.0;
  readColumn(
      column, step, time, [&](int64_t v) { value = static_cast<double>(v); },
      [&](double v) { value = v; });
  return value;
}

}  // namespace swingref::output
