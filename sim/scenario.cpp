#include "sim/scenario.h"

#include <toml++/toml.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>

#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

class ScenarioReader {
 public:
  explicit ScenarioReader(std::string_view source) : source_(source) {}

  Scenario read(const toml::table& root) const;

 private:
  [[noreturn]] void fail(const toml::source_region& where, std::string_view key,
                         std::string_view what) const;
  [[noreturn]] void fail(const toml::node& node, std::string_view key,
                         std::string_view what) const {
    fail(node.source(), key, what);
  }
  void rejectUnknown(const toml::table& table, std::string_view prefix,
                     std::initializer_list<std::string_view> allowed) const;
  const toml::node& required(const toml::table& table, std::string_view name,
                             std::string_view key) const;
  double number(const toml::node& node, const std::string& key) const;
  Signal signal(const toml::node& node, const std::string& key) const;
  SignalPoint signalPoint(const toml::node& node, const std::string& key) const;
  Signal optionalSignal(const toml::table& table, std::string_view prefix, std::string_view name,
                        double fallback) const;
  std::string sfunction(const toml::table& table, std::string_view prefix,
                        std::string_view fallback) const;
  const toml::table* subtable(const toml::table& table, std::string_view prefix,
                              std::string_view name) const;
  template <size_t N>
  std::array<double, N> vector(const toml::table& table, std::string_view prefix,
                               std::string_view name) const;
  PlannerScenario planner(const toml::table* table, double sampleRate) const;
  ExecutorScenario executor(const toml::table* table, double sampleRate) const;

  std::string source_;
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

// The TOML parser as packaged classifies a non-ASCII code point that it meets
// where whitespace may stand with a lookup whose default branch is
// unreachable: undefined behaviour for most code points. It looks for
// whitespace in more places than a reader of the grammar would guess (behind
// a line-ending backslash, and when it scans ahead for a date-time it reads on
// past a '#' into the comment), so no context is safe for such text. A
// scenario needs none: it is ASCII text, with a byte-order mark allowed at
// its start, and anything else is refused before the parser sees it.
struct TextPosition {
  size_t line = 1;
  size_t column = 1;
};

std::optional<TextPosition> firstNonAscii(std::string_view text) {
  TextPosition at;
  for (size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return at;
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  return std::nullopt;
}

void ScenarioReader::fail(const toml::source_region& where, std::string_view key,
                          std::string_view what) const {
  const auto line = where.begin.line > 0 ? where.begin.line : 1;
  const auto column = where.begin.column > 0 ? where.begin.column : 1;
  std::ostringstream message;
  message << source_ << ':' << line << ':' << column << ": " << key << ": " << what;
  throw ScenarioError(message.str());
}

void ScenarioReader::rejectUnknown(const toml::table& table, std::string_view prefix,
                                   std::initializer_list<std::string_view> allowed) const {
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

Signal ScenarioReader::signal(const toml::node& node, const std::string& key) const {
  if (!node.is_array()) {
    if (!node.is_number()) fail(node, key, "must be a number or an array of [step, value] pairs");
    return Signal(number(node, key));
  }
  const toml::array& array = *node.as_array();
  if (array.empty()) fail(node, key, "a signal needs at least the pair for step 0");
  std::vector<SignalPoint> points;
  for (size_t i = 0; i < array.size(); ++i) {
    const std::string pointKey = key + "[" + std::to_string(i) + "]";
    const SignalPoint point = signalPoint(array[i], pointKey);
    if (i == 0 && point.step != 0) fail(array[i], pointKey, "the first pair must be at step 0");
    if (i > 0 && point.step <= points.back().step)
      fail(array[i], pointKey, "steps must increase strictly");
    points.push_back(point);
  }
  return Signal(std::move(points));
}

Signal ScenarioReader::optionalSignal(const toml::table& table, std::string_view prefix,
                                      std::string_view name, double fallback) const {
  const toml::node* node = table.get(name);
  return node != nullptr ? signal(*node, joinKey(prefix, name)) : Signal(fallback);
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

PlannerScenario ScenarioReader::planner(const toml::table* table, double sampleRate) const {
  PlannerScenario planner;
  planner.sampleRate = Signal(sampleRate);
  if (table == nullptr) return planner;
  rejectUnknown(*table, "planner",
                {"sfunction", "swingAngle", "speedLimit", "rampAccel", "sampleRate"});
  planner.sfunction = sfunction(*table, "planner", "KELM");
  planner.swingAngle = optionalSignal(*table, "planner", "swingAngle", 0.0);
  planner.speedLimit = optionalSignal(*table, "planner", "speedLimit", 0.0);
  planner.rampAccel = optionalSignal(*table, "planner", "rampAccel", 0.0);
  planner.sampleRate = optionalSignal(*table, "planner", "sampleRate", sampleRate);
  return planner;
}

ExecutorScenario ScenarioReader::executor(const toml::table* table, double sampleRate) const {
  ExecutorScenario executor;
  executor.sampleRate = Signal(sampleRate);
  if (table == nullptr) return executor;
  rejectUnknown(*table, "executor",
                {"sfunction", "runCmd", "repositionCmd", "targetAngle", "sampleRate", "plan"});
  executor.sfunction = sfunction(*table, "executor", "RUDA");
  executor.runCmd = optionalSignal(*table, "executor", "runCmd", 0.0);
  executor.repositionCmd = optionalSignal(*table, "executor", "repositionCmd", 0.0);
  executor.targetAngle = optionalSignal(*table, "executor", "targetAngle", 0.0);
  executor.sampleRate = optionalSignal(*table, "executor", "sampleRate", sampleRate);
  if (const toml::table* plan = subtable(*table, "executor", "plan")) {
    rejectUnknown(*plan, "executor.plan", {"swingBreaks", "swingAccels", "strokeBreaks"});
    executor.plan = ConstantPlan{vector<6>(*plan, "executor.plan", "swingBreaks"),
                                 vector<6>(*plan, "executor.plan", "swingAccels"),
                                 vector<4>(*plan, "executor.plan", "strokeBreaks")};
  }
  return executor;
}

Scenario ScenarioReader::read(const toml::table& root) const {
  rejectUnknown(root, "", {"sampleRate", "steps", "planner", "executor"});
  Scenario scenario;
  const toml::node& rate = required(root, "sampleRate", "sampleRate");
  scenario.sampleRate = number(rate, "sampleRate");
  // The model's step is 1 / sampleRate: an infinite rate would give every step time 0.
  if (!(scenario.sampleRate > 0.0) || !std::isfinite(scenario.sampleRate))
    fail(rate, "sampleRate", "must be a finite number > 0");
  const toml::node& steps = required(root, "steps", "steps");
  const auto* count = steps.as_integer();
  if (count == nullptr || count->get() < 0) fail(steps, "steps", "must be an integer >= 0");
  scenario.steps = count->get();

  const toml::table* plannerTable = subtable(root, "", "planner");
  scenario.executor = executor(subtable(root, "", "executor"), scenario.sampleRate);
  if (scenario.executor.plan && plannerTable != nullptr) {
    fail(*plannerTable, "planner", "a model with [executor.plan] has no planner block");
  }
  if (!scenario.executor.plan) scenario.planner = planner(plannerTable, scenario.sampleRate);
  return scenario;
}

}  // namespace

Scenario parseScenario(std::string_view toml, std::string_view sourceName) {
  if (const auto at = firstNonAscii(toml)) {
    std::ostringstream message;
    message << sourceName << ':' << at->line << ':' << at->column
            << ": non-ASCII character: a scenario is ASCII text";
    throw ScenarioError(message.str());
  }
  toml::table root;
  try {
    root = toml::parse(toml, sourceName);
  } catch (const toml::parse_error& error) {
    std::ostringstream message;
    message << sourceName << ':' << error.source().begin.line << ':' << error.source().begin.column
            << ": " << error.description();
    throw ScenarioError(message.str());
  }
  return ScenarioReader(sourceName).read(root);
}

Scenario parseScenarioFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw ScenarioError("cannot read scenario " + file.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ScenarioError("cannot read scenario " + file.string());
  return parseScenario(text.str(), file.string());
}

}  // namespace swingref::sim
