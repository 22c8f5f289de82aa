#include "sim/block.h"

#include <algorithm>
#include <cstring>

#include "host/host_call.h"
#include "platform/matrix.h"

namespace swingref::sim {
namespace {

struct ArrayDeleter {
  void operator()(mxArray* array) const noexcept { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

ArrayPtr hostHandle(SimStruct* simStruct) {
  ArrayPtr handle(mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL));
  if (!handle) throw std::bad_alloc();
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(simStruct));
  std::memcpy(mxGetData(handle.get()), &address, sizeof address);
  return handle;
}

}  // namespace

std::unique_ptr<Block> Block::load(const BlockSetup& setup, std::shared_ptr<Module> loaded) {
  return std::make_unique<Block>(setup, std::move(loaded));
}

Block::Block(const BlockSetup& setup, std::shared_ptr<Module> loaded)
    : sfunction_(setup.sfunction),
      blockPath_(setup.blockPath.empty() ? setup.sfunction : setup.blockPath) {
  registration_.sfunction = setup.sfunction;
  try {
    module_ =
        loaded ? std::move(loaded) : Module::open(findModule(setup.sfunction, setup.modulePath));
    registration_.file = module_->file();
    registerBlock(setup);
  } catch (const RegistrationError&) {
    throw;
  } catch (const std::exception& error) {
    snapshotRegistration();
    throw RegistrationError(blockPath_ + ": " + error.what(), registration_);
  }
}

Block::~Block() = default;

void Block::registerBlock(const BlockSetup& setup) {
  const HostLimits& limits = setup.limits;
  const auto granted = [](int limit) {
    return std::clamp(limit, 0, int{SWINGREF_SIMSTRUCT_PORT_ROOM});
  };
  simStruct_.abiVersion = SWINGREF_SIMSTRUCT_ABI;
  simStruct_.structSize = sizeof(SimStruct);
  simStruct_.modelName = sfunction_.c_str();
  simStruct_.path = blockPath_.c_str();
  simStruct_.sfcnParamsCount = limits.dialogParameters;
  simStruct_.inputPortCapacity = granted(limits.maxInputPorts);
  simStruct_.outputPortCapacity = granted(limits.maxOutputPorts);
  callGateway();
  snapshotRegistration();
  checkStatus();
  checkRegistration();
  allocate();
  initializeSampleTimes();
  snapshotRegistration();
}

void Block::callGateway() {
  ArrayPtr handle = hostHandle(&simStruct_);
  ArrayPtr request(mxCreateDoubleScalar(kHostRegisterRequest));
  if (!request) throw std::bad_alloc();
  const mxArray* prhs[kHostCallNrhs] = {handle.get(), request.get()};
  try {
    module_->entry()(kHostCallNlhs, nullptr, kHostCallNrhs, prhs);
  } catch (const MexError& error) {
    snapshotRegistration();
    fail(error.what());
  } catch (const std::exception& error) {
    snapshotRegistration();
    fail(std::string("registration failed: ") + error.what());
  }
}

void Block::checkRegistration() const {
  const SimStruct& S = simStruct_;
  if (S.numSFcnParams != S.sfcnParamsCount) {
    fail("S-function \"" + sfunction_ + "\" expects " + std::to_string(S.numSFcnParams) +
         " dialog parameters but the host supplies " + std::to_string(S.sfcnParamsCount));
  }
  if (S.requestedInputPorts != S.numInputPorts) {
    fail("the host refused " + std::to_string(S.requestedInputPorts) +
         " input ports (it accepts at most " + std::to_string(S.inputPortCapacity) + ")");
  }
  if (S.requestedOutputPorts != S.numOutputPorts) {
    fail("the host refused " + std::to_string(S.requestedOutputPorts) +
         " output ports (it accepts at most " + std::to_string(S.outputPortCapacity) + ")");
  }
  for (int k = 0; k < S.numInputPorts; ++k)
    if (S.inputPorts[k].width < 1) fail("input port " + std::to_string(k) + " has no fixed width");
  for (int k = 0; k < S.numOutputPorts; ++k)
    if (S.outputPorts[k].width < 1)
      fail("output port " + std::to_string(k) + " has no fixed width");
  if (S.numRWork < 0 || S.numIWork < 0 || S.numPWork < 0) fail("negative work vector length");
  const ssRoutineTable& r = S.routines;
  if (!r.mdlInitializeSampleTimes || !r.mdlOutputs || !r.mdlTerminate)
    fail("the module installed no routine table");
}

// Ports of one block are laid out contiguously so that wiring and tracing
// see every value of a block in one span.
void Block::allocate() {
  SimStruct& S = simStruct_;
  size_t total = 0;
  for (int k = 0; k < S.numInputPorts; ++k) {
    inputOffsets_.push_back(total);
    total += static_cast<size_t>(S.inputPorts[k].width);
  }
  inputOffsets_.push_back(total);
  inputValues_.assign(total, 0.0);
  for (int k = 0; k < S.numInputPorts; ++k) {
    double* values = inputValues_.data() + inputOffsets_[static_cast<size_t>(k)];
    for (int i = 0; i < S.inputPorts[k].width; ++i) S.inputPorts[k].signalPtrs[i] = values + i;
  }

  total = 0;
  for (int k = 0; k < S.numOutputPorts; ++k) {
    outputOffsets_.push_back(total);
    total += static_cast<size_t>(S.outputPorts[k].width);
  }
  outputOffsets_.push_back(total);
  outputValues_.assign(total, 0.0);
  for (int k = 0; k < S.numOutputPorts; ++k)
    S.outputPorts[k].signal = outputValues_.data() + outputOffsets_[static_cast<size_t>(k)];

  rwork_.assign(static_cast<size_t>(S.numRWork), 0.0);
  iwork_.assign(static_cast<size_t>(S.numIWork), 0);
  pwork_.assign(static_cast<size_t>(S.numPWork), nullptr);
  S.rwork = rwork_.empty() ? nullptr : rwork_.data();
  S.iwork = iwork_.empty() ? nullptr : iwork_.data();
  S.pwork = pwork_.empty() ? nullptr : pwork_.data();
}

// A negative count (inherited, port based) still gets slot 0 for the block to fill.
void Block::initializeSampleTimes() {
  const int slots = std::max(simStruct_.numSampleTimes, 1);
  periods_.assign(static_cast<size_t>(slots), 0.0);
  offsets_.assign(static_cast<size_t>(slots), 0.0);
  simStruct_.sampleTimeCapacity = slots;
  simStruct_.sampleTimes = periods_.data();
  simStruct_.offsetTimes = offsets_.data();
  simStruct_.routines.mdlInitializeSampleTimes(&simStruct_);
  checkStatus();
}

void Block::snapshotRegistration() {
  const SimStruct& S = simStruct_;
  Registration& r = registration_;
  r.dialogParametersGiven = S.sfcnParamsCount;
  r.dialogParameters = S.numSFcnParams;
  r.requestedInputPorts = S.requestedInputPorts;
  r.requestedOutputPorts = S.requestedOutputPorts;
  r.inputs.clear();
  for (int k = 0; k < S.numInputPorts; ++k)
    r.inputs.push_back({S.inputPorts[k].width, S.inputPorts[k].directFeedThrough != 0});
  r.outputWidths.clear();
  for (int k = 0; k < S.numOutputPorts; ++k) r.outputWidths.push_back(S.outputPorts[k].width);
  r.contStates = S.numContStates;
  r.discStates = S.numDiscStates;
  r.rworkLength = S.numRWork;
  r.iworkLength = S.numIWork;
  r.pworkLength = S.numPWork;
  r.numSampleTimes = S.numSampleTimes;
  r.sampleTimes.clear();
  for (int i = 0; i < S.sampleTimeCapacity; ++i)
    r.sampleTimes.push_back({S.sampleTimes[i], S.offsetTimes[i]});
  r.options = S.options;
}

void Block::start() {
  simStruct_.errorStatus = nullptr;
  std::fill(outputValues_.begin(), outputValues_.end(), 0.0);
  if (simStruct_.routines.mdlStart != nullptr) simStruct_.routines.mdlStart(&simStruct_);
  if (simStruct_.errorStatus != nullptr) throw SimError(errorMessage());
}

void Block::terminate() {
  simStruct_.routines.mdlTerminate(&simStruct_);
  if (simStruct_.errorStatus != nullptr) throw SimError(errorMessage());
}

std::string Block::errorMessage() const {
  if (simStruct_.errorStatus == nullptr) return {};
  return blockPath_ + ": " + simStruct_.errorStatus;
}

std::span<double> Block::input(int port) noexcept {
  const auto k = static_cast<size_t>(port);
  return {inputValues_.data() + inputOffsets_[k], inputOffsets_[k + 1] - inputOffsets_[k]};
}

void Block::connectInput(int port, std::span<const double> source) noexcept {
  const double** pointers = simStruct_.inputPorts[port].signalPtrs;
  for (size_t i = 0; i < source.size(); ++i) pointers[i] = &source[i];
}

std::span<double> Block::output(int port) noexcept {
  const auto k = static_cast<size_t>(port);
  return {outputValues_.data() + outputOffsets_[k], outputOffsets_[k + 1] - outputOffsets_[k]};
}

void Block::checkStatus() const {
  if (simStruct_.errorStatus != nullptr) fail(simStruct_.errorStatus);
}

void Block::fail(const std::string& message) const {
  throw RegistrationError(blockPath_ + ": " + message, registration_);
}

}  // namespace swingref::sim
