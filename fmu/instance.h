// The FMU instance core: one model of the two blocks (sim::Model, wired and
// driven through the S-function host layer as `swingref run` drives it), its
// inputs, the parameter, the step count, the mode the FMI state machine is
// in, and the snapshots of its whole state. The FMI 3 and FMI 2 bindings are
// thin layers over it; the core knows no FMI type.
//
// Rows: communication point k is the FMU's time startTime + k / sampleRate,
// and the outputs read there are model step k run with the inputs as they
// stand then, so row k of `swingref run` of a scenario whose inputs at step
// k are those set at point k. The outputs depend directly on the inputs (as
// the model descriptions declare): an input set at a point after its
// outputs were read runs step k again from the state before it. A
// communication step from point k to point k + n keeps step k as last run,
// runs steps k + 1 .. k + n - 1 with the inputs held, and leaves step k + n
// to be run at the new point.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fmu/call_rules.h"
#include "fmu/variables.h"
#include "sim/model.h"

namespace swingref::fmu {

enum class Status { ok, warning, discard, error, fatal };

const char* modeName(Mode mode) noexcept;

// category, message; called for every error and, when debug logging is on, for the rest.
using LogFunction =
    std::function<void(Status status, std::string_view category, std::string_view message)>;

// The categories of the model description.
inline constexpr const char* kLogError = "logStatusError";
inline constexpr const char* kLogWarning = "logStatusWarning";
inline constexpr const char* kLogCalls = "logCalls";

// A communication step takes the whole number of samples that brings the
// instance's time (samples done over the rate, so it never drifts) nearest
// to currentCommunicationPoint + communicationStepSize: importers that add
// up their time drift from n / sampleRate, and one whose step is no whole
// number of samples steps the model at the sample nearest its own time.
// A step whose end is within kAmbiguousStep samples of halfway between two
// samples is refused, since neither is nearer.
inline constexpr double kAmbiguousStep = 1e-6;
// The most samples one communication step may take: a step cannot be cut
// short, and this many take well under a second.
inline constexpr int64_t kMaxSamplesPerStep = 10'000'000;

// A whole state: plain values, so that it can be copied, compared and serialized.
struct Snapshot {
  Mode mode = Mode::instantiated;
  double startTime = 0.0;
  int64_t steps = 0;          // the communication point, in samples after the start
  bool started = false;       // the model started: its blocks hold the state before that step
  std::vector<double> reals;  // inputs, parameter, then each block's inputs, outputs, RWork
  std::vector<int32_t> ints;  // each block's IWork
};

class Instance {
 public:
  // Loads both modules from the resource folder. On failure logs why and
  // returns nullptr.
  static std::unique_ptr<Instance> create(std::string instanceName,
                                          const std::filesystem::path& resources, LogFunction log,
                                          bool debugLogging);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const std::string& name() const noexcept { return name_; }
  Mode mode() const noexcept { return mode_; }
  void setDebugLogging(bool on) noexcept { debugLogging_ = on; }

  // Logs message as an error of the calling function and returns Status::error.
  Status error(std::string_view function, std::string_view message) const;
  void debug(std::string_view function, std::string_view message) const;
  // ok when kCallRules takes the call in the instance's mode, else an error
  // saying where it is taken.
  Status allow(Call call, std::string_view function) const;

  Status enterInitialization(std::string_view function, double startTime);
  Status exitInitialization(std::string_view function);
  // Runs the model steps up to the sample nearest currentTime + h; an error
  // when that is ambiguous, beyond kMaxSamplesPerStep, or when currentTime is
  // not the instance's time to within half a sample.
  Status doStep(std::string_view function, double currentTime, double h);
  Status terminate(std::string_view function);
  // Back to instantiated with the start values; the modules stay loaded.
  Status reset(std::string_view function);

  // The value checks a binding makes before any value is read or written:
  // whether the mode allows reading (it brings the outputs up to date with
  // the inputs first), and writing this value to this slot.
  Status prepareGet(std::string_view function);
  // ok, warning (a NaN input, taken all the same) or error (nothing may be written).
  Status checkSet(std::string_view function, uint32_t slot, double value) const;
  double read(uint32_t slot) noexcept;
  void write(uint32_t slot, double value) noexcept;
  // The values of the slots, in order, once prepareGet allows it.
  Status getValues(std::string_view function, std::span<const uint32_t> slots, double values[]);
  // Every value checked first, then all written or, when any is refused,
  // none: ok, warning (the worst of the checks) or error.
  Status setValues(std::string_view function, std::span<const uint32_t> slots,
                   const double values[]);

  double time() const noexcept;
  double sampleRate() const noexcept { return values_[kSampleRate]; }

  Snapshot snapshot() const;
  Status restore(std::string_view function, const Snapshot& state);
  static std::vector<uint8_t> serialize(const Snapshot& state);
  // false when the bytes are no state of an instance of this FMU.
  bool deserialize(std::span<const uint8_t> bytes, Snapshot& state) const;

 private:
  Instance(std::string name, LogFunction log, bool debugLogging);
  void startValues() noexcept;
  // The model step of the communication point run with the inputs as they
  // stand (the model started first if it was not), the state before it kept.
  Status ensureEvaluated(std::string_view function);
  // Back to the state before the point's model step, to run it again.
  void invalidate() noexcept;
  bool modelStep() noexcept;
  void saveBlocks(double* reals, int32_t* ints) const noexcept;
  void loadBlocks(const double* reals, const int32_t* ints) noexcept;
  Status fail(std::string_view function, std::string_view message);

  std::string name_;
  LogFunction log_;
  bool debugLogging_ = false;
  std::unique_ptr<sim::Model> model_;
  Mode mode_ = Mode::instantiated;
  double startTime_ = 0.0;
  int64_t steps_ = 0;
  bool started_ = false;
  bool evaluated_ = false;  // the point's model step has run with the inputs as they stand
  // The blocks' state before the point's model step while evaluated_, sized
  // once so that stepping allocates nothing.
  std::vector<double> beforeReals_;
  std::vector<int32_t> beforeInts_;
  std::array<double, kPlanFirst> values_{};  // time (unused), inputs, parameter, outputs (unused)
};

}  // namespace swingref::fmu
