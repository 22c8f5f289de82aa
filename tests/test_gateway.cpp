// The gateway and registration of both modules, loaded from beside the test
// program exactly as the host loads them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/simstruc.h"
#include "platform/matrix.h"
#include "platform/mex.h"
#include "sim/block.h"
#include "tests/module_fixture.h"

namespace swingref {
namespace {

using sim::Block;
using sim::HostLimits;
using sim::RegistrationError;
using testing::binDir;
using testing::TempDir;

struct ArrayDeleter {
  void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// A SimStruct set up by hand, to speak the host calling convention directly.
struct RawHost {
  SimStruct S{};

  explicit RawHost(const char* loadedAs) {
    S.abiVersion = SWINGREF_SIMSTRUCT_ABI;
    S.structSize = sizeof(SimStruct);
    S.modelName = loadedAs;
    S.path = loadedAs;
    S.inputPortCapacity = 16;
    S.outputPortCapacity = 16;
  }

  // The text of the gateway's stop, empty when it returned.
  std::string call(MexFunctionPtr entry, double request) {
    ArrayPtr handle(mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL));
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&S));
    std::memcpy(mxGetData(handle.get()), &address, sizeof address);
    ArrayPtr code(mxCreateDoubleScalar(request));
    const mxArray* prhs[2] = {handle.get(), code.get()};
    try {
      entry(-1, nullptr, 2, prhs);
    } catch (const MexError& error) {
      return error.what();
    }
    return {};
  }
};

std::shared_ptr<sim::Module> openModule(const char* name) {
  return sim::Module::open(binDir() / (std::string(name) + ".mexa64"));
}

std::string loadError(const sim::BlockSetup& setup) {
  try {
    Block::load(setup);
  } catch (const RegistrationError& error) {
    return error.what();
  }
  return {};
}

struct ExpectedRegistration {
  const char* name;
  std::vector<int> inputWidths;
  std::vector<int> outputWidths;
  int rwork;
  int iwork;
};

class Registration : public ::testing::TestWithParam<ExpectedRegistration> {};

TEST_P(Registration, MatchesTheBlocksValues) {
  const ExpectedRegistration& want = GetParam();
  const auto block = Block::load({want.name, want.name, {binDir()}, {}});
  const sim::Registration& r = block->registration();
  EXPECT_EQ(r.dialogParameters, 0);
  std::vector<int> inputWidths;
  for (const sim::PortInfo& port : r.inputs) {
    inputWidths.push_back(port.width);
    EXPECT_TRUE(port.directFeedThrough);
  }
  EXPECT_EQ(inputWidths, want.inputWidths);
  EXPECT_EQ(r.outputWidths, want.outputWidths);
  EXPECT_EQ(r.rworkLength, want.rwork);
  EXPECT_EQ(r.iworkLength, want.iwork);
  EXPECT_EQ(r.pworkLength, 0);
  EXPECT_EQ(r.contStates, 0);
  EXPECT_EQ(r.discStates, 0);
  EXPECT_EQ(r.numSampleTimes, -1);
  ASSERT_EQ(r.sampleTimes.size(), 1u);
  EXPECT_EQ(r.sampleTimes[0].period, -1.0);
  EXPECT_EQ(r.sampleTimes[0].offset, 0.0);
  EXPECT_EQ(r.options, 0x80002u);
  EXPECT_EQ(block->iwork().size(), static_cast<size_t>(want.iwork));
  EXPECT_EQ(block->rwork().size(), static_cast<size_t>(want.rwork));
}

INSTANTIATE_TEST_SUITE_P(
    BothBlocks, Registration,
    ::testing::Values(ExpectedRegistration{"KELM", {1, 1, 1, 1}, {6, 6, 4}, 3, 0},
                      ExpectedRegistration{
                          "RUDA", {6, 6, 4, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, 21, 22}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Gateway, ModuleLoadedUnderAnotherNameStopsWithTheMismatchMessage) {
  TempDir dir;
  std::filesystem::copy_file(binDir() / "RUDA.mexa64", dir / "OTHER.mexa64");
  const std::string error = loadError({"OTHER", "executor", {dir.path()}, {}});
  EXPECT_NE(error.find("S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME "
                       "RUDA\", whereas name of the S-function MEX file is \"OTHER\". The source "
                       "needs to be updated"),
            std::string::npos)
      << error;
}

TEST(Gateway, NameCheckComesBeforeAnyRegistration) {
  RawHost host("kelm");  // the check is case sensitive
  const std::string error = host.call(openModule("KELM")->entry(), 0.0);
  EXPECT_NE(error.find("\"#define S_FUNCTION_NAME KELM\""), std::string::npos) << error;
  EXPECT_EQ(host.S.routines.mdlOutputs, nullptr);
  EXPECT_EQ(host.S.requestedInputPorts, 0);
}

TEST(Gateway, StubsSetTheirErrorStatus) {
  for (const char* name : {"KELM", "RUDA"}) {
    const auto module = openModule(name);
    RawHost host(name);
    ASSERT_EQ(host.call(module->entry(), 0.0), "");
    ASSERT_NE(host.S.routines.mdlZeroCrossings, nullptr);
    host.S.routines.mdlZeroCrossings(&host.S);
    EXPECT_STREQ(host.S.errorStatus,
                 "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have "
                 "a mdlZeroCrossings routine");
    host.S.errorStatus = nullptr;
    host.S.routines.mdlGetTimeOfNextVarHit(&host.S);
    EXPECT_STREQ(host.S.errorStatus,
                 "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT "
                 "and add a mdlGetTimeOfNextVarHit routine");
  }
}

TEST(Gateway, UnknownHostRequestSetsInvalidFlag) {
  const auto module = openModule("RUDA");
  RawHost host("RUDA");
  EXPECT_EQ(host.call(module->entry(), 7.0), "");
  EXPECT_STREQ(host.S.errorStatus, "Invalid flag encountered in simulink");
  EXPECT_EQ(host.S.requestedInputPorts, 0);
}

TEST(Gateway, RefusesAHostBuiltForAnotherLayout) {
  const auto module = openModule("RUDA");
  RawHost host("RUDA");
  host.S.structSize = 8;
  EXPECT_NE(host.call(module->entry(), 0.0).find("another SimStruct layout"), std::string::npos);
  EXPECT_EQ(host.S.requestedInputPorts, 0);
}

// The port tables are the SimStruct's own: a capacity stated beyond their
// room, by a host or its limits, grants no port beyond it.
TEST(Gateway, NoCapacityGrantsPortsBeyondTheSimStructsRoom) {
  constexpr int room = SWINGREF_SIMSTRUCT_PORT_ROOM;
  RawHost host("RUDA");
  host.S.inputPortCapacity = room + 100;
  host.S.outputPortCapacity = room + 100;
  EXPECT_TRUE(ssSetNumInputPorts(&host.S, room));
  EXPECT_FALSE(ssSetNumInputPorts(&host.S, room + 1));
  EXPECT_TRUE(ssSetNumOutputPorts(&host.S, room));
  EXPECT_FALSE(ssSetNumOutputPorts(&host.S, room + 1));
  EXPECT_EQ(host.S.numInputPorts, room);
  EXPECT_EQ(host.S.numOutputPorts, room);

  const auto block = Block::load({"RUDA", "block", {binDir()}, {room + 100, room + 100, 0}});
  EXPECT_EQ(block->numInputPorts(), 7);
  EXPECT_EQ(loadError({"RUDA", "block", {binDir()}, {-1, room, 0}}),
            "block: the host refused 7 input ports (it accepts at most 0)");

  // An input port's element pointers are the SimStruct's too: a width beyond
  // their room marks the error and leaves the port without a width.
  constexpr int elements = SWINGREF_SIMSTRUCT_ELEMENT_ROOM;
  RawHost wide("RUDA");
  ASSERT_TRUE(ssSetNumInputPorts(&wide.S, 2));
  ssSetInputPortWidth(&wide.S, 0, elements);
  EXPECT_EQ(wide.S.errorStatus, nullptr);
  ssSetInputPortWidth(&wide.S, 1, elements + 1);
  EXPECT_STREQ(wide.S.errorStatus, ("input port wider than the host's room of " +
                                    std::to_string(elements) + " elements")
                                       .c_str());
  EXPECT_EQ(ssGetInputPortWidth(&wide.S, 0), elements);
  EXPECT_EQ(ssGetInputPortWidth(&wide.S, 1), 0);
}

// Called as MATLAB calls an S-function: [sys,x0,str,ts] = f(t,x,u,flag).
struct MatlabCall {
  std::vector<ArrayPtr> args;
  mxArray* results[4] = {};

  explicit MatlabCall(std::vector<double> scalars) {
    for (double v : scalars) args.emplace_back(mxCreateDoubleScalar(v));
  }
  ~MatlabCall() {
    for (mxArray* r : results) mxDestroyArray(r);
  }
  std::string run(MexFunctionPtr entry, int nlhs) {
    std::vector<const mxArray*> prhs;
    for (const auto& a : args) prhs.push_back(a.get());
    try {
      entry(nlhs, results, static_cast<int>(prhs.size()), prhs.data());
    } catch (const MexError& error) {
      return error.what();
    }
    return {};
  }
};

TEST(GatewayFromMatlab, StopsWithTheArgumentMessages) {
  const auto module = openModule("KELM");
  struct Case {
    std::vector<double> args;
    int nlhs;
    const char* message;
  };
  const Case cases[] = {
      {{0, 0, 0},
       1,
       "MEX level2 S-function \"KELM\" must be called with at least 4 right hand arguments"},
      {{}, 0, "MEX level2 S-function \"KELM\" must be called with at least 4 right hand arguments"},
      {{0, 0, 0, 0},
       5,
       "MEX level2 S-function \"KELM\" must be called with at most 4 left hand arguments"},
      {{0, 0, 0, 3}, 1, "Invalid flag encountered in simulink"},
      {{0, 0, 0, 0.5}, 1, "Invalid flag encountered in simulink"},
      {{0, 0, 0, 0, 42}, 1, "MEX level2 S-function \"KELM\" expects 0 parameters but was given 1"},
  };
  for (const Case& c : cases) {
    MatlabCall call(c.args);
    EXPECT_EQ(call.run(module->entry(), c.nlhs), c.message);
  }
}

TEST(GatewayFromMatlab, FlagZeroReturnsSizesAndSampleTimes) {
  struct Case {
    const char* name;
    std::vector<double> sizes;
  };
  for (const Case& c :
       {Case{"KELM", {0, 0, 16, 4, 0, 1, -1}}, Case{"RUDA", {0, 0, 6, 20, 0, 1, -1}}}) {
    const auto module = openModule(c.name);
    MatlabCall call({0, 0, 0, 0});
    ASSERT_EQ(call.run(module->entry(), 4), "") << c.name;
    ASSERT_EQ(mxGetNumberOfElements(call.results[0]), 7u);
    const double* sys = mxGetPr(call.results[0]);
    EXPECT_EQ(std::vector<double>(sys, sys + 7), c.sizes) << c.name;
    EXPECT_EQ(mxGetNumberOfElements(call.results[1]), 0u);
    ASSERT_EQ(mxGetM(call.results[3]), 1u);
    EXPECT_EQ(mxGetPr(call.results[3])[0], -1.0);
    EXPECT_EQ(mxGetPr(call.results[3])[1], 0.0);
  }
}

// Registration that the host cuts short: what the block had declared when it stopped.
struct RefusalCase {
  const char* name;
  HostLimits limits;
  const char* message;
  int requestedInputs;
  size_t declaredInputs;
  int requestedOutputs;
};

class RefusedRegistration : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedRegistration, StopsEarlyWithTheHostsReason) {
  const RefusalCase& c = GetParam();
  try {
    Block::load({c.name, "block", {binDir()}, c.limits});
    FAIL() << "registration succeeded";
  } catch (const RegistrationError& error) {
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    const sim::Registration& r = error.registration();
    EXPECT_EQ(r.requestedInputPorts, c.requestedInputs);
    EXPECT_EQ(r.inputs.size(), c.declaredInputs);
    EXPECT_EQ(r.requestedOutputPorts, c.requestedOutputs);
    EXPECT_TRUE(r.outputWidths.empty());
    // Nothing after the refused setter ran.
    EXPECT_EQ(r.rworkLength, 0);
    EXPECT_EQ(r.iworkLength, 0);
    EXPECT_EQ(r.numSampleTimes, 0);
    EXPECT_EQ(r.options, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothBlocks, RefusedRegistration,
    ::testing::Values(
        RefusalCase{
            "KELM", {3, 64, 0}, "the host refused 4 input ports (it accepts at most 3)", 4, 0, 0},
        RefusalCase{
            "KELM", {64, 2, 0}, "the host refused 3 output ports (it accepts at most 2)", 4, 4, 3},
        RefusalCase{
            "RUDA", {6, 64, 0}, "the host refused 7 input ports (it accepts at most 6)", 7, 0, 0},
        RefusalCase{
            "RUDA", {64, 5, 0}, "the host refused 6 output ports (it accepts at most 5)", 7, 7, 6},
        RefusalCase{"RUDA",
                    {64, 64, 1},
                    "S-function \"RUDA\" expects 0 dialog parameters but the host supplies 1",
                    0,
                    0,
                    0}));

TEST(ModuleLoading, ExplainsWhyAModuleCannotBeUsed) {
  TempDir dir;
  { std::ofstream(dir / "TEXT.mexa64") << "not a shared object\n"; }
  std::filesystem::copy_file(binDir() / "libmx.so", dir / "NOENTRY.mexa64");
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c :
       {Case{"MISSING", "no module MISSING.mexa64 for S-function \"MISSING\""},
        Case{"TEXT", "cannot load module"}, Case{"NOENTRY", "has no mexFunction"}}) {
    const std::string error = loadError({c.name, "block", {dir.path()}, {}});
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.rfind("block: ", 0), 0u) << error;
  }
}

TEST(ModuleLoading, SearchesThePathInOrder) {
  TempDir dir;
  std::filesystem::copy_file(binDir() / "RUDA.mexa64", dir / "RUDA.mexa64");
  const auto block = Block::load({"RUDA", "executor", {dir.path(), binDir()}, {}});
  EXPECT_EQ(block->registration().file, dir / "RUDA.mexa64");
}

}  // namespace
}  // namespace swingref
