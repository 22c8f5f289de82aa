#include "output/provenance.h"

#include <span>

#include "output/number_format.h"
#include "output/trace_file.h"
#include "sim/model_interface.h"

namespace swingref::output {
namespace {

std::string numbers(std::span<const double> values) {
  std::string text;
  for (double v : values) text += (text.empty() ? "" : " ") + formatReal(v);
  return text;
}

MatExtra text(const std::string& name, const std::string& value) {
  return {kProvenancePrefix + name, value, {}, true};
}

MatExtra values(const std::string& name, std::span<const double> value) {
  return {kProvenancePrefix + name, {}, {value.begin(), value.end()}, false};
}

}  // namespace

std::string csvProvenanceBlock(const Provenance& p) {
  std::string block = "# swingref " + p.version + ", commit " + p.commit + "\n";
  block += "# scenario: " + p.scenarioPath + "\n";
  block += "# " + std::string(sim::kModelRate.name) + " " + formatReal(p.sampleRate) + ", " +
           sim::scenarioKeyOf(sim::inputOf(sim::InputId::plannerRate)) + " " +
           formatReal(p.plannerSampleRate) + ", " +
           sim::scenarioKeyOf(sim::inputOf(sim::InputId::executorRate)) + " " +
           formatReal(p.executorSampleRate) + " (at step 0)\n";
  const auto& [swingBreaks, swingAccels, strokeBreaks] = sim::kPlanOutputs;
  block += "# plan at step 0: " + std::string(swingBreaks.name) + " " + numbers(p.swingBreaks) +
           "; " + std::string(swingAccels.name) + " " + numbers(p.swingAccels) + "; " +
           std::string(strokeBreaks.name) + " " + numbers(p.strokeBreaks) + "\n";
  block += "# scenario text:\n";
  size_t start = 0;
  while (start < p.scenarioText.size()) {
    size_t end = p.scenarioText.find('\n', start);
    if (end == std::string::npos) end = p.scenarioText.size();
    std::string line = p.scenarioText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    block += line.empty() ? "#\n" : "#   " + line + "\n";
    start = end + 1;
  }
  return block;
}

std::vector<MatExtra> matProvenance(const Provenance& p) {
  const double rates[3] = {p.sampleRate, p.plannerSampleRate, p.executorSampleRate};
  return {text("version", p.version),
          text("commit", p.commit),
          text("scenarioPath", p.scenarioPath),
          text("scenarioText", p.scenarioText),
          values("sampleRates", rates),
          values(std::string(sim::kPlanOutputs[0].name), p.swingBreaks),
          values(std::string(sim::kPlanOutputs[1].name), p.swingAccels),
          values(std::string(sim::kPlanOutputs[2].name), p.strokeBreaks)};
}

}  // namespace swingref::output
