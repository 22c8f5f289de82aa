#include "fmu/instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "sim/input_rules.h"
#include "sim/sim_error.h"

namespace swingref::fmu {
namespace {

std::string number(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// The model of the FMU: the planner wired to the executor as in `swingref
// run`, its signals left at 0 because the instance sets the model's inputs
// itself before every step.
sim::Scenario fmuScenario() {
  sim::Scenario scenario;
  scenario.sampleRate = kDefaultSampleRate;
  scenario.steps = 0;
  scenario.planner = sim::PlannerScenario{};
  return scenario;
}

constexpr char kStateMagic[8] = {'s', 'w', 'i', 'n', 'g', 'r', 'e', 'f'};
constexpr uint32_t kStateFormat = 2;
// Far beyond any run, and where a double still counts every step.
constexpr int64_t kMaxSteps = int64_t{1} << 53;
// A snapshot's reals start with the six inputs and the parameter.
constexpr size_t kInstanceReals = kSampleRate - kFirstInput + 1;

template <class T>
void put(std::vector<uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

template <class T>
bool take(std::span<const uint8_t>& in, T& value) {
  if (in.size() < sizeof value) return false;
  std::memcpy(&value, in.data(), sizeof value);
  in = in.subspan(sizeof value);
  return true;
}

void append(std::vector<double>& to, std::span<const double> from) {
  to.insert(to.end(), from.begin(), from.end());
}
void append(std::vector<int32_t>& to, std::span<const int32_t> from) {
  to.insert(to.end(), from.begin(), from.end());
}
template <class T>
const T* restoreInto(std::span<T> to, const T* from) {
  if (to.empty()) return from;  // an empty work vector has no storage to copy to
  std::memcpy(to.data(), from, to.size() * sizeof(T));
  return from + to.size();
}

}  // namespace

const char* modeName(Mode mode) noexcept {
  switch (mode) {
    case Mode::instantiated:
      return "Instantiated";
    case Mode::initialization:
      return "Initialization Mode";
    case Mode::stepping:
      return "Step Mode";
    case Mode::terminated:
      return "Terminated";
    case Mode::failed:
      return "the error state";
  }
  return "an unknown state";
}

Instance::Instance(std::string name, LogFunction log, bool debugLogging)
    : name_(std::move(name)), log_(std::move(log)), debugLogging_(debugLogging) {
  startValues();
}

Instance::~Instance() = default;

std::unique_ptr<Instance> Instance::create(std::string instanceName,
                                           const std::filesystem::path& resources, LogFunction log,
                                           bool debugLogging) {
  std::unique_ptr<Instance> instance(
      new Instance(std::move(instanceName), std::move(log), debugLogging));
  std::error_code error;
  if (resources.empty() || !std::filesystem::is_directory(resources, error)) {
    instance->error("instantiate", "the resource folder \"" + resources.string() +
                                       "\" is not a folder; the FMU's modules are there");
    return nullptr;
  }
  try {
    sim::ModelOptions options;
    options.modulePath = {resources};
    instance->model_ = sim::Model::build(fmuScenario(), options);
  } catch (const std::exception& failure) {
    instance->error("instantiate", std::string("cannot build the model: ") + failure.what());
    return nullptr;
  }
  const Snapshot shape = instance->snapshot();
  instance->beforeReals_.resize(shape.reals.size() - kInstanceReals);
  instance->beforeInts_.resize(shape.ints.size());
  instance->debug("instantiate", "modules loaded from " + resources.string());
  return instance;
}

void Instance::startValues() noexcept {
  values_.fill(0.0);
  for (const Quantity& q : kQuantities)
    if (q.causality == Causality::input || q.causality == Causality::parameter)
      values_[q.firstSlot] = q.start;
  startTime_ = 0.0;
  steps_ = 0;
  started_ = false;
  evaluated_ = false;
}

Status Instance::error(std::string_view function, std::string_view message) const {
  if (log_) log_(Status::error, kLogError, std::string(function) + ": " + std::string(message));
  return Status::error;
}

void Instance::debug(std::string_view function, std::string_view message) const {
  if (debugLogging_ && log_)
    log_(Status::ok, kLogCalls, std::string(function) + ": " + std::string(message));
}

Status Instance::allow(Call call, std::string_view function) const {
  if (allowedIn(call, mode_)) return Status::ok;
  return error(function, std::string("not allowed in ") + modeName(mode_) + "; " +
                             std::string(ruleOf(call).when));
}

Status Instance::fail(std::string_view function, std::string_view message) {
  mode_ = Mode::failed;
  return error(function, message);
}

double Instance::time() const noexcept {
  return startTime_ + static_cast<double>(steps_) / values_[kSampleRate];
}

Status Instance::enterInitialization(std::string_view function, double startTime) {
  if (const Status s = allow(Call::enterInitialization, function); s != Status::ok) return s;
  if (!std::isfinite(startTime)) return error(function, "the start time must be finite");
  startTime_ = startTime;
  mode_ = Mode::initialization;
  started_ = false;
  evaluated_ = false;
  debug(function, "start time " + number(startTime));
  return Status::ok;
}

bool Instance::modelStep() noexcept {
  for (size_t i = 0; i < kFmuInputCount; ++i)
    model_->setInput(kFmuInputs[i], values_[kFirstInput + i]);
  for (const sim::ModelInput& input : sim::kInputs)
    if (input.rule == sim::InputRule::blockRate) model_->setInput(input.id, values_[kSampleRate]);
  return model_->evaluate();
}

Status Instance::ensureEvaluated(std::string_view function) {
  if (evaluated_) return Status::ok;
  if (!started_) {
    try {
      model_->start();
    } catch (const std::exception& failure) {
      return fail(function, std::string("the model did not start: ") + failure.what());
    }
    started_ = true;
  }
  saveBlocks(beforeReals_.data(), beforeInts_.data());
  if (!modelStep())
    return fail(function,
                "model step " + std::to_string(steps_) + " failed: " + model_->errorMessage());
  evaluated_ = true;
  return Status::ok;
}

void Instance::invalidate() noexcept {
  if (!evaluated_) return;
  loadBlocks(beforeReals_.data(), beforeInts_.data());
  evaluated_ = false;
}

Status Instance::exitInitialization(std::string_view function) {
  if (const Status s = allow(Call::exitInitialization, function); s != Status::ok) return s;
  const Status status = ensureEvaluated(function);
  if (status != Status::ok) return status;
  mode_ = Mode::stepping;
  debug(function, "model step 0 done");
  return Status::ok;
}

Status Instance::doStep(std::string_view function, double currentTime, double h) {
  if (const Status s = allow(Call::doStep, function); s != Status::ok) return s;
  const double rate = values_[kSampleRate];
  if (!std::isfinite(h) || !(h > 0.0))
    return error(function, "the communication step size " + number(h) + " is not > 0");
  const double now = time();
  if (!std::isfinite(currentTime) || std::fabs(currentTime - now) > 0.5 / rate)
    return error(function, "the current communication point " + number(currentTime) +
                               " is not the instance's time " + number(now));
  // The step's end in samples after the instance's time.
  const double ahead = (currentTime + h - startTime_) * rate - static_cast<double>(steps_);
  const double n = std::nearbyint(ahead);
  if (!(n <= static_cast<double>(kMaxSamplesPerStep)))
    return error(function, "the communication step size " + number(h) + " is " + number(ahead) +
                               " samples; one step takes at most " +
                               std::to_string(kMaxSamplesPerStep));
  if (std::fabs(std::fabs(ahead - n) - 0.5) <= kAmbiguousStep)
    return error(function, "the communication step ends at " + number(currentTime + h) +
                               ", halfway between two samples of 1/" +
                               std::string(sim::kModelRate.name) + " = " + number(1.0 / rate) +
                               " s; neither is nearer");
  const auto count = static_cast<int64_t>(n);
  if (count > kMaxSteps - steps_)
    return error(function, "the step would take the instance past " + std::to_string(kMaxSteps) +
                               " model steps");
  if (count == 0) return Status::ok;
  const Status status = ensureEvaluated(function);
  if (status != Status::ok) return status;
  for (int64_t i = 1; i < count; ++i) {
    if (!modelStep())
      return fail(function, "model step " + std::to_string(steps_ + i) +
                                " failed: " + model_->errorMessage());
  }
  steps_ += count;
  evaluated_ = false;
  return Status::ok;
}

Status Instance::terminate(std::string_view function) {
  if (const Status s = allow(Call::terminate, function); s != Status::ok) return s;
  // The outputs stay readable after terminate: those of the last point.
  if (const Status s = ensureEvaluated(function); s != Status::ok) return s;
  try {
    model_->terminate();
  } catch (const std::exception& failure) {
    return fail(function, failure.what());
  }
  mode_ = Mode::terminated;
  return Status::ok;
}

Status Instance::reset(std::string_view function) {
  if (started_ && (mode_ == Mode::stepping || mode_ == Mode::initialization)) {
    try {
      model_->terminate();
    } catch (const std::exception&) {
      // The instance starts afresh all the same.
    }
  }
  startValues();
  mode_ = Mode::instantiated;
  debug(function, "back to the start values");
  return Status::ok;
}

Status Instance::prepareGet(std::string_view function) {
  if (!allowedIn(Call::getValues, mode_))
    return error(function, std::string("values cannot be read in ") + modeName(mode_));
  return mode_ == Mode::terminated ? Status::ok : ensureEvaluated(function);
}

Status Instance::checkSet(std::string_view function, uint32_t slot, double value) const {
  const Quantity& q = quantityOf(slot);
  if (q.causality == Causality::input) {
    if (allowedIn(Call::setInput, mode_)) {
      const auto note = sim::inputValueNote(sim::kInputs[q.index], value, sampleRate());
      if (!note) return Status::ok;
      // The value is taken, as `swingref run` takes it from a scenario; the
      // importer is told, as the command line warns.
      if (log_)
        log_(Status::warning, kLogWarning,
             std::string(function) + ": input " + std::string(q.name) + ": " + *note);
      return Status::warning;
    }
    return error(function, "input " + std::string(q.name) + " cannot be set in " + modeName(mode_));
  }
  if (q.causality == Causality::parameter) {
    if (!allowedIn(Call::setParameter, mode_))
      return error(function, "the fixed parameter " + std::string(q.name) +
                                 " can be set only before the end of initialization, not in " +
                                 modeName(mode_));
    if (const auto fault = sim::modelRateFault(value))
      return error(function, std::string(q.name) + " " + *fault + ", not " + number(value));
    return Status::ok;
  }
  return error(function,
               "variable " + std::string(q.name) + " is an " +
                   (q.causality == Causality::output ? "output" : "independent variable") +
                   " and cannot be set");
}

double Instance::read(uint32_t slot) noexcept {
  if (slot == kTime) return time();
  if (slot < kFirstOutput) return values_[slot];
  if (slot < kPlanFirst) return model_->outputs()[slot - kFirstOutput];
  return model_->planInputs()[slot - kPlanFirst];
}

void Instance::write(uint32_t slot, double value) noexcept {
  if (slot < kFirstInput || slot > kSampleRate) return;
  // The same bits again change nothing: importers set every input at every point.
  if (std::memcmp(&values_[slot], &value, sizeof value) == 0) return;
  values_[slot] = value;
  invalidate();
}

Status Instance::getValues(std::string_view function, std::span<const uint32_t> slots,
                           double values[]) {
  if (const Status s = prepareGet(function); s != Status::ok) return s;
  for (size_t i = 0; i < slots.size(); ++i) values[i] = read(slots[i]);
  return Status::ok;
}

Status Instance::setValues(std::string_view function, std::span<const uint32_t> slots,
                           const double values[]) {
  Status worst = Status::ok;
  for (size_t i = 0; i < slots.size(); ++i) {
    const Status s = checkSet(function, slots[i], values[i]);
    if (s == Status::error) return s;
    if (s == Status::warning) worst = s;
  }
  for (size_t i = 0; i < slots.size(); ++i) write(slots[i], values[i]);
  return worst;
}

Snapshot Instance::snapshot() const {
  Snapshot state;
  state.mode = mode_;
  state.startTime = startTime_;
  state.steps = steps_;
  state.started = started_;
  state.reals.assign(values_.begin() + kFirstInput, values_.begin() + kSampleRate + 1);
  for (sim::Block* block : {model_->planner(), &model_->executor()}) {
    append(state.reals, block->inputValues());
    append(state.reals, block->outputValues());
    append(state.reals, block->rwork());
    append(state.ints, block->iwork());
  }
  // The state at the point is the one before its model step.
  if (evaluated_) {
    std::copy(beforeReals_.begin(), beforeReals_.end(), state.reals.begin() + kInstanceReals);
    std::copy(beforeInts_.begin(), beforeInts_.end(), state.ints.begin());
  }
  return state;
}

void Instance::saveBlocks(double* reals, int32_t* ints) const noexcept {
  for (sim::Block* block : {model_->planner(), &model_->executor()}) {
    for (std::span<const double> part :
         {std::span<const double>(block->inputValues()),
          std::span<const double>(block->outputValues()), std::span<const double>(block->rwork())})
      reals = std::copy(part.begin(), part.end(), reals);
    const std::span<const int32_t> iwork = block->iwork();
    ints = std::copy(iwork.begin(), iwork.end(), ints);
  }
}

void Instance::loadBlocks(const double* reals, const int32_t* ints) noexcept {
  for (sim::Block* block : {model_->planner(), &model_->executor()}) {
    reals = restoreInto(block->inputValues(), reals);
    reals = restoreInto(block->outputValues(), reals);
    reals = restoreInto(block->rwork(), reals);
    ints = restoreInto(block->iwork(), ints);
  }
}

Status Instance::restore(std::string_view function, const Snapshot& state) {
  if (const Status s = allow(Call::setState, function); s != Status::ok) return s;
  const Snapshot shape = snapshot();
  if (state.reals.size() != shape.reals.size() || state.ints.size() != shape.ints.size() ||
      state.mode == Mode::failed)
    return error(function, "the state is not one of this FMU");
  mode_ = state.mode;
  startTime_ = state.startTime;
  steps_ = state.steps;
  started_ = state.started;
  evaluated_ = false;
  const double* real = state.reals.data();
  for (uint32_t slot = kFirstInput; slot <= kSampleRate; ++slot) values_[slot] = *real++;
  loadBlocks(real, state.ints.data());
  // Terminated: the outputs read are those of the last point, run again.
  if (mode_ == Mode::terminated && started_) return ensureEvaluated(function);
  return Status::ok;
}

std::vector<uint8_t> Instance::serialize(const Snapshot& state) {
  std::vector<uint8_t> out(std::begin(kStateMagic), std::end(kStateMagic));
  put(out, kStateFormat);
  put(out, static_cast<uint32_t>(state.mode));
  put(out, static_cast<uint32_t>(state.started ? 1 : 0));
  put(out, state.steps);
  put(out, state.startTime);
  put(out, static_cast<uint64_t>(state.reals.size()));
  put(out, static_cast<uint64_t>(state.ints.size()));
  for (double x : state.reals) put(out, x);
  for (int32_t x : state.ints) put(out, x);
  return out;
}

bool Instance::deserialize(std::span<const uint8_t> in, Snapshot& state) const {
  const Snapshot shape = snapshot();
  char magic[sizeof kStateMagic];
  uint32_t format = 0, mode = 0, started = 0;
  uint64_t reals = 0, ints = 0;
  Snapshot read;
  if (!take(in, magic) || std::memcmp(magic, kStateMagic, sizeof magic) != 0) return false;
  if (!take(in, format) || format != kStateFormat) return false;
  if (!take(in, mode) || mode > static_cast<uint32_t>(Mode::terminated)) return false;
  if (!take(in, started) || started > 1) return false;
  if (!take(in, read.steps) || read.steps < 0 || read.steps > kMaxSteps) return false;
  if (!take(in, read.startTime) || !std::isfinite(read.startTime)) return false;
  if (!take(in, reals) || reals != shape.reals.size()) return false;
  if (!take(in, ints) || ints != shape.ints.size()) return false;
  if (in.size() != reals * sizeof(double) + ints * sizeof(int32_t)) return false;
  read.mode = static_cast<Mode>(mode);
  read.started = started == 1;
  read.reals.resize(reals);
  read.ints.resize(ints);
  for (double& x : read.reals) take(in, x);
  for (int32_t& x : read.ints) take(in, x);
  // The parameter is checked as a set would check it.
  if (sim::modelRateFault(read.reals[kSampleRate - kFirstInput])) return false;
  state = std::move(read);
  return true;
}

}  // namespace swingref::fmu
