#include "sim/model_interface.h"

namespace swingref::sim {
namespace {

template <class Table, class Name>
std::string nameList(const Table& table, Name name, std::string_view last) {
  std::string out;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) out += i + 1 == table.size() ? " " + std::string(last) + " " : ", ";
    out += name(table[i]);
  }
  return out;
}

}  // namespace

std::optional<InputId> inputNamed(std::string_view name) noexcept {
  for (const ModelInput& input : kInputs)
    if (input.name == name) return input.id;
  return std::nullopt;
}

std::optional<size_t> outputNamed(std::string_view name) noexcept {
  for (size_t i = 0; i < kOutputs.size(); ++i)
    if (kOutputs[i].name == name) return i;
  return std::nullopt;
}

std::string outputNameList(std::string_view last) {
  return nameList(
      kOutputs, [](const ModelOutput& o) { return std::string(o.name); }, last);
}

std::string inputNameList(std::string_view last) {
  return nameList(
      kInputs, [](const ModelInput& i) { return std::string(i.name); }, last);
}

std::string scenarioKeyOf(const ModelInput& input) {
  return std::string(blockName(input.block)) + "." + std::string(input.key);
}

std::string scenarioKeyOf(InputId id) { return scenarioKeyOf(inputOf(id)); }

std::string planColumnName(size_t element) {
  for (const PlanOutput& plan : kPlanOutputs) {
    const auto width = static_cast<size_t>(plan.width);
    if (element < width) return std::string(plan.name) + std::to_string(element);
    element -= width;
  }
  return {};
}

std::string workColumnName(std::string_view prefix, size_t slot) {
  return std::string(prefix) + std::to_string(slot);
}

}  // namespace swingref::sim
