// Where the rows of a trace go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/trace_columns.h"

namespace swingref::output {

// Receives the header once and a row after each step. Methods return false
// once the sink cannot store any more; error() says why.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual bool begin(const std::vector<TraceColumn>& columns) = 0;
  virtual bool row(int64_t step, double time) noexcept = 0;
  // Writes all that is left and forces it to the disk, but leaves a file its
  // name to come, so that several outputs can all be complete before any of
  // them replaces a file; throws SimError when it cannot be completed.
  virtual void complete() {}
  // Completes the trace (unless complete() did) and gives a file its name;
  // throws SimError when it cannot be completed.
  virtual void finish() = 0;
  virtual std::string error() const = 0;
};

// Keeps no rows: for a run read through its summary or its timeline alone.
class NullTraceSink final : public TraceSink {
 public:
  bool begin(const std::vector<TraceColumn>&) override { return true; }
  bool row(int64_t, double) noexcept override { return true; }
  void finish() override {}
  std::string error() const override { return {}; }
};

}  // namespace swingref::output
