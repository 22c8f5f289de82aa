#include "fmu/model_description.h"

#include <cstdio>
#include <string>

#include "fmu/instance.h"
#include "fmu/variables.h"

namespace swingref::fmu {
namespace {

std::string real(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + escaped(value) + "\"";
}

const char* causalityName(Causality c) {
  switch (c) {
    case Causality::independent:
      return "independent";
    case Causality::input:
      return "input";
    case Causality::parameter:
      return "parameter";
    case Causality::output:
      return "output";
  }
  return "local";
}

const char* variabilityName(Variability v) {
  switch (v) {
    case Variability::continuous:
      return "continuous";
    case Variability::discrete:
      return "discrete";
    case Variability::fixed:
      return "fixed";
  }
  return "continuous";
}

bool hasStart(const Quantity& q) {
  return q.causality == Causality::input || q.causality == Causality::parameter;
}

std::string capitalized(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// "Planner input 0", "Executor output 3".
std::string portName(sim::BlockRole block, const char* kind, int port) {
  return capitalized(sim::blockName(block)) + " " + kind + " " + std::to_string(port);
}

std::string descriptionOf(const Quantity& q) {
  const std::string rate(sim::kModelRate.name);
  switch (q.origin) {
    case Origin::time:
      return "Simulation time: the start time plus the model steps done over " + rate;
    case Origin::input: {
      const sim::ModelInput& input = sim::kInputs[q.index];
      return portName(input.block, "input", input.port) + ": " + std::string(input.description);
    }
    case Origin::modelRate: {
      std::string fed;
      for (const sim::ModelInput& input : sim::kInputs)
        if (input.rule == sim::InputRule::blockRate)
          fed += (fed.empty() ? "" : " and ") + std::string(sim::blockName(input.block)) +
                 " input " + std::to_string(input.port);
      return capitalized(sim::kModelRate.description) + ", fed to " + fed +
             "; one model step is 1/" + rate + " seconds";
    }
    case Origin::output:
      return portName(sim::BlockRole::executor, "output", static_cast<int>(q.index)) + ": " +
             std::string(sim::kOutputs[q.index].description);
    case Origin::plan:
      return portName(sim::BlockRole::planner, "output", static_cast<int>(q.index)) +
             " as the executor reads it: " + std::string(sim::kPlanOutputs[q.index].description);
  }
  return {};
}

// The parameter's bounds: the model's rate rule (sim/input_rules.h).
std::string bounds(const Quantity& q) {
  if (q.origin != Origin::modelRate) return {};
  return attribute("min", real(sim::kModelRate.min)) + attribute("max", real(sim::kModelRate.max));
}

// The inputs an output depends on directly, at the same communication point
// (instance.h): the executor's outputs on all six, since the planner runs
// before it in the same model step; the plan on the planner's three. FMI 3's
// value references and FMI 2's indices of the inputs are both their slots.
std::string outputDependencies(uint32_t slot) {
  std::string out;
  for (size_t i = 0; i < kFmuInputCount; ++i)
    if (slot < kPlanFirst || sim::inputOf(kFmuInputs[i]).block == sim::BlockRole::planner)
      out += (out.empty() ? "" : " ") + std::to_string(kFirstInput + i);
  return out;
}

std::string header(const char* version, const char* tokenName, const char* naming,
                   const std::string& generationTool) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fmiModelDescription") +
         attribute("fmiVersion", version) + attribute("modelName", kModelName) +
         attribute(tokenName, kInstantiationToken) +
         attribute("description",
                   "The swing motion reference model: the planner block KELM wired to the "
                   "executor block RUDA, one model step per sample") +
         attribute("generationTool", generationTool) +
         attribute("variableNamingConvention", naming);
}

std::string units(bool fmi3) {
  std::string out = "  <UnitDefinitions>\n";
  for (const sim::Unit& u : sim::kUnitDefinitions) {
    out += "    <Unit" + attribute("name", u.name);
    if (!u.hasBase) {
      out += "/>\n";
      continue;
    }
    out += ">\n      <BaseUnit";
    if (u.m != 0) out += attribute("m", std::to_string(u.m));
    if (u.s != 0) out += attribute("s", std::to_string(u.s));
    if (u.rad != 0) out += attribute("rad", std::to_string(u.rad));
    if (u.factor != 1.0) out += attribute("factor", real(u.factor));
    out += "/>\n    </Unit>\n";
  }
  (void)fmi3;
  return out + "  </UnitDefinitions>\n";
}

std::string logCategories() {
  return std::string("  <LogCategories>\n") + "    <Category" + attribute("name", kLogError) +
         attribute("description", "Errors: refused calls and a block that stopped the model") +
         "/>\n" + "    <Category" + attribute("name", kLogWarning) +
         attribute("description", "Warnings") + "/>\n" + "    <Category" +
         attribute("name", kLogCalls) +
         attribute("description", "What the calls did (with debug logging on)") + "/>\n" +
         "  </LogCategories>\n";
}

constexpr double kDefaultExperimentSteps = 500.0;

// One sample a step for 500 steps: an importer that splits the run into 500
// output points, as checkers do by default, steps one sample at a time.
std::string defaultExperiment() {
  return "  <DefaultExperiment" + attribute("startTime", "0") +
         attribute("stopTime", real(kDefaultExperimentSteps / kDefaultSampleRate)) +
         attribute("stepSize", real(1.0 / kDefaultSampleRate)) + "/>\n";
}

}  // namespace

std::string modelDescriptionFmi3(const std::string& generationTool) {
  std::string out = header("3.0", "instantiationToken", "flat", generationTool) + ">\n";
  out += "  <CoSimulation" + attribute("modelIdentifier", kFmi3ModelIdentifier) +
         attribute("canHandleVariableCommunicationStepSize", "true") +
         attribute("canGetAndSetFMUState", "true") + attribute("canSerializeFMUState", "true") +
         attribute("hasEventMode", "false") + "/>\n";
  out += units(true) + logCategories() + defaultExperiment();
  out += "  <ModelVariables>\n";
  for (uint32_t vr = 0; vr < kQuantities.size(); ++vr) {
    const Quantity& q = kQuantities[vr];
    out += "    <Float64" + attribute("name", q.name) +
           attribute("valueReference", std::to_string(vr)) +
           attribute("description", descriptionOf(q)) +
           attribute("causality", causalityName(q.causality)) +
           attribute("variability", variabilityName(q.variability));
    if (hasStart(q)) out += attribute("start", real(q.start));
    out += bounds(q);
    if (!q.unit.empty()) out += attribute("unit", q.unit);
    if (q.length == 1) {
      out += "/>\n";
    } else {
      out += ">\n      <Dimension" + attribute("start", std::to_string(q.length)) +
             "/>\n    </Float64>\n";
    }
  }
  out += "  </ModelVariables>\n  <ModelStructure>\n";
  for (const char* element : {"Output", "InitialUnknown"})
    for (uint32_t vr = 0; vr < kQuantities.size(); ++vr)
      if (kQuantities[vr].causality == Causality::output) {
        out += std::string("    <") + element + attribute("valueReference", std::to_string(vr));
        if (element[0] == 'O')
          out += attribute("dependencies", outputDependencies(kQuantities[vr].firstSlot));
        out += "/>\n";
      }
  out += "  </ModelStructure>\n</fmiModelDescription>\n";
  return out;
}

std::string modelDescriptionFmi2(const std::string& generationTool) {
  std::string out = header("2.0", "guid", "structured", generationTool) +
                    attribute("numberOfEventIndicators", "0") + ">\n";
  out += "  <CoSimulation" + attribute("modelIdentifier", kFmi2ModelIdentifier) +
         attribute("canHandleVariableCommunicationStepSize", "true") +
         attribute("canGetAndSetFMUstate", "true") + attribute("canSerializeFMUstate", "true") +
         attribute("canNotUseMemoryManagementFunctions", "true") + "/>\n";
  out += units(false) + logCategories() + defaultExperiment();
  // Every slot but time, in slot order, so that a variable's index (1-based,
  // its place in ModelVariables) is its slot and its value reference.
  out += "  <ModelVariables>\n";
  std::vector<uint32_t> outputs;
  for (uint32_t slot = kFirstInput; slot < kSlotCount; ++slot) {
    const Quantity& q = quantityOf(slot);
    std::string name(q.name);
    if (q.length > 1) name += "[" + std::to_string(slot - q.firstSlot) + "]";
    out += "    <!-- index " + std::to_string(slot) + " -->\n";
    out += "    <ScalarVariable" + attribute("name", name) +
           attribute("valueReference", std::to_string(slot)) +
           attribute("description", descriptionOf(q)) +
           attribute("causality", causalityName(q.causality)) +
           attribute("variability", variabilityName(q.variability)) + ">\n      <Real";
    if (hasStart(q)) out += attribute("start", real(q.start));
    out += bounds(q);
    if (!q.unit.empty()) out += attribute("unit", q.unit);
    out += "/>\n    </ScalarVariable>\n";
    if (q.causality == Causality::output) outputs.push_back(slot);
  }
  out += "  </ModelVariables>\n  <ModelStructure>\n";
  for (const char* element : {"Outputs", "InitialUnknowns"}) {
    out += std::string("    <") + element + ">\n";
    for (uint32_t slot : outputs) {
      out += "      <Unknown" + attribute("index", std::to_string(slot));
      if (element[0] == 'O') out += attribute("dependencies", outputDependencies(slot));
      out += "/>\n";
    }
    out += std::string("    </") + element + ">\n";
  }
  out += "  </ModelStructure>\n</fmiModelDescription>\n";
  return out;
}

}  // namespace swingref::fmu
