#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "output/number_format.h"
#include "output/trace_file.h"
#include "sim/model_interface.h"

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

int columnOf(const output::TraceTable& table, const std::string& name) {
  for (size_t c = 0; c < table.names.size(); ++c)
    if (table.names[c] == name) return static_cast<int>(c);
  return -1;
}

// "1 common step", "2 common steps".
std::string counted(size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The rows of A and B compared with each other: those of the same step when
// both traces have a step column (the reader has them whole and rising), else
// those of the same position.
class Pairing {
 public:
  Pairing(const output::TraceTable& a, const output::TraceTable& b)
      : a_(a),
        stepA_(columnOf(a, std::string(sim::kStepColumn))),
        stepB_(columnOf(b, std::string(sim::kStepColumn))) {
    byStep_ = stepA_ >= 0 && stepB_ >= 0;
    if (!byStep_) {
      common_ = std::min(a.rows(), b.rows());
      return;
    }
    const std::vector<double>& x = a.columns[static_cast<size_t>(stepA_)];
    const std::vector<double>& y = b.columns[static_cast<size_t>(stepB_)];
    for (size_t i = 0, j = 0; i < x.size() && j < y.size();) {
      if (x[i] == y[j]) {
        rowsA_.push_back(i++);
        rowsB_.push_back(j++);
      } else {
        x[i] < y[j] ? ++i : ++j;
      }
    }
    common_ = rowsA_.size();
  }

  bool byStep() const noexcept { return byStep_; }
  size_t common() const noexcept { return common_; }
  size_t rowA(size_t pair) const noexcept { return byStep_ ? rowsA_[pair] : pair; }
  size_t rowB(size_t pair) const noexcept { return byStep_ ? rowsB_[pair] : pair; }
  const char* unit() const noexcept { return byStep_ ? "step" : "row"; }

  // How messages name pair p: by its step when A has one.
  std::string name(size_t pair) const {
    if (stepA_ < 0) return "row " + std::to_string(pair + 1);
    return "step " + output::formatReal(a_.columns[static_cast<size_t>(stepA_)][rowA(pair)]);
  }

 private:
  const output::TraceTable& a_;
  int stepA_, stepB_;
  bool byStep_ = false;
  size_t common_ = 0;
  std::vector<size_t> rowsA_, rowsB_;
};

// What differs among the common columns over the paired rows: the earliest
// difference (within its row, the leftmost column of A) and a count per column.
struct Differences {
  size_t columns = 0;  // the common columns
  std::string first;
  std::string counts;
};

Differences commonDifferences(const DiffOptions& options, const output::TraceTable& a,
                              const output::TraceTable& b, const Pairing& pairs) {
  const Tolerance tolerance{options.rtol, options.atol};
  Differences out;
  size_t firstPair = pairs.common();
  for (size_t ca = 0; ca < a.names.size(); ++ca) {
    const int cb = columnOf(b, a.names[ca]);
    if (cb < 0) continue;
    ++out.columns;
    const std::vector<double>& x = a.columns[ca];
    const std::vector<double>& y = b.columns[static_cast<size_t>(cb)];
    size_t differing = 0;
    for (size_t p = 0; p < pairs.common(); ++p) {
      const double u = x[pairs.rowA(p)], v = y[pairs.rowB(p)];
      if (same(u, v, tolerance)) continue;
      if (p < firstPair) {
        firstPair = p;
        out.first = "first difference: " + pairs.name(p) + ", column " + a.names[ca] + ": " +
                    output::formatReal(u) + " in " + options.a + ", " + output::formatReal(v) +
                    " in " + options.b + "\n";
      }
      ++differing;
    }
    if (differing > 0)
      out.counts += "  " + a.names[ca] + ": " + std::to_string(differing) + " rows\n";
  }
  return out;
}

// Prints whether the common columns agree over the common steps, then what
// differs; true when nothing does.
bool compare(const DiffOptions& options, const output::TraceTable& a, const output::TraceTable& b) {
  const Tolerance tolerance{options.rtol, options.atol};
  const Pairing pairs(a, b);
  const Differences differences = commonDifferences(options, a, b, pairs);
  std::vector<std::string> onlyA, onlyB;
  for (const std::string& name : a.names)
    if (columnOf(b, name) < 0) onlyA.push_back(name);
  for (const std::string& name : b.names)
    if (columnOf(a, name) < 0) onlyB.push_back(name);
  const bool agree = differences.counts.empty();
  const bool sameShape =
      onlyA.empty() && onlyB.empty() && pairs.common() == a.rows() && pairs.common() == b.rows();
  const char* how = tolerance.exact() ? ", bit for bit" : " within the tolerance";
  if (agree && sameShape) {
    std::printf("same: %s, %s%s\n", counted(pairs.common(), "row").c_str(),
                counted(a.names.size(), "column").c_str(), how);
    return true;
  }
  if (differences.columns == 0) {
    std::printf("no common columns\n");
  } else if (pairs.common() == 0) {
    std::printf("no common %ss\n", pairs.unit());
  } else {
    std::printf("%s over %s: %s\n", counted(differences.columns, "common column").c_str(),
                counted(pairs.common(), std::string("common ") + pairs.unit()).c_str(),
                agree ? (std::string("the same") + how).c_str() : "different");
    if (!agree)
      std::printf("%sdiffering rows per column:\n%s", differences.first.c_str(),
                  differences.counts.c_str());
  }
  if (!onlyA.empty())
    std::printf("columns only in %s: %s\n", options.a.c_str(), joined(onlyA).c_str());
  if (!onlyB.empty())
    std::printf("columns only in %s: %s\n", options.b.c_str(), joined(onlyB).c_str());
  if (pairs.common() != a.rows() || pairs.common() != b.rows()) {
    std::printf("%ss: %zu in %s, %zu in %s", pairs.unit(), a.rows(), options.a.c_str(), b.rows(),
                options.b.c_str());
    if (pairs.byStep()) std::printf(", %zu in both", pairs.common());
    std::printf("\n");
  }
  return false;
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
  diff->footer(R"(Columns are matched by name, rows by their step when both traces have a
step column (so a trace written with --every compares with the full one over
the steps they share), else by position. diff first says whether the common
columns agree over the common steps, then what differs: the earliest
difference (step and column) and the differing rows of each column, the
columns and the number of steps only one trace has. Without a tolerance
values must be the same bit for bit (-0 differs from 0; any NaN equals any
NaN); with --rtol or --atol (finite, 0 or more), |a - b| <= atol + rtol |b|.

Both files are read as swingref.read_trace reads them: CSV with LF or CRLF
line ends and blanks around fields, a `#` comment block above the header (the
provenance) skipped; MAT-files of real numeric vectors of any class, the
provenance variables skipped. Refused as no trace: an empty file, a line
longer than any trace row can be, a column name given twice, a field that is
no number, a step column that is not whole numbers each above the last, a
MAT-file that can be read only in part.

Examples:
  swingref diff old.csv new.csv
  swingref diff run.csv run.mat --rtol 1e-12
  swingref diff full.csv every10.csv

Exit status: 0 the same (every column, every step); 1 different; 2 bad usage,
a file that is not a trace, or a standard output that cannot be written (status
1 is kept for "different").)");
  return diff;
}

int runDiffCommand(const DiffOptions& options) {
  const output::TraceTable a = output::readTraceFile(options.a);
  const output::TraceTable b = output::readTraceFile(options.b);
  const bool same = compare(options, a, b);
  // 1 means the traces differ, so an output that cannot be written is 2.
  if (finishStandardOutput() != kExitOk) return kExitUsage;
  return same ? kExitOk : kExitFailed;
}

}  // namespace swingref::cli
