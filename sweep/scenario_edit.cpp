#include "sweep/scenario_edit.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "output/number_format.h"
#include "output/run_summary.h"
#include "sim/model_interface.h"
#include "sim/scenario_table.h"
#include "sim/scenario_text.h"
#include "sim/sim_error.h"

namespace swingref::sweep {
namespace {

// One step of a key's path: a table key, or an array index.
struct PathPart {
  std::string name;  // empty for an index
  size_t index = 0;
};

bool parsePath(std::string_view key, std::vector<PathPart>& parts) {
  size_t i = 0;
  while (i < key.size()) {
    if (key[i] == '[') {
      const size_t close = key.find(']', i);
      if (close == std::string_view::npos || parts.empty()) return false;
      size_t index = 0;
      const auto [end, error] = std::from_chars(key.data() + i + 1, key.data() + close, index);
      if (error != std::errc() || end != key.data() + close) return false;
      parts.push_back({"", index});
      i = close + 1;
      if (i < key.size() && key[i] == '.') ++i;
      continue;
    }
    const size_t end = key.find_first_of(".[", i);
    const std::string_view name = key.substr(i, end == std::string_view::npos ? end : end - i);
    if (name.empty()) return false;
    parts.push_back({std::string(name)});
    i = end == std::string_view::npos ? key.size() : end + (key[end] == '.' ? 1 : 0);
    // Each part would become a table inside the last, and a million nested
    // tables overflow the stack when they are freed; no scenario key is deeper
    // than the text's own bound.
    if (parts.size() > sim::kMaxKeyParts) return false;
  }
  return !parts.empty();
}

template <class Place>
void store(Place&& place, const GridValue& value) {
  if (value.integer)
    place(toml::value<int64_t>(static_cast<int64_t>(value.number)));
  else
    place(toml::value<double>(value.number));
}

// Edits between two names, for the "did you mean" of a misspelt key.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool isTableKey(const std::vector<std::string>& keys, const std::string& key) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const std::string& k) { return k.starts_with(key + "."); });
}

std::string unknownKey(const std::vector<std::string>& keys, const std::string& key) {
  std::string nearest;
  size_t best = 4;  // more edits than this are another name, not a slip
  for (const std::string& k : keys) {
    if (isTableKey(keys, k) || k.starts_with("sweep")) continue;
    const size_t d = editDistance(key, k);
    if (d < best) best = d, nearest = k;
  }
  return key + ": unknown key" + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
}

// The key's own problem, before any value is tried.
std::string pathProblem(const std::vector<PathPart>& parts, const std::string& key) {
  std::string named;
  size_t indices = 0;
  for (const PathPart& part : parts) {
    if (part.name.empty()) {
      ++indices;
      continue;
    }
    if (indices > 0) return key + ": not a scenario key";
    named += (named.empty() ? "" : ".") + part.name;
  }
  if (parts.front().name == "limits") {
    if (parts.size() != 2 || indices > 0) return key + ": a limit is limits.OUTPUT";
    const output::ParsedLimit parsed = output::parseLimit(parts[1].name + "=1");
    return parsed.error.empty() ? std::string() : key + ": " + parsed.error;
  }
  const std::vector<std::string> keys = sim::scenarioKeys();
  if (std::find(keys.begin(), keys.end(), named) == keys.end()) return unknownKey(keys, named);
  if (named.starts_with("sweep")) return named + ": the study's own table is not a scenario input";
  if (isTableKey(keys, named)) return named + ": a table; vary one of its keys";
  if (named.ends_with(".sfunction"))
    return named + ": names a module, and a sweep varies numbers only";
  return {};
}

// A step: the run's length, or the first of a signal point's [step, value].
bool isStepKey(const std::vector<PathPart>& parts) {
  const size_t n = parts.size();
  if (n == 1) return parts[0].name == "steps";
  return n >= 3 && parts[n - 1].name.empty() && parts[n - 2].name.empty() &&
         !parts[n - 3].name.empty() && parts[n - 1].index == 0;
}

std::string valueText(const GridValue& value) {
  char text[output::kNumberChars];
  char* end = value.integer ? output::formatInteger(text, static_cast<int64_t>(value.number))
                            : output::formatReal(text, value.number);
  return {text, end};
}

std::string notAKey() {
  return ": not a scenario key (e.g. " + sim::scenarioKeyOf(sim::InputId::swingAngle) + ", " +
         sim::scenarioKeyOf(sim::InputId::runCmd) + "[1][0])";
}

}  // namespace

std::string keyProblem(const std::string& key) {
  std::vector<PathPart> parts;
  if (!parsePath(key, parts)) return key + notAKey();
  return pathProblem(parts, key);
}

std::string variationProblem(const toml::table& base, const Variation& variation,
                             const std::string& source) {
  std::vector<PathPart> parts;
  if (!parsePath(variation.key, parts)) return variation.key + notAKey();
  if (std::string problem = pathProblem(parts, variation.key); !problem.empty()) return problem;
  if (isStepKey(parts) && !variation.integers())
    return variation.key + ": a step is a whole number";
  const bool pointStep = isStepKey(parts) && parts.size() > 1;
  const int64_t count = variation.size();
  for (int64_t i = 0; i < count; ++i) {
    if (count > kValuesChecked && i == 1) i = count - 1;
    const GridValue value = variation.at(i);
    toml::table table = base;
    if (std::string problem = setScenarioKey(table, variation.key, value); !problem.empty())
      return variation.key + ": " + problem;
    if (pointStep) return {};
    try {
      sim::readScenarioTable(table, source, sim::FaultPlace::keyOnly);
    } catch (const sim::ScenarioError& error) {
      std::string what = error.what();
      if (what.starts_with(source + ": ")) what.erase(0, source.size() + 2);
      return "value " + valueText(value) + ": " + what;
    }
  }
  return {};
}

std::string setScenarioKey(toml::table& root, const std::string& key, const GridValue& value) {
  std::vector<PathPart> parts;
  if (!parsePath(key, parts)) return notAKey().substr(2);
  toml::node* at = &root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const PathPart& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (!part.name.empty()) {
      toml::table* table = at->as_table();
      if (table == nullptr) return "the scenario has no table where " + part.name + " is";
      if (last) {
        store([&](auto&& v) { table->insert_or_assign(part.name, std::move(v)); }, value);
        return {};
      }
      toml::node* next = table->get(part.name);
      if (next == nullptr) next = &table->insert_or_assign(part.name, toml::table{}).first->second;
      at = next;
    } else {
      toml::array* array = at->as_array();
      if (array == nullptr)
        return "the scenario has no array where [" + std::to_string(part.index) + "] is";
      if (part.index >= array->size())
        return "the scenario's array has no element [" + std::to_string(part.index) + "]";
      if (last) {
        store(
            [&](auto&& v) {
              array->replace(array->cbegin() + static_cast<ptrdiff_t>(part.index), std::move(v));
            },
            value);
        return {};
      }
      at = array->get(part.index);
    }
  }
  return {};
}

}  // namespace swingref::sweep
