// One block instance as the host owns it: the module it runs, its SimStruct,
// ports, element pointers, work vectors and sample times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/simstruc.h"
#include "sim/module.h"
#include "sim/sim_error.h"

namespace swingref::sim {

// What the host grants a block at registration. The defaults are the model's,
// and the most of either kind of port (SWINGREF_SIMSTRUCT_PORT_ROOM).
struct HostLimits {
  int maxInputPorts = SWINGREF_SIMSTRUCT_PORT_ROOM;
  int maxOutputPorts = SWINGREF_SIMSTRUCT_PORT_ROOM;
  int dialogParameters = 0;  // parameters the host supplies to the block
};

struct BlockSetup {
  std::string sfunction;  // the S-function name the module is loaded under
  std::string blockPath;  // the block's name in the model, used in messages
  ModulePath modulePath;  // searched in order
  HostLimits limits;
};

struct PortInfo {
  int width = 0;
  bool directFeedThrough = false;
};

struct SampleTime {
  double period = 0.0;
  double offset = 0.0;
};

// The registration as the host saw it, kept even when registration failed.
struct Registration {
  std::string sfunction;
  std::filesystem::path file;
  int dialogParametersGiven = 0;
  int dialogParameters = 0;
  int requestedInputPorts = 0;
  int requestedOutputPorts = 0;
  std::vector<PortInfo> inputs;
  std::vector<int> outputWidths;
  int contStates = 0;
  int discStates = 0;
  int rworkLength = 0;
  int iworkLength = 0;
  int pworkLength = 0;
  int numSampleTimes = 0;
  std::vector<SampleTime> sampleTimes;
  unsigned options = 0;
};

// A failed registration, with what the block had registered until then.
class RegistrationError : public SimError {
 public:
  RegistrationError(const std::string& message, Registration registration)
      : SimError(message), registration_(std::move(registration)) {}
  const Registration& registration() const noexcept { return registration_; }

 private:
  Registration registration_;
};

class Block {
 public:
  // Finds, loads and registers the module; RegistrationError (a SimError
  // message) when any of that fails or the block reports an error.
  // `loaded`: the module already loaded for this S-function name, so that
  // the path is not searched; else the module is found and loaded.
  static std::unique_ptr<Block> load(const BlockSetup& setup,
                                     std::shared_ptr<Module> loaded = nullptr);
  // The same in place, for an owner that holds its blocks as members.
  explicit Block(const BlockSetup& setup, std::shared_ptr<Module> loaded = nullptr);
  ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  const Registration& registration() const noexcept { return registration_; }
  const std::string& blockPath() const noexcept { return blockPath_; }

  // Start of a run: error status cleared, outputs back to 0, then mdlStart.
  // SimError on an error status.
  void start();
  // One mdlOutputs; false when the block set its error status.
  bool computeOutputs() noexcept {
    simStruct_.routines.mdlOutputs(&simStruct_, 0);
    return simStruct_.errorStatus == nullptr;
  }
  // End of a run: mdlTerminate. SimError on an error status.
  void terminate();

  // The block's error status as a message naming the block; empty when none.
  std::string errorMessage() const;

  int numInputPorts() const noexcept { return simStruct_.numInputPorts; }
  int numOutputPorts() const noexcept { return simStruct_.numOutputPorts; }
  // The values behind input port k's element pointers, which the host writes;
  // a connected port reads elsewhere and leaves these unread.
  std::span<double> input(int port) noexcept;
  // Points input port k's element pointers at an upstream block's output
  // signal of the port's width, so that the block reads the values where the
  // upstream block keeps them, with nothing copied between the two.
  void connectInput(int port, std::span<const double> source) noexcept;
  std::span<double> output(int port) noexcept;
  // All input values, then all output values, port after port.
  std::span<double> inputValues() noexcept { return inputValues_; }
  std::span<double> outputValues() noexcept { return outputValues_; }
  std::span<int32_t> iwork() noexcept { return iwork_; }
  std::span<double> rwork() noexcept { return rwork_; }

  // The module's entry point, for callers that speak to it directly.
  MexFunctionPtr entry() const noexcept { return module_->entry(); }

 private:
  void registerBlock(const BlockSetup& setup);
  void callGateway();
  void checkRegistration() const;
  void allocate();
  void initializeSampleTimes();
  void snapshotRegistration();
  void checkStatus() const;
  [[noreturn]] void fail(const std::string& message) const;

  std::shared_ptr<Module> module_;
  std::string sfunction_;
  std::string blockPath_;
  SimStruct simStruct_{};
  std::vector<double> inputValues_;
  std::vector<size_t> inputOffsets_;
  std::vector<double> outputValues_;
  std::vector<size_t> outputOffsets_;
  std::vector<double> rwork_;
  std::vector<int32_t> iwork_;
  std::vector<void*> pwork_;
  std::vector<double> periods_;
  std::vector<double> offsets_;
  Registration registration_;
};

}  // namespace swingref::sim
