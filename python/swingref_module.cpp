// The extension _swingref: the stand-in host's fixed-step model, its trace
// columns and the swing plan, for the pure-Python package swingref around it.
//
// Traces are recorded in C++ into NumPy arrays allocated before the run, one
// per trace column, from the same column list the command line prints; so the
// names are the CSV header's and the values the very doubles the CSV is
// formatted from. `step` is int64, every other column float64 (IWork slots are
// 32-bit integers and float64 holds each exactly).
#include <dlfcn.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "executor/executor_phase.h"
#include "executor/executor_state.h"
#include "output/run_model.h"
#include "output/trace_columns.h"
#include "planner/plan_figures.h"
#include "planner/swing_plan.h"
#include "python/sweep_bindings.h"
#include "python/trace_bindings.h"
#include "sim/input_rules.h"
#include "sim/model.h"
#include "sim/model_interface.h"
#include "sim/scenario.h"
#include "sim/sim_error.h"

namespace py = pybind11;

namespace swingref::python {
namespace {

// The directory holding this extension, where the build puts copies of the
// block modules and the MEX libraries.
std::filesystem::path extensionDirectory() {
  static const int anchor = 0;
  Dl_info info{};
  if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr)
    throw sim::SimError("cannot find the directory of the swingref extension");
  return std::filesystem::path(info.dli_fname).parent_path();
}

sim::ModulePath modulePathOf(const std::optional<std::vector<std::filesystem::path>>& dirs) {
  if (!dirs) return {extensionDirectory()};
  return sim::ModulePath(dirs->begin(), dirs->end());
}

// The source name scenario_source gives the TOML it wrote from a dict: the
// user never saw that text, so its faults are placed by key path alone.
constexpr std::string_view kDictSource = "<scenario dict>";

sim::Scenario readScenario(const std::optional<std::string>& file,
                           const std::optional<std::string>& text, const std::string& source) {
  if (file) return sim::parseScenarioFile(*file);
  if (text)
    return sim::parseScenario(
        *text, source,
        source == kDictSource ? sim::FaultPlace::keyOnly : sim::FaultPlace::lineAndColumn);
  return sim::parseScenario(sim::defaultScenarioToml(), "<default scenario>");
}

// A scenario given as a file (read as `swingref run FILE` reads it) or as TOML
// text with the name its messages use; what the command line warns of comes
// as UserWarning.
sim::Scenario loadScenario(const std::optional<std::string>& file,
                           const std::optional<std::string>& text, const std::string& source) {
  sim::Scenario scenario = readScenario(file, text, source);
  for (const std::string& warning : scenario.warnings)  // placed as its faults are
    if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 2) != 0) throw py::error_already_set();
  return scenario;
}

// One NumPy array per trace column, rows written after each step.
class ColumnStore {
 public:
  ColumnStore(const std::vector<output::TraceColumn>& columns, int64_t rows) : columns_(columns) {
    const auto length = static_cast<py::ssize_t>(rows);
    for (const output::TraceColumn& column : columns) {
      if (column.kind == output::TraceColumn::Kind::step)
        arrays_.push_back(py::array_t<int64_t>(length));
      else
        arrays_.push_back(py::array_t<double>(length));
      data_.push_back(arrays_.back().mutable_data());
    }
  }

  void write(int64_t row, int64_t step, double time) noexcept {
    for (size_t i = 0; i < columns_.size(); ++i) {
      const output::TraceColumn& column = columns_[i];
      if (column.kind == output::TraceColumn::Kind::step)
        static_cast<int64_t*>(data_[i])[row] = step;
      else
        static_cast<double*>(data_[i])[row] = output::columnValue(column, step, time);
    }
  }

  py::dict take() {
    py::dict trace;
    for (size_t i = 0; i < columns_.size(); ++i) trace[py::str(columns_[i].name)] = arrays_[i];
    return trace;
  }

 private:
  const std::vector<output::TraceColumn>& columns_;
  std::vector<py::array> arrays_;
  std::vector<void*> data_;
};

// How often a long loop looks for a pending interrupt (Ctrl-C): every 2^16 steps.
constexpr int64_t kSignalCheckMask = (int64_t{1} << 16) - 1;

// The sink of a whole run, which runs without the GIL; it takes the GIL now
// and then only to see whether an interrupt (Ctrl-C) is pending.
class ArraySink final : public output::TraceSink {
 public:
  explicit ArraySink(ColumnStore& store) : store_(store) {}
  bool begin(const std::vector<output::TraceColumn>&) override { return true; }
  bool row(int64_t step, double time) noexcept override {
    store_.write(step, step, time);
    if ((step & kSignalCheckMask) == kSignalCheckMask) {
      py::gil_scoped_acquire gil;
      interrupted_ = PyErr_CheckSignals() != 0;
    }
    return !interrupted_;
  }
  void finish() override {}
  std::string error() const override { return "interrupted"; }
  bool interrupted() const noexcept { return interrupted_; }

 private:
  ColumnStore& store_;
  bool interrupted_ = false;
};

py::dict simulate(const std::optional<std::string>& file, const std::optional<std::string>& text,
                  const std::string& source, bool plan, bool state,
                  const std::optional<std::vector<std::filesystem::path>>& modulePath) {
  const sim::Scenario scenario = loadScenario(file, text, source);
  sim::ModelOptions options;
  options.modulePath = modulePathOf(modulePath);
  const std::unique_ptr<sim::Model> model = sim::Model::build(scenario, options);
  const std::vector<output::TraceColumn> columns = output::traceColumns(*model, {plan, state});
  ColumnStore store(columns, scenario.steps);
  ArraySink sink(store);
  try {
    py::gil_scoped_release release;
    output::runModel(*model, sink, columns);
  } catch (const sim::SimError&) {
    if (sink.interrupted()) throw py::error_already_set();
    throw;
  }
  return store.take();
}

// What the rules say of a value a caller gives an input comes as UserWarning.
void warnOfValue(const sim::ModelInput& input, double value, double modelRate) {
  if (const auto note = sim::inputValueNote(input, value, modelRate))
    if (PyErr_WarnEx(PyExc_UserWarning, (std::string(input.name) + ": " + *note).c_str(), 2) != 0)
      throw py::error_already_set();
}

// A model stepped from Python: step n feeds the scenario's signals at n, then
// the values the caller gives, then evaluates the blocks. Without values from
// the caller, step n is exactly step n of the scenario's run.
class SteppedModel {
 public:
  SteppedModel(const std::optional<std::string>& file, const std::optional<std::string>& text,
               const std::string& source, bool plan, bool state,
               const std::optional<std::vector<std::filesystem::path>>& modulePath) {
    const sim::Scenario scenario = loadScenario(file, text, source);
    sim::ModelOptions options;
    options.modulePath = modulePathOf(modulePath);
    model_ = sim::Model::build(scenario, options);
    columns_ = output::traceColumns(*model_, {plan, state});
    reset();
  }

  ~SteppedModel() {
    try {
      close();
    } catch (const sim::SimError&) {
      // Nothing is left to report to.
    }
  }
  SteppedModel(const SteppedModel&) = delete;
  SteppedModel& operator=(const SteppedModel&) = delete;

  // Ends the current run, if any, and starts a new one from step 0.
  void reset() {
    close();
    failure_.clear();
    next_ = 0;
    model_->start();
    ended_ = false;
  }

  void close() {
    if (ended_) return;
    ended_ = true;
    model_->terminate();
  }

  // Keyword arguments name inputs; None leaves the scenario's value.
  py::tuple step(const py::kwargs& given) {
    checkRunning();
    std::vector<std::pair<sim::InputId, double>> values;
    for (const auto& [key, value] : given) {
      const sim::InputId input = inputOf(py::cast<std::string>(key));
      if (value.is_none()) continue;
      values.emplace_back(input, numberOf(sim::inputOf(input), value));
      warnOfValue(sim::inputOf(input), values.back().second, model_->sampleRate());
    }
    model_->feedInputs(next_);
    for (const auto& [input, value] : values) model_->setInput(input, value);
    if (!model_->evaluate()) fail();
    ++next_;
    const std::span<const double> y = model_->outputs();
    py::tuple outputs(y.size());
    for (size_t i = 0; i < y.size(); ++i) outputs[i] = y[i];
    return outputs;
  }

  // count steps; inputs are (input index, array of at least count values) pairs.
  py::dict run(const std::vector<std::pair<
                   size_t, py::array_t<double, py::array::c_style | py::array::forcecast>>>& inputs,
               int64_t count) {
    checkRunning();
    if (count < 0) throw py::value_error("the number of steps must be >= 0");
    std::vector<std::pair<sim::InputId, const double*>> feeds;
    for (const auto& [index, values] : inputs) {
      if (index >= sim::kInputCount) throw py::value_error("no such input");
      const sim::ModelInput& input = sim::kInputs[index];
      requireInput(input.id);
      if (values.ndim() != 1 || values.shape(0) < count)
        throw py::value_error(std::string(input.name) + ": needs " + std::to_string(count) +
                              " values in one dimension");
      const double* first = values.data();
      const double* noted = std::find_if(first, first + count, [&](double v) {
        return sim::inputValueNote(input, v, model_->sampleRate()).has_value();
      });
      if (noted != first + count) warnOfValue(input, *noted, model_->sampleRate());
      feeds.emplace_back(input.id, first);
    }
    ColumnStore store(columns_, count);
    for (int64_t i = 0; i < count; ++i) {
      model_->feedInputs(next_);
      for (const auto& [input, values] : feeds) model_->setInput(input, values[i]);
      if (!model_->evaluate()) fail();
      store.write(i, next_, model_->timeOf(next_));
      ++next_;
      // Ctrl-C stops a long block between steps; the model stays usable.
      if ((i & kSignalCheckMask) == kSignalCheckMask && PyErr_CheckSignals() != 0)
        throw py::error_already_set();
    }
    return store.take();
  }

  // The current values of the trace columns, as the row of the last step.
  // None before the first step of a run: there is no row yet.
  py::object row() const {
    if (next_ == 0) return py::none();
    py::dict values;
    for (const output::TraceColumn& column : columns_) {
      py::str name(column.name);
      const int64_t step = next_ - 1;
      if (column.kind == output::TraceColumn::Kind::step)
        values[name] = step;
      else
        values[name] = output::columnValue(column, step, model_->timeOf(step));
    }
    return values;
  }

  py::dict inputs() const {
    py::dict values;
    for (const sim::ModelInput& input : sim::kInputs)
      if (model_->hasInput(input.id)) values[py::str(input.name)] = model_->input(input.id);
    return values;
  }

  std::vector<std::string> columnNames() const {
    std::vector<std::string> names;
    for (const output::TraceColumn& column : columns_) names.push_back(column.name);
    return names;
  }

  int64_t stepsDone() const noexcept { return next_; }
  int64_t steps() const noexcept { return model_->steps(); }
  double sampleRate() const noexcept { return model_->sampleRate(); }
  bool hasPlanner() const noexcept { return model_->planner() != nullptr; }
  bool ended() const noexcept { return ended_; }

  py::array_t<double> outputs() { return copyOf(model_->outputs()); }
  py::array_t<double> planInputs() { return copyOf(model_->planInputs()); }
  py::array_t<double> rwork() { return copyOf(model_->executor().rwork()); }
  py::array_t<int32_t> iwork() { return copyOf(model_->executor().iwork()); }

 private:
  template <typename T>
  static py::array_t<T> copyOf(std::span<T> values) {
    py::array_t<T> copy(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), copy.mutable_data());
    return copy;
  }

  void checkRunning() const {
    if (!failure_.empty()) throw sim::SimError(failure_);
    if (ended_) throw sim::SimError("the run has been terminated; reset() starts a new one");
  }

  static double numberOf(const sim::ModelInput& input, py::handle value) {
    try {
      return py::cast<double>(value);
    } catch (const py::cast_error&) {
      throw py::type_error(std::string(input.name) + ": a number, not " +
                           std::string(py::str(py::type::of(value).attr("__name__"))));
    }
  }

  // The input of that name, which the model must have.
  sim::InputId inputOf(const std::string& name) const {
    const auto input = sim::inputNamed(name);
    if (!input)
      throw py::key_error("'" + name + "' is not an input; the inputs are " +
                          sim::inputNameList("and"));
    requireInput(*input);
    return *input;
  }

  void requireInput(sim::InputId input) const {
    if (!model_->hasInput(input))
      throw py::value_error(std::string(sim::inputOf(input).name) +
                            ": the model has no planner block (its plan is [executor.plan])");
  }

  // A block stopped the run: it is terminated, and every later step gives
  // the block's message, as `swingref run` reports it.
  [[noreturn]] void fail() {
    failure_ = model_->errorMessage();
    ended_ = true;
    try {
      model_->terminate();
    } catch (const sim::SimError&) {
      // The step's own failure is the one to report.
    }
    throw sim::SimError(failure_);
  }

  std::unique_ptr<sim::Model> model_;
  std::vector<output::TraceColumn> columns_;
  int64_t next_ = 0;
  bool ended_ = true;
  std::string failure_;
};

py::dict planOf(double swingAngle, double speedLimit, double rampAccel, double sampleRate) {
  const SwingPlan plan = computeSwingPlan(swingAngle, speedLimit, rampAccel, sampleRate);
  const PlanFigures f = planFigures(plan, swingAngle, speedLimit, rampAccel, sampleRate);
  py::dict d;
  const double inputs[] = {swingAngle, speedLimit, rampAccel, sampleRate};
  for (const sim::ModelInput& input : sim::kInputs)
    if (input.block == sim::BlockRole::planner)
      d[py::str(std::string(input.key))] = inputs[input.port];
  const std::array<const double*, 3> vectors = {plan.swingBreaks.data(), plan.swingAccels.data(),
                                                plan.strokeBreaks.data()};
  for (size_t i = 0; i < sim::kPlanOutputs.size(); ++i) {
    const sim::PlanOutput& output = sim::kPlanOutputs[i];
    py::tuple values(static_cast<size_t>(output.width));
    for (int k = 0; k < output.width; ++k) values[static_cast<size_t>(k)] = vectors[i][k];
    d[py::str(std::string(output.name))] = values;
  }
  for (size_t i = 0; i < kPlanFigureFields.size(); ++i) {
    const PlanFigureValue v = planFigureValue(f, i);
    const py::str name(kPlanFigureFields[i].name);
    switch (kPlanFigureFields[i].kind) {
      case PlanFigureKind::integer:
        d[name] = static_cast<int64_t>(v.number);
        break;
      case PlanFigureKind::real:
        d[name] = v.number;
        break;
      case PlanFigureKind::flag:
        d[name] = v.number != 0.0;
        break;
      case PlanFigureKind::text:
        d[name] = *v.text != 0 ? py::object(py::str(v.text)) : py::none();
        break;
    }
  }
  return d;
}

// The executor's work-vector slots by name: (first index, length).
template <size_t N>
py::dict slotNames(const std::array<SlotName, N>& table) {
  py::dict d;
  for (const SlotName& slot : table) d[slot.name] = py::make_tuple(slot.first, slot.length);
  return d;
}

// The phase of each axis after every row, read by the executor's own reading
// of its state from the IWork columns (one row per step, kExecutorIWorkLength
// columns): two int8 arrays of AxisPhase codes.
py::tuple axisPhases(const py::array_t<int32_t, py::array::c_style | py::array::forcecast>& iwork) {
  if (iwork.ndim() != 2 || iwork.shape(1) != kExecutorIWorkLength)
    throw py::value_error("phases: needs an array of shape (rows, " +
                          std::to_string(kExecutorIWorkLength) + ")");
  const py::ssize_t rows = iwork.shape(0);
  py::array_t<int8_t> a(rows), b(rows);
  int8_t* outA = a.mutable_data();
  int8_t* outB = b.mutable_data();
  const int32_t* in = iwork.data();
  ExecutorRecord record;
  for (py::ssize_t r = 0; r < rows; ++r, in += kExecutorIWorkLength) {
    std::copy_n(in, kExecutorIWorkLength, record.iw.begin());
    outA[r] = static_cast<int8_t>(axisPhase(record.state(), AxisId::a));
    outB[r] = static_cast<int8_t>(axisPhase(record.state(), AxisId::b));
  }
  return py::make_tuple(a, b);
}

// The names of the model's interface, for the package to spell nothing itself.
void addInterfaceNames(py::module_& m) {
  auto tuple = [](const std::vector<std::string>& names) {
    py::tuple t(names.size());
    for (size_t i = 0; i < names.size(); ++i) t[i] = names[i];
    return t;
  };
  std::vector<std::string> inputs, outputs, plan, iwork, rwork;
  for (const sim::ModelInput& input : sim::kInputs) inputs.emplace_back(input.name);
  for (const sim::ModelOutput& output : sim::kOutputs) outputs.emplace_back(output.name);
  for (size_t i = 0; i < sim::kPlanLength; ++i) plan.push_back(sim::planColumnName(i));
  for (int i = 0; i < kExecutorIWorkLength; ++i)
    iwork.push_back(sim::workColumnName(sim::kIWorkColumnPrefix, static_cast<size_t>(i)));
  for (int i = 0; i < kExecutorRWorkLength; ++i)
    rwork.push_back(sim::workColumnName(sim::kRWorkColumnPrefix, static_cast<size_t>(i)));
  m.attr("INPUT_NAMES") = tuple(inputs);
  m.attr("OUTPUT_NAMES") = tuple(outputs);
  m.attr("PLAN_COLUMNS") = tuple(plan);
  // The plan's columns by vector, kPlanOutputs' order.
  py::tuple vectors(sim::kPlanOutputs.size());
  for (size_t i = 0, element = 0; i < sim::kPlanOutputs.size(); ++i) {
    std::vector<std::string> names;
    for (int k = 0; k < sim::kPlanOutputs[i].width; ++k)
      names.push_back(sim::planColumnName(element++));
    vectors[i] = tuple(names);
  }
  m.attr("PLAN_VECTORS") = vectors;
  m.attr("IWORK_COLUMNS") = tuple(iwork);
  m.attr("RWORK_COLUMNS") = tuple(rwork);
  m.attr("STEP_COLUMN") = std::string(sim::kStepColumn);
  m.attr("TIME_COLUMN") = std::string(sim::kTimeColumn);
  // Each axis's outputs: (acceleration, velocity, position).
  py::dict axes;
  for (const sim::Axis axis : {sim::Axis::a, sim::Axis::b}) {
    py::tuple names(3);
    for (const sim::ModelOutput& output : sim::kOutputs)
      if (output.axis == axis) names[static_cast<size_t>(output.quantity)] = output.name;
    axes[axis == sim::Axis::a ? "A" : "B"] = names;
  }
  m.attr("AXIS_OUTPUTS") = axes;
  // Each block's inputs in port order (the executor's after its plan), and
  // each input's dotted key in a scenario, as a sweep varies it.
  py::dict blocks, keys;
  for (const sim::BlockRole block : {sim::BlockRole::planner, sim::BlockRole::executor}) {
    std::vector<const sim::ModelInput*> ports;
    for (const sim::ModelInput& input : sim::kInputs)
      if (input.block == block) ports.push_back(&input);
    std::sort(ports.begin(), ports.end(),
              [](const sim::ModelInput* x, const sim::ModelInput* y) { return x->port < y->port; });
    std::vector<std::string> names;
    for (const sim::ModelInput* input : ports) names.emplace_back(input->name);
    blocks[std::string(sim::blockName(block)).c_str()] = tuple(names);
  }
  for (const sim::ModelInput& input : sim::kInputs)
    keys[std::string(input.name).c_str()] = sim::scenarioKeyOf(input);
  m.attr("BLOCK_INPUTS") = blocks;
  m.attr("INPUT_KEYS") = keys;
  std::vector<std::string> planOutputs;
  for (const sim::PlanOutput& output : sim::kPlanOutputs) planOutputs.emplace_back(output.name);
  m.attr("PLAN_OUTPUTS") = tuple(planOutputs);
  m.attr("MODEL_RATE") = std::string(sim::kModelRate.name);  // a scenario's top-level key
}

}  // namespace
}  // namespace swingref::python

PYBIND11_MODULE(_swingref, m) {
  namespace p = swingref::python;
  namespace sim = swingref::sim;
  using Path = std::optional<std::vector<std::filesystem::path>>;
  m.doc() = "The stand-in host and the swing plan, for the package swingref.";

  py::register_exception<sim::ScenarioError>(m, "ScenarioError", PyExc_ValueError);
  py::register_exception<sim::SimError>(m, "SimulationError", PyExc_RuntimeError);
  p::addSweepBindings(m);
  p::addTraceBindings(m);

  m.def("default_scenario_toml", [] { return std::string(sim::defaultScenarioToml()); });
  m.def("module_directory", [] { return p::extensionDirectory(); });
  {
    // The planner's inputs in port order, by their scenario keys.
    std::array<const char*, 4> names{};
    for (const sim::ModelInput& input : sim::kInputs)
      if (input.block == sim::BlockRole::planner)
        names.at(static_cast<size_t>(input.port)) = input.key.data();
    m.def("plan", &p::planOf, py::arg(names[0]), py::arg(names[1]), py::arg(names[2]),
          py::arg(names[3]));
  }
  m.def("simulate", &p::simulate, py::arg("file"), py::arg("text"), py::arg("source"),
        py::arg("plan"), py::arg("state"), py::arg("module_path"));
  m.def("check_scenario",
        [](const std::optional<std::string>& file, const std::optional<std::string>& text,
           const std::string& source) { p::loadScenario(file, text, source); });
  {
    // plan()'s keys, in its order: the planner's inputs, the plan, its figures.
    py::list fields;
    for (const sim::ModelInput& input : sim::kInputs)
      if (input.block == sim::BlockRole::planner) fields.append(py::str(std::string(input.key)));
    for (const sim::PlanOutput& output : sim::kPlanOutputs)
      fields.append(py::str(std::string(output.name)));
    for (const swingref::PlanFigureField& field : swingref::kPlanFigureFields)
      fields.append(py::str(field.name));
    m.attr("PLAN_FIELDS") = py::tuple(fields);
  }
  m.attr("IWORK_SLOTS") = p::slotNames(swingref::kIWorkSlotNames);
  m.attr("RWORK_SLOTS") = p::slotNames(swingref::kRWorkSlotNames);
  m.def("axis_phases", &p::axisPhases, py::arg("iwork"));
  py::tuple phaseNames(std::size(swingref::kAxisPhaseNames));
  for (size_t i = 0; i < std::size(swingref::kAxisPhaseNames); ++i)
    phaseNames[i] = swingref::kAxisPhaseNames[i];
  m.attr("PHASES") = phaseNames;
  m.attr("IWORK_LENGTH") = swingref::kExecutorIWorkLength;
  m.attr("RWORK_LENGTH") = swingref::kExecutorRWorkLength;
  p::addInterfaceNames(m);

  py::class_<p::SteppedModel>(m, "Model")
      .def(py::init<const std::optional<std::string>&, const std::optional<std::string>&,
                    const std::string&, bool, bool, const Path&>(),
           py::arg("file"), py::arg("text"), py::arg("source"), py::arg("plan"), py::arg("state"),
           py::arg("module_path"))
      .def("step", &p::SteppedModel::step,
           "One step with the given inputs (INPUT_NAMES as keywords) in place of the scenario's; "
           "returns the outputs, OUTPUT_NAMES' order.")
      .def("_run", &p::SteppedModel::run, py::arg("inputs"), py::arg("count"))
      .def("reset", &p::SteppedModel::reset, "Starts a new run from step 0.")
      .def("close", &p::SteppedModel::close, "Ends the run (mdlTerminate of each block).")
      .def("row", &p::SteppedModel::row,
           "The trace columns' values after the last step, as a dict; None before the first "
           "step of a run (after reset() too).")
      .def_property_readonly("inputs", &p::SteppedModel::inputs,
                             "The block inputs as the last step fed them: input name -> value (the "
                             "planner's only with a planner block).")
      .def_property_readonly("columns", &p::SteppedModel::columnNames,
                             "The names of the columns run() and row() give, in their order.")
      .def_property_readonly("steps_done", &p::SteppedModel::stepsDone,
                             "How many steps have run since the start or the last reset().")
      .def_property_readonly("steps", &p::SteppedModel::steps,
                             "The scenario's number of steps (steps may go on past it).")
      .def_property_readonly("sample_rate", &p::SteppedModel::sampleRate,
                             "The model's rate, samples per second; a step is 1 / sample_rate s.")
      .def_property_readonly(
          "has_planner", &p::SteppedModel::hasPlanner,
          "False when the scenario's plan is [executor.plan], with no planner block.")
      .def_property_readonly(
          "ended", &p::SteppedModel::ended,
          "True once the run has been closed or a block stopped it; reset() starts a new one.")
      .def_property_readonly(
          "outputs", &p::SteppedModel::outputs,
          "The six outputs after the last step, in OUTPUT_NAMES' order (a copy).")
      .def_property_readonly(
          "plan_inputs", &p::SteppedModel::planInputs,
          "The sixteen plan values on the executor's inputs after the last step (a copy).")
      .def_property_readonly(
          "iwork", &p::SteppedModel::iwork,
          "The executor's integer work vector after the last step (a copy, int32).")
      .def_property_readonly("rwork", &p::SteppedModel::rwork,
                             "The executor's real work vector after the last step (a copy).");
}
