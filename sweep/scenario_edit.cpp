#include "sweep/scenario_edit.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "sim/scenario_text.h"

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

}  // namespace

std::string setScenarioKey(toml::table& root, const std::string& key, const GridValue& value) {
  std::vector<PathPart> parts;
  if (!parsePath(key, parts))
    return "not a scenario key (e.g. planner.swingAngle, executor.runCmd[1][0])";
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
