// Each name of the model's interface is spelled once: as a string literal
// only in sim/model_interface.h among the C++ sources (the tests, benchmarks
// and fuzz targets aside; executor/executor_state.h names its work-vector
// slots, some of which the outputs share), and nowhere in a Python file
// outside the tests, which take every name from the extension module.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "executor/executor_state.h"
#include "sim/model_interface.h"

namespace swingref {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> interfaceNames() {
  std::vector<std::string> names{std::string(sim::kModelRate.name)};
  for (const sim::ModelInput& input : sim::kInputs) {
    names.emplace_back(input.name);
    names.emplace_back(input.key);
  }
  for (const sim::ModelOutput& output : sim::kOutputs) names.emplace_back(output.name);
  for (const sim::PlanOutput& plan : sim::kPlanOutputs) names.emplace_back(plan.name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool isSlotName(std::string_view name) {
  for (const SlotName& slot : kIWorkSlotNames)
    if (slot.name == name) return true;
  for (const SlotName& slot : kRWorkSlotNames)
    if (slot.name == name) return true;
  return false;
}

bool identifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The names text spells as words: not inside a longer identifier, though a
// column index may follow ("swingBreaks0").
std::vector<std::string> namesIn(std::string_view text, const std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (const std::string& name : names) {
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
      const size_t end = at + name.size();
      const bool before = at > 0 && identifierChar(text[at - 1]);
      const bool after =
          end < text.size() && identifierChar(text[end]) && !(text[end] >= '0' && text[end] <= '9');
      if (!before && !after) {
        found.push_back(name);
        break;
      }
    }
  }
  return found;
}

// The contents of the string literals of C++ source text, comments and
// character literals left out; raw strings included.
std::vector<std::string> cppStringLiterals(std::string_view src) {
  std::vector<std::string> literals;
  size_t i = 0;
  while (i < src.size()) {
    if (src.substr(i, 2) == "//") {
      i = src.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (src.substr(i, 2) == "/*") {
      i = src.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      i += 2;
    } else if (src[i] == 'R' && i + 1 < src.size() && src[i + 1] == '"' &&
               (i == 0 || !identifierChar(src[i - 1]) || src[i - 1] == '8' || src[i - 1] == 'u' ||
                src[i - 1] == 'U' || src[i - 1] == 'L')) {
      const size_t open = src.find('(', i + 2);
      if (open == std::string_view::npos) break;
      const std::string close = ")" + std::string(src.substr(i + 2, open - i - 2)) + "\"";
      const size_t end = src.find(close, open + 1);
      if (end == std::string_view::npos) break;
      literals.emplace_back(src.substr(open + 1, end - open - 1));
      i = end + close.size();
    } else if (src[i] == '"' || (src[i] == '\'' && (i == 0 || !identifierChar(src[i - 1])))) {
      const char quote = src[i];
      std::string text;
      for (++i; i < src.size() && src[i] != quote && src[i] != '\n'; ++i) {
        if (src[i] == '\\' && i + 1 < src.size()) ++i;
        text += src[i];
      }
      if (quote == '"') literals.push_back(text);
      ++i;
    } else {
      ++i;
    }
  }
  return literals;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(NameLiterals, TheLexerFindsNamesInLiteralsOnly) {
  const std::vector<std::string> names = interfaceNames();
  struct Case {
    const char* source;
    std::vector<std::string> found;
  };
  const std::string aVel(sim::kOutputs[1].name);
  for (const Case& c : std::vector<Case>{
           {"f(\"x\"); // \"aVel\"\n", {}},
           {"/* \"aVel\" */ g('\"');", {}},
           {"h(\"say \\\"aVel\\\"\");", {aVel}},
           {"k(R\"x(a )\" aVel)x\");", {aVel}},
           {"int aVel = 1'000; m(\"aVelocity\");", {}},
           {"n(\"swingBreaks3\");", {std::string(sim::kPlanOutputs[0].name)}},
       }) {
    std::vector<std::string> found;
    for (const std::string& literal : cppStringLiterals(c.source))
      for (const std::string& name : namesIn(literal, names)) found.push_back(name);
    EXPECT_EQ(found, c.found) << c.source;
  }
}

TEST(NameLiterals, InterfaceNamesAreSpelledOnlyInTheInterfaceTable) {
  const std::vector<std::string> names = interfaceNames();
  const fs::path root = SWINGREF_SOURCE_DIR;
  std::vector<std::string> problems;
  size_t checked = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    const std::string top = relative.begin()->string();
    if (it->is_directory()) {
      // Build trees, the repository's own folders, and every test folder.
      if (top.starts_with(".") || top.starts_with("build") ||
          fs::exists(it->path() / "CMakeCache.txt") || it->path().filename() == "tests")
        it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    const std::string file = relative.generic_string();
    if (ext == ".py") {
      ++checked;
      for (const std::string& name : namesIn(fileText(it->path()), names))
        problems.push_back(file + " spells " + name);
    } else if (ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".inc") {
      if (top == "bench" || top == "fuzz" || file == "sim/model_interface.h") continue;
      ++checked;
      for (const std::string& literal : cppStringLiterals(fileText(it->path())))
        for (const std::string& name : namesIn(literal, names))
          if (!(file == "executor/executor_state.h" && isSlotName(name)))
            problems.push_back(file + " spells \"" + name + "\" in a string literal");
    }
  }
  EXPECT_GT(checked, 100u);
  std::string text;
  for (const std::string& problem : problems) text += "\n  " + problem;
  EXPECT_TRUE(problems.empty()) << "names of the model's interface outside sim/model_interface.h:"
                                << text;
}

}  // namespace
}  // namespace swingref
