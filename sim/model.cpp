#include "sim/model.h"

#include <algorithm>

#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

// The port widths of each block, as the model's interface has them: the
// plan between the blocks, then each block's scalar inputs in port order.
struct Shape {
  std::vector<int> inputs;
  std::vector<int> outputs;
};

Shape shapeOf(BlockRole block) {
  Shape shape;
  std::vector<int> plan;
  for (const PlanOutput& p : kPlanOutputs) plan.push_back(p.width);
  if (block == BlockRole::executor) {
    shape.inputs = plan;
    shape.outputs.assign(kOutputCount, 1);
  } else {
    shape.outputs = plan;
  }
  for (const ModelInput& input : kInputs)
    if (input.block == block) {
      if (shape.inputs.size() <= static_cast<size_t>(input.port))
        shape.inputs.resize(static_cast<size_t>(input.port) + 1, 0);
      shape.inputs[static_cast<size_t>(input.port)] = 1;
    }
  return shape;
}

std::string widthList(const std::vector<int>& widths) {
  std::string text;
  for (int w : widths) text += (text.empty() ? "" : ",") + std::to_string(w);
  return text.empty() ? "none" : text;
}

std::vector<int> inputWidths(const Block& block) {
  std::vector<int> widths;
  for (const PortInfo& port : block.registration().inputs) widths.push_back(port.width);
  return widths;
}

// The model's wiring and trace assume these shapes; a module registering
// others (one loaded in the wrong role, say) cannot be run.
void requireShape(const Block& block, BlockRole role) {
  const Shape shape = shapeOf(role);
  const std::vector<int>& inputs = shape.inputs;
  const std::vector<int>& outputs = shape.outputs;
  const std::vector<int> gotInputs = inputWidths(block);
  const std::vector<int>& gotOutputs = block.registration().outputWidths;
  if (gotInputs == inputs && gotOutputs == outputs) return;
  throw SimError(block.blockPath() + ": " + block.registration().sfunction +
                 " registers input widths " + widthList(gotInputs) + " and output widths " +
                 widthList(gotOutputs) + ", the model needs " + widthList(inputs) + " and " +
                 widthList(outputs));
}

}  // namespace

std::unique_ptr<Model> Model::build(const Scenario& scenario, const ModelOptions& options,
                                    std::span<const LoadedModule> loaded) {
  std::unique_ptr<Model> model(new Model(scenario));
  model->loadBlocks(options, loaded);
  model->connectPlan();
  model->connectSignals();
  return model;
}

void Model::loadBlocks(const ModelOptions& options, std::span<const LoadedModule> modules) {
  auto loaded = [&](const std::string& sfunction) -> std::shared_ptr<Module> {
    for (const LoadedModule& m : modules)
      if (m.sfunction == sfunction) return m.module;
    return nullptr;
  };
  if (scenario_.planner) {
    const std::string& name = scenario_.planner->sfunction;
    planner_.emplace(BlockSetup{name, std::string(blockName(BlockRole::planner)),
                                options.modulePath, options.plannerLimits},
                     loaded(name));
    requireShape(*planner_, BlockRole::planner);
  }
  const std::string& name = scenario_.executor.sfunction;
  executor_.emplace(BlockSetup{name, std::string(blockName(BlockRole::executor)),
                               options.modulePath, options.executorLimits},
                    loaded(name));
  requireShape(*executor_, BlockRole::executor);
}

// Plan vector k is planner output k and executor input k (both shapes were
// checked at load). The executor reads the planner's outputs where they are,
// as a wired model reads an upstream block's signal: the planner writes them
// only when it remakes the plan, and they hold their values in between.
void Model::connectPlan() {
  if (!planner_) return;
  for (int k = 0; k < static_cast<int>(kPlanOutputs.size()); ++k)
    executor_->connectInput(k, planner_->output(k));
}

void Model::connectSignals() {
  for (const ModelInput& input : kInputs) {
    Block* block = input.block == BlockRole::planner ? planner() : &executor();
    const Signal* signal = inputSignal(scenario_, input.id);
    if (block == nullptr || signal == nullptr) continue;
    double* port = block->input(input.port).data();
    inputs_[static_cast<size_t>(input.id)] = port;
    cursors_.emplace_back(*signal);
    feeds_.push_back(port);
  }
}

void Model::start() {
  failed_ = nullptr;
  fedUntil_ = 0;
  stepsFed_ = 0;
  std::fill(executor_->inputValues().begin(), executor_->inputValues().end(), 0.0);
  forgetFeeds();
  if (const auto& plan = scenario_.executor.plan) {
    auto target = planInputs().begin();
    target = std::copy(plan->swingBreaks.begin(), plan->swingBreaks.end(), target);
    target = std::copy(plan->swingAccels.begin(), plan->swingAccels.end(), target);
    std::copy(plan->strokeBreaks.begin(), plan->strokeBreaks.end(), target);
  }
  if (planner_) planner_->start();
  executor_->start();
}

void Model::terminate() {
  if (planner_) planner_->terminate();
  executor_->terminate();
}

void Model::seekFeeds(int64_t step) noexcept {
  feedsFrom_ = INT64_MIN;
  feedsUntil_ = INT64_MAX;
  for (size_t i = 0; i < feeds_.size(); ++i) {
    *feeds_[i] = cursors_[i].at(step);
    feedsFrom_ = std::max(feedsFrom_, cursors_[i].from());
    feedsUntil_ = std::min(feedsUntil_, cursors_[i].until());
  }
}

void Model::feedNext() noexcept {
  const int64_t step = nextStep() - 1;
  if (step < feedsFrom_ || step >= feedsUntil_) seekFeeds(step);
  stepsFed_ = feedsUntil_ - step - 1;
  fedUntil_ = feedsUntil_;
}

bool Model::fail(BlockRole block) noexcept {
  failed_ = block == BlockRole::planner ? planner() : &executor();
  return false;
}

std::string Model::errorMessage() const {
  return failed_ != nullptr ? failed_->errorMessage() : std::string();
}

}  // namespace swingref::sim
