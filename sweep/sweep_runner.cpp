#include "sweep/sweep_runner.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "output/csv_trace_sink.h"
#include "output/run_model.h"
#include "output/trace_columns.h"
#include "sim/interrupt.h"
#include "sim/model.h"
#include "sim/scenario_table.h"
#include "sim/sim_error.h"
#include "sweep/scenario_edit.h"

namespace swingref::sweep {
namespace {

void runModelOf(const sim::Scenario& scenario, const SweepOptions& options, int64_t index,
                output::RunSummary& summary) {
  // The sweep's module path given rather than defaulted: the default is
  // found by a readlink of /proc/self/exe, two system calls for each run.
  const sim::ModelOptions modelOptions{options.modulePath, {}, {}};
  const std::unique_ptr<sim::Model> model =
      sim::Model::build(scenario, modelOptions, options.loaded);
  output::RunControls controls;
  controls.summary = &summary;
  if (options.tracesDir.empty()) {
    output::NullTraceSink none;
    output::runModel(*model, none, {}, controls);
    return;
  }
  output::OutputTarget target(tracePath(options.tracesDir, index));
  output::CsvTraceSink sink(target);
  output::runModel(*model, sink, output::traceColumns(*model, {}), controls);
}

// Loads the base's modules once for the whole sweep: each run then builds its
// model on them instead of finding, checking and loading them again, which
// costs about as much as a short run and goes through the loader's lock.
std::vector<sim::LoadedModule> loadModules(const SweepBase& base, const SweepOptions& options) {
  std::vector<sim::LoadedModule> modules;
  auto load = [&](const std::string& sfunction) {
    try {
      modules.push_back(
          {sfunction, sim::Module::open(sim::findModule(sfunction, options.modulePath))});
    } catch (const sim::SimError&) {
      // Each run that needs it reports why, in its row.
    }
  };
  try {
    const sim::Scenario scenario = sim::readScenarioTable(base.table, base.source);
    if (scenario.planner) load(scenario.planner->sfunction);
    load(scenario.executor.sfunction);
  } catch (const sim::ScenarioError&) {
    // A base that the variations complete: the runs load what they name.
  }
  return modules;
}

// Runs a worker may be ahead of the row being written: rows reach the
// results in grid order while no worker waits for a slow run of another,
// and memory holds this many outcomes whatever the number of runs.
constexpr int64_t kRunsAheadPerWorker = 64;

// How often the writing thread looks for an interrupt or a stop request
// while no row is ready.
constexpr auto kStopPoll = std::chrono::milliseconds(100);

// The runs from..until-1 on `jobs` workers, each outcome in a ring of slots
// that the calling thread empties in grid order.
class OrderedRuns {
 public:
  OrderedRuns(const SweepBase& base, const Grid& grid, const SweepOptions& options, int jobs,
              int64_t from, int64_t until)
      : base_(base),
        grid_(grid),
        options_(options),
        from_(from),
        until_(until),
        next_(from),
        written_(from),
        slots_(static_cast<size_t>(std::max<int64_t>(1, jobs * kRunsAheadPerWorker))) {
    // Each worker waits until all are made: one that ran at once could take
    // this thread's CPU and keep it from making the others until the
    // scheduler moved one of them, a tick later (4 ms here), and the runs
    // would start that much apart.
    try {
      for (int w = 0; w < std::min<int64_t>(jobs, until - from); ++w)
        workers_.emplace_back([this] {
          made_.wait();
          work();
        });
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        stopped_ = true;
      }
      made_.count_down();  // the workers made end at once; joined on the way out
      throw;
    }
    made_.count_down();
  }
  ~OrderedRuns() { stop(); }

  // Writes the rows in order until all are written or the sweep is stopped;
  // returns the rows written.
  int64_t write(ResultsWriter& out) {
    auto polled = std::chrono::steady_clock::now();
    for (;;) {
      Slot* slot = nextReady();
      if (slot == nullptr) break;
      out.row(slot->values, slot->outcome);
      release();
      if (options_.progress) options_.progress(written_ - from_);
      // Rows that keep coming must not keep a stop request waiting.
      const auto now = std::chrono::steady_clock::now();
      if (now - polled >= kStopPoll) {
        polled = now;
        if (sim::interruptSignal() != 0 || (options_.stopRequested && options_.stopRequested()))
          break;
      }
    }
    stop();
    return written_ - from_;
  }

 private:
  struct Slot {
    std::vector<GridValue> values;
    RunOutcome outcome;
    bool ready = false;
  };

  Slot& slotOf(int64_t run) { return slots_[static_cast<size_t>(run) % slots_.size()]; }

  void work() {
    for (;;) {
      int64_t run = 0;
      {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] {
          return stopped_ || next_ >= until_ ||
                 next_ < written_ + static_cast<int64_t>(slots_.size());
        });
        if (stopped_ || next_ >= until_ || sim::interruptSignal() != 0) return;
        run = next_++;
      }
      Slot& slot = slotOf(run);
      grid_.valuesOf(run, slot.values);
      slot.outcome = runOne(base_, grid_.variations(), slot.values, options_, run);
      bool next = false;
      {
        std::lock_guard lock(mutex_);
        slot.ready = true;
        next = run == written_;
      }
      // Only the row the writer waits for wakes it; it then writes the rows
      // done after it without waiting, so a run that ends out of order costs
      // no wake-up (each is a system call here and a switch on its CPU).
      if (next) ready_.notify_one();
    }
  }

  // The slot of the next row once its run is done; nullptr when the sweep ends there.
  Slot* nextReady() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (written_ >= until_) return nullptr;
      Slot& slot = slotOf(written_);
      if (slot.ready) return slot.outcome.done ? &slot : nullptr;
      if (ready_.wait_for(lock, kStopPoll, [&] { return slot.ready; })) continue;
      if (sim::interruptSignal() != 0) return nullptr;
      lock.unlock();
      const bool stopNow = options_.stopRequested && options_.stopRequested();
      lock.lock();
      if (stopNow) return nullptr;
    }
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      Slot& slot = slotOf(written_);
      slot.ready = false;
      slot.outcome = RunOutcome{};
      ++written_;
    }
    space_.notify_one();  // one slot free: one more run may start
  }

  // The workers end after their current run.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    space_.notify_all();
    workers_.clear();  // joins
  }

  const SweepBase& base_;
  const Grid& grid_;
  const SweepOptions& options_;
  int64_t from_, until_;
  std::mutex mutex_;
  std::condition_variable space_;  // a slot came free, or the sweep stops
  std::condition_variable ready_;  // a run is done
  int64_t next_;                   // the next run to start
  int64_t written_;                // the next row to write
  bool stopped_ = false;
  std::vector<Slot> slots_;
  std::latch made_{1};                 // every worker is made
  std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

bool isTraceName(std::string_view name) {
  if (!name.starts_with("run-") || !name.ends_with(".csv")) return false;
  const std::string_view digits = name.substr(4, name.size() - 8);
  return digits.size() >= 6 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string tracePath(const std::string& dir, int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "run-%06lld.csv", static_cast<long long>(index));
  return (std::filesystem::path(dir) / name).string();
}

void clearTraces(const std::string& dir) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  if (error) throw sim::SimError("cannot read " + dir + ": " + error.message());
  for (const auto& entry : entries) {
    std::error_code ignored;
    if (!entry.is_regular_file(ignored) || !isTraceName(entry.path().filename().string())) continue;
    std::filesystem::remove(entry.path(), error);
    if (error)
      throw sim::SimError("cannot remove the earlier trace " + entry.path().string() + ": " +
                          error.message());
  }
}

int workerCount(int requested, int64_t runs) {
  int cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  cpus = std::max(cpus, 1);
  const int64_t wanted = requested > 0 ? std::min(requested, cpus) : cpus;
  return static_cast<int>(std::max<int64_t>(1, std::min(wanted, runs)));
}

RunOutcome runOne(const SweepBase& base, const std::vector<Variation>& variations,
                  std::span<const GridValue> values, const SweepOptions& options, int64_t index) {
  RunOutcome outcome;
  try {
    toml::table table = base.table;
    for (size_t i = 0; i < variations.size(); ++i) {
      const std::string problem = setScenarioKey(table, variations[i].key, values[i]);
      if (!problem.empty()) throw sim::ScenarioError(variations[i].key + ": " + problem);
    }
    // Placed by key: the lines of the base's text do not hold the values set here.
    const sim::Scenario scenario =
        sim::readScenarioTable(table, base.source, sim::FaultPlace::keyOnly);
    if (!scenario.warnings.empty()) outcome.warning = scenario.warnings.front();
    output::RunSummary summary(options.limitsOf ? options.limitsOf(scenario) : options.limits);
    runModelOf(scenario, options, index, summary);
    outcome.figures = summary.figures();
    outcome.done = true;
  } catch (const sim::Interrupted&) {
    outcome.done = false;
  } catch (const std::exception& error) {
    outcome.done = true;
    outcome.error = error.what();
  }
  return outcome;
}

int64_t runSweep(const SweepBase& base, const Grid& grid, const SweepOptions& options,
                 ResultsWriter& out) {
  SweepOptions shared = options;
  if (shared.loaded.empty()) shared.loaded = loadModules(base, options);
  const int64_t from = std::clamp<int64_t>(options.firstRun, 0, grid.runs());
  const int64_t until =
      options.runCount < 0 ? grid.runs() : std::min(grid.runs(), from + options.runCount);
  const int jobs = workerCount(options.jobs, until - from);
  out.begin(grid);
  int64_t done = 0;
  {
    OrderedRuns runs(base, grid, shared, jobs, from, until);
    done = runs.write(out);
  }
  out.finish(done, until - from);
  return done;
}

}  // namespace swingref::sweep
