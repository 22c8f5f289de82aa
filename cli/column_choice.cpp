#include "cli/column_choice.h"

#include <algorithm>
#include <utility>

#include "sim/shown_text.h"

namespace swingref::cli {
namespace {

// "iw7" is ("iw", 7); a name without a number is (name, -1).
std::pair<std::string, int> splitIndex(const std::string& name) {
  const size_t digits = name.find_last_not_of("0123456789") + 1;
  if (digits == name.size() || digits == 0) return {name, -1};
  return {name.substr(0, digits), std::stoi(name.substr(digits))};
}

// The names with numbered runs shortened: step,t,...,iw0..iw21,rw0..rw20.
std::string nameList(const std::vector<output::TraceColumn>& columns) {
  std::string text;
  for (size_t i = 0; i < columns.size();) {
    const auto [stem, first] = splitIndex(columns[i].name);
    size_t end = i + 1;
    while (first >= 0 && end < columns.size() &&
           splitIndex(columns[end].name) == std::pair(stem, first + static_cast<int>(end - i)))
      ++end;
    text += (text.empty() ? "" : ",") + columns[i].name;
    if (end - i > 1) text += ".." + columns[end - 1].name;
    i = end;
  }
  return text;
}

const output::TraceColumn& named(const std::vector<output::TraceColumn>& all,
                                 const std::string& name) {
  const auto found = std::find_if(all.begin(), all.end(),
                                  [&](const output::TraceColumn& c) { return c.name == name; });
  if (found == all.end())
    throw UsageError("--columns: no column \"" + sim::shown(name) + "\"; the columns are " +
                     nameList(all));
  return *found;
}

}  // namespace

std::vector<output::TraceColumn> chooseColumns(sim::Model& model, const RunOptions& options) {
  if (options.columns.empty()) return output::traceColumns(model, {options.plan, options.state});
  // Any column of the trace can be named, those of --plan and --state included.
  const std::vector<output::TraceColumn> all = output::traceColumns(model, {true, true});
  std::vector<output::TraceColumn> chosen;
  for (const std::string& name : options.columns) {
    if (name.empty()) throw UsageError("--columns: an empty column name");
    const bool again = std::any_of(chosen.begin(), chosen.end(),
                                   [&](const output::TraceColumn& c) { return c.name == name; });
    if (again) throw UsageError("--columns: column \"" + name + "\" is named twice");
    chosen.push_back(named(all, name));
  }
  return chosen;
}

}  // namespace swingref::cli
