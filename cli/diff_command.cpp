#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "output/number_format.h"
#include "output/trace_file.h"

namespace swingref::cli {
namespace {

struct Tolerance {
  double rtol = 0.0;
  double atol = 0.0;
  bool exact() const noexcept { return rtol == 0.0 && atol == 0.0; }
};

// Bit for bit by default, but any NaN equals any NaN: a CSV file spells
// every NaN alike. Within a tolerance, |a - b| <= atol + rtol |b|, and
// infinities only equal themselves.
bool same(double a, double b, const Tolerance& tolerance) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  if (tolerance.exact()) return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
  if (std::isinf(a) || std::isinf(b)) return a == b;
  return std::fabs(a - b) <= tolerance.atol + tolerance.rtol * std::fabs(b);
}

int columnOf(const sim::TraceTable& table, const std::string& name) {
  for (size_t c = 0; c < table.names.size(); ++c)
    if (table.names[c] == name) return static_cast<int>(c);
  return -1;
}

// How messages name row r: by its step when the trace has one.
std::string rowName(const sim::TraceTable& table, size_t row) {
  const int step = columnOf(table, "step");
  if (step < 0) return "row " + std::to_string(row + 1);
  return "step " + sim::formatReal(table.columns[static_cast<size_t>(step)][row]);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Prints what differs; true when nothing does.
bool compare(const DiffOptions& options, const sim::TraceTable& a, const sim::TraceTable& b) {
  const Tolerance tolerance{options.rtol, options.atol};
  bool same_ = true;
  std::vector<std::string> onlyA, onlyB;
  for (const std::string& name : a.names)
    if (columnOf(b, name) < 0) onlyA.push_back(name);
  for (const std::string& name : b.names)
    if (columnOf(a, name) < 0) onlyB.push_back(name);
  if (!onlyA.empty())
    std::printf("columns only in %s: %s\n", options.a.c_str(), joined(onlyA).c_str());
  if (!onlyB.empty())
    std::printf("columns only in %s: %s\n", options.b.c_str(), joined(onlyB).c_str());
  same_ = onlyA.empty() && onlyB.empty();
  if (a.rows() != b.rows()) {
    std::printf("rows: %zu in %s, %zu in %s\n", a.rows(), options.a.c_str(), b.rows(),
                options.b.c_str());
    same_ = false;
  }
  const size_t rows = std::min(a.rows(), b.rows());
  // The first difference is the earliest row's, and within it the leftmost column's.
  size_t firstRow = rows;
  std::string firstText, counts;
  for (size_t ca = 0; ca < a.names.size(); ++ca) {
    const int cb = columnOf(b, a.names[ca]);
    if (cb < 0) continue;
    const std::vector<double>& x = a.columns[ca];
    const std::vector<double>& y = b.columns[static_cast<size_t>(cb)];
    size_t differing = 0;
    for (size_t r = 0; r < rows; ++r) {
      if (same(x[r], y[r], tolerance)) continue;
      if (r < firstRow) {
        firstRow = r;
        firstText = "first difference: " + rowName(a, r) + ", column " + a.names[ca] + ": " +
                    sim::formatReal(x[r]) + " in " + options.a + ", " + sim::formatReal(y[r]) +
                    " in " + options.b + "\n";
      }
      ++differing;
    }
    if (differing > 0) counts += "  " + a.names[ca] + ": " + std::to_string(differing) + " rows\n";
  }
  if (!counts.empty()) {
    std::printf("%sdiffering rows per column:\n%s", firstText.c_str(), counts.c_str());
    same_ = false;
  }
  if (same_)
    std::printf("same: %zu rows, %zu columns%s\n", rows, a.names.size(),
                tolerance.exact() ? ", bit for bit" : " within the tolerance");
  return same_;
}

}  // namespace

CLI::App* addDiffCommand(CLI::App& app, DiffOptions& options) {
  CLI::App* diff =
      app.add_subcommand("diff", "Compare two traces, CSV or MAT-file, value by value");
  diff->add_option("A", options.a, "A trace (.csv, or .mat)")->type_name("")->required();
  diff->add_option("B", options.b, "The trace to compare it with")->type_name("")->required();
  diff->add_option("--rtol", options.rtol, "Relative tolerance (default 0: bit for bit)")
      ->type_name("X")
      ->check(finiteNonNegative());
  diff->add_option("--atol", options.atol, "Absolute tolerance (default 0: bit for bit)")
      ->type_name("X")
      ->check(finiteNonNegative());
  diff->footer(R"(Columns are matched by name. Without a tolerance values must be the same
bit for bit (-0 differs from 0; any NaN equals any NaN); with --rtol or --atol,
|a - b| <= atol + rtol |b|. A `#` comment block at the top of a CSV file and
the provenance variables of a MAT-file are not compared.

Examples:
  swingref diff old.csv new.csv
  swingref diff run.csv run.mat --rtol 1e-12

Exit status: 0 the same; 1 different; 2 bad usage, a file that is not a trace, or
standard output that cannot be written (status 1 is kept for "different").)");
  return diff;
}

int runDiffCommand(const DiffOptions& options) {
  const sim::TraceTable a = sim::readTraceFile(options.a);
  const sim::TraceTable b = sim::readTraceFile(options.b);
  const bool same = compare(options, a, b);
  // 1 means the traces differ, so an output that cannot be written is 2.
  if (finishStandardOutput() != kExitOk) return kExitUsage;
  return same ? kExitOk : kExitFailed;
}

}  // namespace swingref::cli
