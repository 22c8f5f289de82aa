#include "sim/scenario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>

#include "sim/input_rules.h"
#include "sim/interrupt.h"
#include "sim/scenario_table.h"
#include "sim/scenario_text.h"
#include "sim/shown_text.h"
#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

// The keys of each table: what the reader takes, and all it takes. The
// blocks' tables hold their inputs, by the model's interface.
std::vector<std::string_view> topKeys() {
  return {kModelRate.name, "steps", blockName(BlockRole::planner), blockName(BlockRole::executor),
          "limits",        "sweep"};
}
std::vector<std::string_view> blockKeys(BlockRole block) {
  std::vector<std::string_view> keys = {"sfunction"};
  for (const ModelInput& input : kInputs)
    if (input.block == block) keys.push_back(input.key);
  if (block == BlockRole::executor) keys.push_back("plan");
  return keys;
}
std::vector<std::string_view> planKeys() {
  std::vector<std::string_view> keys;
  for (const PlanOutput& plan : kPlanOutputs) keys.push_back(plan.name);
  return keys;
}
constexpr std::string_view kSweepKeys[] = {"vary", "zip"};

class ScenarioReader {
 public:
  ScenarioReader(std::string_view source, FaultPlace place) : source_(source), place_(place) {}

  Scenario read(const toml::table& root);

 private:
  std::string placed(const toml::source_region& where, std::string_view key,
                     std::string_view what) const;
  [[noreturn]] void fail(const toml::source_region& where, std::string_view key,
                         std::string_view what) const {
    throw ScenarioError(placed(where, key, what));
  }
  // What the reader takes but a user would want to know, placed as a fault is.
  void warn(const toml::node& node, std::string_view key, std::string_view what) {
    warnings_.push_back(placed(node.source(), key, what));
  }
  [[noreturn]] void fail(const toml::node& node, std::string_view key,
                         std::string_view what) const {
    fail(node.source(), key, what);
  }
  void rejectUnknown(const toml::table& table, std::string_view prefix,
                     std::span<const std::string_view> allowed) const;
  const toml::node& required(const toml::table& table, std::string_view name,
                             std::string_view key) const;
  double number(const toml::node& node, const std::string& key) const;
  Signal signal(const toml::node& node, const std::string& key);
  SignalPoint signalPoint(const toml::node& node, const std::string& key) const;
  void notePointsBeyondSteps(const Signal& signal, const toml::node& node, const std::string& key);
  void noteValues(const Signal& signal, const toml::node& node, const std::string& key,
                  const ModelInput& input, double modelRate);
  void inputs(const toml::table& table, BlockRole block, Scenario& scenario);
  std::string sfunction(const toml::table& table, std::string_view prefix,
                        std::string_view fallback) const;
  const toml::table* subtable(const toml::table& table, std::string_view prefix,
                              std::string_view name) const;
  template <size_t N>
  std::array<double, N> vector(const toml::table& table, std::string_view prefix,
                               std::string_view name) const;
  void planner(const toml::table* table, Scenario& scenario);
  void executor(const toml::table* table, Scenario& scenario);
  void limits(const toml::table* table, Scenario& scenario) const;
  void sweep(const toml::table* table, Scenario& scenario) const;

  std::string source_;
  FaultPlace place_;
  int64_t steps_ = 0;
  std::vector<std::string> warnings_;
};

std::string joinKey(std::string_view prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : std::string(prefix) + "." + std::string(name);
}

bool isSFunctionName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.empty() || !letter(name.front())) return false;
  for (char c : name)
    if (!letter(c) && !digit(c) && c != '_') return false;
  return true;
}

std::string ScenarioReader::placed(const toml::source_region& where, std::string_view key,
                                   std::string_view what) const {
  const auto line = where.begin.line > 0 ? where.begin.line : 1;
  const auto column = where.begin.column > 0 ? where.begin.column : 1;
  std::ostringstream message;
  message << shownName(source_) << ':';
  if (place_ == FaultPlace::lineAndColumn) message << line << ':' << column << ':';
  message << ' ' << shown(key) << ": " << what;
  return message.str();
}

void ScenarioReader::rejectUnknown(const toml::table& table, std::string_view prefix,
                                   std::span<const std::string_view> allowed) const {
  for (const auto& [key, node] : table) {
    bool known = false;
    for (std::string_view name : allowed) known = known || key.str() == name;
    if (!known) fail(key.source(), joinKey(prefix, key.str()), "unknown key");
  }
}

const toml::node& ScenarioReader::required(const toml::table& table, std::string_view name,
                                           std::string_view key) const {
  const toml::node* node = table.get(name);
  if (node == nullptr) fail(table.source(), key, "required key is missing");
  return *node;
}

double ScenarioReader::number(const toml::node& node, const std::string& key) const {
  if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
  if (const auto* f = node.as_floating_point()) return f->get();
  fail(node, key, "must be a number");
}

SignalPoint ScenarioReader::signalPoint(const toml::node& node, const std::string& key) const {
  const toml::array* pair = node.as_array();
  if (pair == nullptr || pair->size() != 2) fail(node, key, "must be a [step, value] pair");
  const auto* step = (*pair)[0].as_integer();
  if (step == nullptr) fail((*pair)[0], key + "[0]", "step must be an integer");
  return {step->get(), number((*pair)[1], key + "[1]")};
}

Signal ScenarioReader::signal(const toml::node& node, const std::string& key) {
  if (!node.is_array()) {
    if (!node.is_number()) fail(node, key, "must be a number or an array of [step, value] pairs");
    return Signal(number(node, key));
  }
  const toml::array& array = *node.as_array();
  if (array.empty()) fail(node, key, "a signal needs at least the pair for step 0");
  // Every point but the first changes the value at a step of the run, so a
  // signal with more points than steps cannot be meant; refusing it keeps a
  // huge array from being held for nothing.
  if (static_cast<int64_t>(array.size()) > std::max<int64_t>(steps_, 1))
    fail(node, key,
         std::to_string(array.size()) + " points, more than the run's " + std::to_string(steps_) +
             " steps");
  std::vector<SignalPoint> points;
  for (size_t i = 0; i < array.size(); ++i) {
    const std::string pointKey = key + "[" + std::to_string(i) + "]";
    const SignalPoint point = signalPoint(array[i], pointKey);
    if (i == 0 && point.step != 0) fail(array[i], pointKey, "the first pair must be at step 0");
    if (i > 0 && point.step <= points.back().step)
      fail(array[i], pointKey, "steps must increase strictly");
    points.push_back(point);
  }
  Signal result(std::move(points));
  notePointsBeyondSteps(result, node, key);
  return result;
}

// Such points are harmless but usually a mistake (a step count written for
// another rate, a steps value cut short), so the user hears of the first.
void ScenarioReader::notePointsBeyondSteps(const Signal& signal, const toml::node& node,
                                           const std::string& key) {
  const auto points = signal.points();
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i].step < steps_) continue;
    warn(*node.as_array()->get(i), key + "[" + std::to_string(i) + "]",
         "step " + std::to_string(points[i].step) + " is never reached: the run has " +
             std::to_string(steps_) + " steps, 0 to " + std::to_string(steps_ - 1) +
             (i + 1 < points.size() ? "; nor are the points after it" : ""));
    return;
  }
}

// A value the block will not read as meant (sim/input_rules.h) is run as
// given; the user hears of the first point that has one.
void ScenarioReader::noteValues(const Signal& signal, const toml::node& node,
                                const std::string& key, const ModelInput& input, double modelRate) {
  const auto points = signal.points();
  for (size_t i = 0; i < points.size() && points[i].step < steps_; ++i) {
    const auto note = inputValueNote(input, points[i].value, modelRate);
    if (!note) continue;
    const toml::array* array = node.as_array();
    warn(array != nullptr ? *array->get(i) : node,
         key + (points.size() > 1 ? "[" + std::to_string(i) + "]" : ""), *note);
    return;
  }
}

// The block's inputs the table gives; the others keep their defaults.
void ScenarioReader::inputs(const toml::table& table, BlockRole block, Scenario& scenario) {
  for (const ModelInput& input : kInputs) {
    const toml::node* node = input.block == block ? table.get(input.key) : nullptr;
    if (node == nullptr) continue;
    const std::string key = scenarioKeyOf(input);
    Signal& target = *inputSignal(scenario, input.id);
    target = signal(*node, key);
    noteValues(target, *node, key, input, scenario.sampleRate);
  }
}

std::string ScenarioReader::sfunction(const toml::table& table, std::string_view prefix,
                                      std::string_view fallback) const {
  const toml::node* node = table.get("sfunction");
  if (node == nullptr) return std::string(fallback);
  const std::string key = joinKey(prefix, "sfunction");
  const auto* text = node->as_string();
  if (text == nullptr) fail(*node, key, "must be a string");
  // The name becomes a file name on the module path.
  if (!isSFunctionName(text->get()))
    fail(*node, key, "must be a letter followed by letters, digits or underscores");
  return text->get();
}

const toml::table* ScenarioReader::subtable(const toml::table& table, std::string_view prefix,
                                            std::string_view name) const {
  const toml::node* node = table.get(name);
  if (node == nullptr) return nullptr;
  if (!node->is_table()) fail(*node, joinKey(prefix, name), "must be a table");
  return node->as_table();
}

template <size_t N>
std::array<double, N> ScenarioReader::vector(const toml::table& table, std::string_view prefix,
                                             std::string_view name) const {
  const std::string key = joinKey(prefix, name);
  const toml::node& node = required(table, name, key);
  const toml::array* array = node.as_array();
  if (array == nullptr || array->size() != N)
    fail(node, key, "must be an array of " + std::to_string(N) + " numbers");
  std::array<double, N> values{};
  for (size_t i = 0; i < N; ++i)
    values[i] = number((*array)[i], key + "[" + std::to_string(i) + "]");
  return values;
}

void ScenarioReader::planner(const toml::table* table, Scenario& scenario) {
  if (table == nullptr) return;
  const std::string_view name = blockName(BlockRole::planner);
  rejectUnknown(*table, name, blockKeys(BlockRole::planner));
  scenario.planner->sfunction = sfunction(*table, name, "KELM");
  inputs(*table, BlockRole::planner, scenario);
}

void ScenarioReader::executor(const toml::table* table, Scenario& scenario) {
  if (table == nullptr) return;
  const std::string name(blockName(BlockRole::executor));
  rejectUnknown(*table, name, blockKeys(BlockRole::executor));
  scenario.executor.sfunction = sfunction(*table, name, "RUDA");
  inputs(*table, BlockRole::executor, scenario);
  if (const toml::table* plan = subtable(*table, name, "plan")) {
    const std::string prefix = name + ".plan";
    rejectUnknown(*plan, prefix, planKeys());
    const auto [swingBreaks, swingAccels, strokeBreaks] = kPlanOutputs;
    scenario.executor.plan = ConstantPlan{vector<6>(*plan, prefix, swingBreaks.name),
                                          vector<6>(*plan, prefix, swingAccels.name),
                                          vector<4>(*plan, prefix, strokeBreaks.name)};
  }
}

// Bounds on |output|, checked by the summary; the names are checked where the
// outputs are known.
void ScenarioReader::limits(const toml::table* table, Scenario& scenario) const {
  if (table == nullptr) return;
  for (const auto& [name, node] : *table) {
    const std::string key = joinKey("limits", name.str());
    if (!outputNamed(name.str()))
      fail(name.source(), key, "unknown output: a limit is on " + outputNameList("or"));
    const double bound = number(node, key);
    if (!isLimitBound(bound)) fail(node, key, "must be " + std::string(kLimitBoundRule));
    scenario.limits.push_back({std::string(name.str()), bound});
  }
}

// The variations of a parameter study, in the command line's KEY=... form.
void ScenarioReader::sweep(const toml::table* table, Scenario& scenario) const {
  if (table == nullptr) return;
  rejectUnknown(*table, "sweep", kSweepKeys);
  if (const toml::node* vary = table->get("vary")) {
    const toml::array* array = vary->as_array();
    if (array == nullptr) fail(*vary, "sweep.vary", "must be an array of \"KEY=...\" strings");
    for (size_t i = 0; i < array->size(); ++i) {
      const auto* text = (*array)[i].as_string();
      if (text == nullptr)
        fail((*array)[i], "sweep.vary[" + std::to_string(i) + "]", "must be a \"KEY=...\" string");
      scenario.sweep.vary.push_back(text->get());
    }
  }
  if (const toml::node* zip = table->get("zip")) {
    const auto* flag = zip->as_boolean();
    if (flag == nullptr) fail(*zip, "sweep.zip", "must be true or false");
    scenario.sweep.zip = flag->get();
  }
}

Scenario ScenarioReader::read(const toml::table& root) {
  rejectUnknown(root, "", topKeys());
  Scenario scenario;
  const std::string rateKey(kModelRate.name);
  const toml::node& rate = required(root, rateKey, rateKey);
  scenario.sampleRate = number(rate, rateKey);
  if (const auto fault = modelRateFault(scenario.sampleRate)) fail(rate, rateKey, *fault);
  const toml::node& steps = required(root, "steps", "steps");
  const auto* count = steps.as_integer();
  if (count == nullptr || count->get() < 0 || count->get() > kMaxSteps)
    fail(steps, "steps", "must be an integer from 0 to 2^53 (9007199254740992)");
  scenario.steps = steps_ = count->get();

  const std::string_view plannerName = blockName(BlockRole::planner);
  const toml::table* plannerTable = subtable(root, "", plannerName);
  scenario.planner = PlannerScenario{};
  for (const ModelInput& input : kInputs)
    *inputSignal(scenario, input.id) = Signal(inputDefault(input, scenario.sampleRate));
  executor(subtable(root, "", blockName(BlockRole::executor)), scenario);
  if (scenario.executor.plan) {
    if (plannerTable != nullptr)
      fail(*plannerTable, plannerName, "a model with [executor.plan] has no planner block");
    scenario.planner.reset();
  }
  if (scenario.planner) planner(plannerTable, scenario);
  limits(subtable(root, "", "limits"), scenario);
  sweep(subtable(root, "", "sweep"), scenario);
  scenario.warnings = std::move(warnings_);
  return scenario;
}

}  // namespace

namespace {

// "SOURCE:LINE:COLUMN: KEY: what", or "SOURCE: KEY: what" by key alone.
[[noreturn]] void failAt(std::string_view toml, std::string_view sourceName, FaultPlace place,
                         TextPosition at, const std::string& what) {
  at = placeOnLine(toml, at);
  std::ostringstream message;
  message << shownName(sourceName) << ':';
  if (place == FaultPlace::lineAndColumn) message << at.line << ':' << at.column << ':';
  message << ' ' << shown(keyAtLine(toml, at.line)) << ": " << what;
  throw ScenarioError(message.str());
}

// The parser's "Error while parsing decimal integer: '...' is not
// representable in 64 bits" as "'...' is not representable in 64 bits (in a
// TOML decimal integer)": the key in front says where it is.
std::string parserFault(std::string_view description) {
  constexpr std::string_view kLead = "Error while parsing ";
  if (!description.starts_with(kLead)) return std::string(description);
  description.remove_prefix(kLead.size());
  const size_t colon = description.find(": ");
  if (colon == std::string_view::npos) return std::string(description);
  return std::string(description.substr(colon + 2)) + " (in a TOML " +
         std::string(description.substr(0, colon)) + ")";
}

}  // namespace

toml::table parseScenarioTable(std::string_view toml, std::string_view sourceName,
                               FaultPlace place) {
  if (const auto fault = scenarioTextFault(toml)) {
    if (fault->at) failAt(toml, sourceName, place, *fault->at, fault->what);
    throw ScenarioError(shownName(sourceName) + ": " + fault->what);
  }
  try {
    return toml::parse(toml, sourceName);
  } catch (const toml::parse_error& error) {
    const toml::source_position begin = error.source().begin;
    failAt(toml, sourceName, place,
           {std::max<size_t>(begin.line, 1), std::max<size_t>(begin.column, 1)},
           parserFault(error.description()));
  }
}

Scenario readScenarioTable(const toml::table& root, std::string_view sourceName, FaultPlace place) {
  return ScenarioReader(sourceName, place).read(root);
}

Scenario parseScenario(std::string_view toml, std::string_view sourceName, FaultPlace place) {
  Scenario scenario =
      readScenarioTable(parseScenarioTable(toml, sourceName, place), sourceName, place);
  scenario.text = toml;
  return scenario;
}

std::vector<std::string> scenarioKeys() {
  std::vector<std::string> keys;
  for (std::string_view key : topKeys()) keys.emplace_back(key);
  for (const BlockRole block : {BlockRole::planner, BlockRole::executor})
    for (std::string_view key : blockKeys(block))
      keys.push_back(std::string(blockName(block)) + "." + std::string(key));
  for (std::string_view key : planKeys())
    keys.push_back(std::string(blockName(BlockRole::executor)) + ".plan." + std::string(key));
  for (std::string_view key : kSweepKeys) keys.push_back("sweep." + std::string(key));
  return keys;
}

std::string readScenarioText(std::istream& in, std::string_view sourceName) {
  std::string text;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxScenarioBytes)
      throw ScenarioError(shownName(sourceName) + ": larger than a scenario can be (more than " +
                          std::to_string(kMaxScenarioBytes) + " bytes)");
  }
  if (in.bad()) throw ScenarioError("cannot read scenario " + shownName(sourceName));
  return text;
}

std::string readScenarioText(int fd, std::string_view sourceName) {
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    waitForInput(fd);
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0)
      throw ScenarioError("cannot read scenario " + shownName(sourceName) + ": " +
                          std::strerror(errno));
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxScenarioBytes)
      throw ScenarioError(shownName(sourceName) + ": larger than a scenario can be (more than " +
                          std::to_string(kMaxScenarioBytes) + " bytes)");
  }
}

// Opened without waiting (a FIFO's open would wait for a writer where no
// interrupt can end it); the reads wait instead.
std::string readScenarioFileText(const std::filesystem::path& file) {
  if (file.empty()) throw ScenarioError("cannot read scenario: the file name is empty");
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    throw ScenarioError("cannot read scenario " + shownName(file.string()) + ": " +
                        std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    throw ScenarioError("cannot read scenario " + shownName(file.string()) +
                        ": it is a directory, not a scenario file");
  return readScenarioText(fd, file.string());
}

Scenario parseScenarioFile(const std::filesystem::path& file) {
  return parseScenario(readScenarioFileText(file), file.string());
}

}  // namespace swingref::sim
