// Writes the bash completion of swingref from its template, with the names
// of the model's interface in place of @OUTPUT_NAMES@ (every output, for
// --limit) and @TRACE_COLUMNS@ (every column a trace may have, for
// --columns), so that the script never spells a name itself.
//   swingref_completion_script TEMPLATE OUTPUT
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "executor/executor_state.h"
#include "output/output_target.h"
#include "sim/model_interface.h"

namespace {

namespace sim = swingref::sim;

std::string outputNames() {
  std::string names;
  for (const sim::ModelOutput& output : sim::kOutputs)
    names += (names.empty() ? "" : " ") + std::string(output.name);
  return names;
}

std::string traceColumns() {
  std::string names =
      std::string(sim::kStepColumn) + " " + std::string(sim::kTimeColumn) + " " + outputNames();
  for (size_t i = 0; i < sim::kPlanLength; ++i) names += " " + sim::planColumnName(i);
  for (size_t i = 0; i < static_cast<size_t>(swingref::kExecutorIWorkLength); ++i)
    names += " " + sim::workColumnName(sim::kIWorkColumnPrefix, i);
  for (size_t i = 0; i < static_cast<size_t>(swingref::kExecutorRWorkLength); ++i)
    names += " " + sim::workColumnName(sim::kRWorkColumnPrefix, i);
  return names;
}

// Replaces the one occurrence of word, or fails.
bool replace(std::string& text, const std::string& word, const std::string& with) {
  const size_t at = text.find(word);
  if (at == std::string::npos || text.find(word, at + 1) != std::string::npos) return false;
  text.replace(at, word.size(), with);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: swingref_completion_script TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  if (!in || !replace(script, "@OUTPUT_NAMES@", outputNames()) ||
      !replace(script, "@TRACE_COLUMNS@", traceColumns())) {
    std::cerr << argv[1] << ": cannot be read, or lacks one of @OUTPUT_NAMES@, @TRACE_COLUMNS@\n";
    return 1;
  }
  try {
    swingref::output::OutputTarget out(argv[2], swingref::output::OutputTarget::ReadOnly::replace);
    if (!out.write(script)) throw std::runtime_error(out.error());
    out.commit();
  } catch (const std::exception& e) {
    std::cerr << argv[2] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
