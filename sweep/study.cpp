#include "sweep/study.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>

#include "sim/scenario_table.h"
#include "sim/sim_error.h"
#include "sweep/scenario_edit.h"

namespace swingref::sweep {
namespace {

// Enough of a given text to recognise it; a [sweep] entry may be megabytes.
std::string shortText(std::string_view text) {
  constexpr size_t kShown = 80;
  return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

std::string keyOf(std::string_view text) { return std::string(text.substr(0, text.find('='))); }

struct GivenVariation {
  std::string text;
  std::string origin;
};

// The [sweep] table's entries, each named by its place in the base's text.
std::vector<GivenVariation> tableEntries(const toml::table& base, const sim::Scenario& scenario,
                                         const std::string& source) {
  std::vector<GivenVariation> entries;
  const toml::array* vary = base["sweep"]["vary"].as_array();
  for (size_t i = 0; i < scenario.sweep.vary.size(); ++i) {
    const toml::source_position at =
        vary != nullptr ? (*vary)[i].source().begin : toml::source_position{1, 1};
    entries.push_back({scenario.sweep.vary[i],
                       source + ":" + std::to_string(std::max<uint32_t>(at.line, 1)) + ":" +
                           std::to_string(std::max<uint32_t>(at.column, 1)) + ": sweep.vary[" +
                           std::to_string(i) + "] " + shortText(scenario.sweep.vary[i])});
  }
  return entries;
}

// Each variation parsed, two of one key refused.
std::vector<Variation> parsedVariations(const std::vector<GivenVariation>& given,
                                        std::vector<std::string>& origins) {
  std::vector<Variation> variations;
  std::set<std::string> keys;
  for (const GivenVariation& g : given) {
    // The key first: a module name's values are no numbers, and saying so is clearer.
    const std::string key = keyOf(g.text);
    if (const std::string problem = keyProblem(key);
        !problem.empty() && !key.empty() && key.size() < g.text.size())
      throw GridError(g.origin + ": " + problem);
    Variation v = parseVariation(g.text, g.origin);
    if (!keys.insert(v.key).second) throw GridError(g.origin + ": " + v.key + " is varied twice");
    variations.push_back(std::move(v));
    origins.push_back(g.origin);
  }
  return variations;
}

// Each variation against the base, once the grid's size is known to be allowed.
void checkVariations(const Grid& grid, const std::vector<std::string>& origins,
                     const toml::table& base, const std::string& source) {
  for (size_t i = 0; i < grid.variations().size(); ++i)
    if (const std::string problem = variationProblem(base, grid.variations()[i], source);
        !problem.empty())
      throw GridError(origins[i] + ": " + problem);
}

sim::ModulePath modulePathOf(const std::vector<std::string>& dirs) {
  if (dirs.empty()) return sim::defaultModulePath();
  sim::ModulePath path;
  for (const std::string& dir : dirs) {
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error))
      throw GridError("module path " + shortText(dir) + ": not a directory");
    path.push_back(std::filesystem::absolute(dir));
  }
  return path;
}

std::vector<sim::LoadedModule> loadModules(const sim::Scenario& scenario,
                                           const sim::ModulePath& path) {
  std::vector<sim::LoadedModule> modules;
  auto load = [&](const std::string& sfunction) {
    modules.push_back({sfunction, sim::Module::open(sim::findModule(sfunction, path))});
  };
  if (scenario.planner) load(scenario.planner->sfunction);
  load(scenario.executor.sfunction);
  return modules;
}

}  // namespace

Study prepareStudy(const StudyRequest& request) {
  if (request.jobs < 0 || request.jobs > kMaxJobs)
    throw GridError("jobs " + std::to_string(request.jobs) + ": a sweep takes 1 to " +
                    std::to_string(kMaxJobs) + " workers");
  SweepBase base{sim::parseScenarioTable(request.baseText, request.baseSource), request.baseSource};
  sim::Scenario scenario = sim::readScenarioTable(base.table, base.source);
  scenario.text = request.baseText;
  std::vector<GivenVariation> given = tableEntries(base.table, scenario, base.source);
  std::set<std::string> givenKeys;
  for (const std::string& text : request.vary) {
    const std::string origin = request.words.vary + " " + shortText(text);
    const std::string key = keyOf(text);
    if (!givenKeys.insert(key).second)
      throw GridError(origin + ": " + key + " is already varied by another " + request.words.vary);
    std::erase_if(given, [&](const GivenVariation& g) { return keyOf(g.text) == key; });
    given.push_back({text, origin});
  }
  std::vector<std::string> origins, texts;
  for (const GivenVariation& g : given) texts.push_back(g.text);
  Grid grid(parsedVariations(given, origins), request.zip || scenario.sweep.zip, request.words);
  checkRunCount(grid, request.force, request.words);
  checkVariations(grid, origins, base.table, base.source);
  sim::ModulePath path = modulePathOf(request.modulePath);
  std::vector<sim::LoadedModule> modules;
  if (request.loadModules) modules = loadModules(scenario, path);
  return Study{std::move(base),  std::move(scenario), std::move(grid),   std::move(origins),
               std::move(texts), std::move(path),     std::move(modules)};
}

PartRange partRange(int64_t runs, int part, int parts) {
  // runs * k / parts without the product's overflow (and without __int128,
  // which ISO C++ lacks): the quotient and the remainder taken apart.
  auto at = [&](int k) { return runs / parts * k + runs % parts * k / parts; };
  return {at(part - 1), at(part) - at(part - 1)};
}

std::pair<int, int> parsePart(const std::string& text, const std::string& option) {
  const size_t slash = text.find('/');
  int part = 0, parts = 0;
  const char* end = text.data() + text.size();
  const auto k = std::from_chars(text.data(), text.data() + std::min(slash, text.size()), part);
  const auto n =
      slash == std::string::npos ? k : std::from_chars(text.data() + slash + 1, end, parts);
  if (slash == std::string::npos || k.ec != std::errc() || k.ptr != text.data() + slash ||
      n.ec != std::errc() || n.ptr != end || parts < 1 || part < 1 || part > parts)
    throw GridError(option + " " + shortText(text) +
                    ": must be K/N, the K-th of N parts (1 <= K <= N), e.g. 2/8");
  return {part, parts};
}

StudyProvenance provenanceOf(const Study& study, std::string version, std::string commit,
                             std::vector<std::string> limits, int part, int parts) {
  StudyProvenance p;
  p.version = std::move(version);
  p.commit = std::move(commit);
  p.basePath = study.base.source;
  // Line by line, as the CSV block holds it, so that a MAT-file made from CSV
  // parts carries the same text.
  for (size_t start = 0; start < study.scenario.text.size();) {
    size_t end = study.scenario.text.find('\n', start);
    if (end == std::string::npos) end = study.scenario.text.size();
    std::string line = study.scenario.text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    p.baseText += line + '\n';
    start = end + 1;
  }
  p.vary = study.texts;
  p.zip = study.grid.zipped();
  p.limits = std::move(limits);
  p.runs = study.grid.runs();
  const PartRange range = partRange(p.runs, part, parts);
  p.firstRun = range.first;
  p.runCount = range.count;
  p.part = part;
  p.parts = parts;
  return p;
}

void checkSweepTable(const toml::table& base, const sim::Scenario& scenario,
                     const std::string& source) {
  if (scenario.sweep.vary.empty()) return;
  std::vector<std::string> origins;
  const Grid grid(parsedVariations(tableEntries(base, scenario, source), origins),
                  scenario.sweep.zip);
  checkVariations(grid, origins, base, source);
}

}  // namespace swingref::sweep
