// The trace of a run: which values make up a row, and sinks that store rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model.h"
#include "sim/number_format.h"
#include "sim/output_target.h"

namespace swingref::sim {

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
std::vector<TraceColumn> traceColumns(Model& model, const TraceOptions& options);

// Receives the header once and a row after each step. Methods return false
// once the sink cannot store any more; error() says why.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual bool begin(const std::vector<TraceColumn>& columns) = 0;
  virtual bool row(int64_t step, double time) noexcept = 0;
  // Completes the trace; throws SimError when it cannot be completed.
  virtual void finish() = 0;
  virtual std::string error() const = 0;
};

class CsvTraceSink final : public TraceSink {
 public:
  explicit CsvTraceSink(OutputTarget& out) : out_(out) {}
  bool begin(const std::vector<TraceColumn>& columns) override;
  bool row(int64_t step, double time) noexcept override;
  void finish() override { out_.commit(); }
  std::string error() const override { return out_.error(); }

 private:
  // A column's last value and its text: a value that repeats from row to row,
  // as accelerations, coasting velocities and held positions do, is copied
  // instead of formatted again. The text depends on the bits alone.
  struct LastText {
    uint64_t bits = 0;  // +0.0, whose text is "0"
    size_t length = 1;
    char text[kNumberChars] = {'0'};
  };
  char* formatColumn(char* out, double x, LastText& last) noexcept;

  OutputTarget& out_;
  const std::vector<TraceColumn>* columns_ = nullptr;
  std::vector<char> line_;
  std::vector<LastText> last_;  // one per column
};

// Starts the model, runs every step of the scenario into the sink, and
// terminates. SimError with the block's message when a step fails.
void runModel(Model& model, TraceSink& sink, const std::vector<TraceColumn>& columns);

}  // namespace swingref::sim
