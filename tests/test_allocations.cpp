// The model loop allocates nothing: every step of the default model (swing,
// stop, reposition, hold moves, return), through the host and both modules,
// with its CSV row written, runs under a counting allocator that must stay at 0.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "output/event_log.h"
#include "output/mat_trace_sink.h"
#include "sim/model.h"
#include "output/output_target.h"
#include "output/progress_meter.h"
#include "output/run_summary.h"
#include "sim/scenario.h"
#include "output/csv_trace_sink.h"
#include "tests/module_fixture.h"

namespace {

// Counting is switched on only around the loop under test; the test is single-threaded.
bool counting = false;
long allocations = 0;

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (counting) ++allocations;
  const auto a = static_cast<std::size_t>(alignment);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace swingref::sim {
namespace {

class CountedAllocations {
 public:
  CountedAllocations() {
    allocations = 0;
    counting = true;
  }
  ~CountedAllocations() { counting = false; }
  long count() const { return allocations; }
};

TEST(Allocations, CountingAllocatorSeesAnAllocation) {
  CountedAllocations counted;
  auto* p = new int(1);
  const long seen = counted.count();
  delete p;
  EXPECT_EQ(seen, 1);
}

TEST(Allocations, ModelStepsAndCsvRowsAllocateNothing) {
  const Scenario scenario = parseScenario(defaultScenarioToml(), "<default scenario>");
  const auto model = Model::build(scenario);
  const auto columns = output::traceColumns(*model, {true, true});
  output::OutputTarget out("/dev/null");
  output::CsvTraceSink sink(out);
  model->start();
  ASSERT_TRUE(sink.begin(columns));
  bool ok = true;
  {
    CountedAllocations counted;
    for (int64_t n = 0; n < model->steps(); ++n) {
      ok &= model->step();
      ok &= sink.row(n, model->timeOf(n));
    }
    EXPECT_EQ(counted.count(), 0) << "allocations in " << model->steps() << " steps";
  }
  EXPECT_TRUE(ok);
  // The default model goes through every phase, hold included, and back to idle.
  EXPECT_EQ(model->executor().iwork()[14], 0);
  model->terminate();
  sink.finish();
}

// The same for the MAT sink's rows, the event timeline and the progress line:
// what `swingref run -o x.mat --events` does at every step.
TEST(Allocations, MatRowsEventsAndProgressAllocateNothing) {
  const Scenario scenario = parseScenario(defaultScenarioToml(), "<default scenario>");
  const auto model = Model::build(scenario);
  const auto columns = output::traceColumns(*model, {true, true});
  swingref::testing::TempDir dir;
  output::MatTraceSink sink((dir / "trace.mat").string(), model->steps());
  output::OutputTarget eventsOut("/dev/null");
  output::EventLog events(eventsOut);
  output::ProgressMeter progress(-1,
                                 model->steps());  // draws nothing anywhere, but checks its clock
  model->start();
  ASSERT_TRUE(sink.begin(columns));
  events.begin(*model);
  bool ok = true;
  int lines = 0;
  {
    CountedAllocations counted;
    for (int64_t n = 0; n < model->steps(); ++n) {
      ok &= model->step();
      ok &= sink.row(n, model->timeOf(n));
      lines += events.observe(n, model->timeOf(n));
      ok &= events.publish();
      progress.tick(n);
    }
    EXPECT_EQ(counted.count(), 0) << "allocations in " << model->steps() << " steps";
  }
  EXPECT_TRUE(ok);
  EXPECT_EQ(lines, 32);  // the default model's timeline
  model->terminate();
  sink.finish();
  events.finish();
}

// The run summary, which `swingref run --summary` and every run of a sweep
// gather at every step, with limits to check.
TEST(Allocations, RunSummaryAllocatesNothing) {
  const Scenario scenario = parseScenario(defaultScenarioToml(), "<default scenario>");
  const auto model = Model::build(scenario);
  output::RunSummary summary({{1, 0.5}, {5, 100.0}});
  model->start();
  summary.begin(*model);
  bool ok = true;
  {
    CountedAllocations counted;
    for (int64_t n = 0; n < model->steps(); ++n) {
      ok &= model->step();
      summary.observe(n);
    }
    summary.finish();
    EXPECT_EQ(counted.count(), 0) << "allocations in " << model->steps() << " steps";
  }
  EXPECT_TRUE(ok);
  EXPECT_EQ(summary.figures().lastIdle, 8428);
  EXPECT_GE(summary.figures().limitStep, 0);
  model->terminate();
}

}  // namespace
}  // namespace swingref::sim
