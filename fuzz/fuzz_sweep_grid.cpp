// The sweep grid on arbitrary text: lines of --vary KEY=... (a line "--zip"
// zips them, "--force" lifts the run bound), then, after a line "%%", the base
// scenario, whose [sweep] table is read as well. The study the command line
// prepares of them is refused for two --vary of one key and otherwise holds
// the modelled variations. Bad text throws GridError;
// a grid that parses has as many runs as its values combine to, each run's
// values are those of its place in the grid, every range stays within START
// and STOP, and each run's edits either apply and give a scenario or
// ScenarioError, or are refused with a reason.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "sim/scenario_table.h"
#include "sim/sim_error.h"
#include "sweep/grid.h"
#include "sweep/scenario_edit.h"
#include "sweep/study.h"

using namespace swingref;

namespace {

constexpr std::string_view kBase = R"(sampleRate = 100
steps = 20
[planner]
swingAngle = 30
speedLimit = 1
rampAccel = 2
[executor]
runCmd = [[0, 1], [10, 0]]
)";

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t from = 0; from <= text.size();) {
    const size_t at = std::min(text.find('\n', from), text.size());
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  return out;
}

std::string keyOf(std::string_view text) { return std::string(text.substr(0, text.find('='))); }

// The command line's rule: a --vary replaces the [sweep] entry of its key;
// two --vary of one key are refused (nullopt).
std::optional<std::vector<std::string>> variationTexts(
    const std::vector<std::string>& table, const std::vector<std::string>& commandLine) {
  std::vector<std::string> texts = table;
  std::set<std::string> given;
  for (const std::string& text : commandLine) {
    if (!given.insert(keyOf(text)).second) return std::nullopt;
    std::erase_if(texts, [&](const std::string& t) { return keyOf(t) == keyOf(text); });
    texts.push_back(text);
  }
  return texts;
}

// The study the command line makes of the same input, which the grid's checks
// above model: refused for a key given twice, else of the modelled variations
// in their order when it can be run at all.
void checkStudy(std::string_view baseText, const std::vector<std::string>& commandLine, bool zip,
                bool force, const std::optional<std::vector<std::string>>& texts) {
  sweep::StudyRequest request;
  request.baseText = std::string(baseText);
  request.baseSource = "fuzz.toml";
  request.vary = commandLine;
  request.zip = zip;
  request.force = force;
  request.loadModules = false;
  try {
    const sweep::Study study = sweep::prepareStudy(request);
    SWINGREF_FUZZ_CHECK(texts && study.texts == *texts);
    SWINGREF_FUZZ_CHECK(study.grid.variations().size() == texts->size());
  } catch (const sweep::GridError& error) {
    // The message names the key given twice (what() ends at a NUL of the text).
    const bool nul = std::any_of(commandLine.begin(), commandLine.end(), [](const std::string& t) {
      return t.find('\0') != std::string::npos;
    });
    SWINGREF_FUZZ_CHECK(
        texts || nul ||
        std::string_view(error.what()).find(" is already varied by another --vary") !=
            std::string_view::npos);
  }
}

double parsedNumber(std::string_view text) {
  return std::strtod(std::string(text).c_str(), nullptr);
}

// A range's values go from START towards STOP and the last of them is STOP or
// short of it by less than a STEP.
void checkRange(const sweep::Variation& v, std::string_view text) {
  const std::string_view values = text.substr(text.find('=') + 1);
  const size_t colon1 = values.find(':'), colon2 = values.find(':', colon1 + 1);
  const double start = parsedNumber(values.substr(0, colon1));
  const double stop = parsedNumber(values.substr(colon1 + 1, colon2 - colon1 - 1));
  const double step = parsedNumber(values.substr(colon2 + 1));
  const double direction = step > 0.0 ? 1.0 : -1.0;
  // A millionth of a step absorbs the binary rounding of ranges written with
  // exponents; the values themselves are a few units in the last place off.
  const double slack =
      1e-6 * std::fabs(step) + 0x1p-50 * std::max(std::fabs(start), std::fabs(stop));
  const double last = v.at(v.size() - 1).number;
  SWINGREF_FUZZ_CHECK(std::fabs(v.at(0).number - start) <= slack);
  SWINGREF_FUZZ_CHECK((last - stop) * direction <= slack);
  SWINGREF_FUZZ_CHECK((stop - last) * direction < std::fabs(step) + slack);
  if (v.size() > 1) SWINGREF_FUZZ_CHECK((v.at(1).number - v.at(0).number) * direction > 0.0);
}

void checkVariation(const sweep::Variation& v, std::string_view text) {
  SWINGREF_FUZZ_CHECK(v.key == keyOf(text) && !v.key.empty());
  SWINGREF_FUZZ_CHECK(v.size() >= 1);
  if (v.list.empty()) {
    checkRange(v, text);
  } else {
    const std::string_view values = text.substr(text.find('=') + 1);
    SWINGREF_FUZZ_CHECK(v.size() == 1 + std::count(values.begin(), values.end(), ','));
  }
  for (int64_t i : {int64_t{0}, v.size() / 2, v.size() - 1}) {
    const sweep::GridValue value = v.at(i);
    // An integer goes into the scenario as a TOML integer.
    if (value.integer)
      SWINGREF_FUZZ_CHECK(std::fabs(value.number) <= 9007199254740992.0 &&
                          value.number == std::floor(value.number));
  }
}

// The runs counted the plain way, saturating past what int64_t holds.
__int128 expectedRuns(const std::vector<sweep::Variation>& variations, bool zip) {
  if (zip) return variations.front().size();
  __int128 runs = 1;
  for (const sweep::Variation& v : variations)
    runs = std::min<__int128>(runs * v.size(), INT64_MAX + __int128{1});
  return runs;
}

void checkRun(const sweep::Grid& grid, bool zip, int64_t run, const toml::table& base) {
  std::vector<sweep::GridValue> values;
  grid.valuesOf(run, values);
  const auto& variations = grid.variations();
  SWINGREF_FUZZ_CHECK(values.size() == variations.size());
  int64_t rest = run;
  for (size_t i = variations.size(); i-- > 0;) {
    const int64_t n = variations[i].size();
    const sweep::GridValue expected = variations[i].at(zip ? run : rest % n);
    rest = zip ? rest : rest / n;
    SWINGREF_FUZZ_CHECK(fuzz::sameBits(values[i].number, expected.number) &&
                        values[i].integer == expected.integer);
  }
  toml::table table = base;
  for (size_t i = 0; i < variations.size(); ++i)
    if (!sweep::setScenarioKey(table, variations[i].key, values[i]).empty()) return;
  try {
    const sim::Scenario scenario = sim::readScenarioTable(table, "fuzz.toml");
    SWINGREF_FUZZ_CHECK(scenario.sampleRate >= 1.0 && scenario.steps >= 0);
  } catch (const sim::ScenarioError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n%%\n");
  const std::string_view head = input.substr(0, split);
  const std::string_view baseText =
      split == std::string_view::npos ? kBase : input.substr(split + 4);

  std::vector<std::string> commandLine;
  bool zip = false, force = false;
  for (std::string_view line : lines(head)) {
    if (line == "--zip")
      zip = true;
    else if (line == "--force")
      force = true;
    else if (!line.empty())
      commandLine.emplace_back(line);
  }
  toml::table base;
  sim::Scenario scenario;
  std::string_view readBase = baseText;
  try {
    base = sim::parseScenarioTable(baseText, "fuzz.toml");
    scenario = sim::readScenarioTable(base, "fuzz.toml");
  } catch (const sim::ScenarioError&) {
    base = sim::parseScenarioTable(kBase, "base.toml");
    readBase = kBase;
  }
  const std::optional<std::vector<std::string>> modelled =
      variationTexts(scenario.sweep.vary, commandLine);
  checkStudy(readBase, commandLine, zip, force, modelled);
  if (!modelled) return 0;
  zip = zip || scenario.sweep.zip;

  try {
    std::vector<sweep::Variation> variations;
    const std::vector<std::string>& texts = *modelled;
    for (const std::string& text : texts) {
      variations.push_back(sweep::parseVariation(text));
      checkVariation(variations.back(), text);
    }
    bool repeated = false;
    for (size_t i = 0; i < variations.size(); ++i)
      for (size_t j = 0; j < i; ++j) repeated = repeated || variations[i].key == variations[j].key;
    const bool unequalZip =
        zip && std::any_of(variations.begin(), variations.end(), [&](const sweep::Variation& v) {
          return v.size() != variations.front().size();
        });
    const __int128 runs = variations.empty() ? 0 : expectedRuns(variations, zip);
    try {
      const sweep::Grid grid(variations, zip);
      SWINGREF_FUZZ_CHECK(!repeated && !unequalZip && grid.runs() == runs);
      try {
        sweep::checkRunCount(grid, force);
        SWINGREF_FUZZ_CHECK(force || grid.runs() <= sweep::kMaxRunsUnforced);
      } catch (const sweep::GridError&) {
        SWINGREF_FUZZ_CHECK(!force && grid.runs() > sweep::kMaxRunsUnforced);
      }
      for (int64_t run : {int64_t{0}, grid.runs() / 3, grid.runs() - 1})
        checkRun(grid, zip, run, base);
    } catch (const sweep::GridError&) {
      SWINGREF_FUZZ_CHECK(variations.empty() || repeated || unequalZip || runs > INT64_MAX);
    }
  } catch (const sweep::GridError&) {
  }
  return 0;
}
