#include "fmu/cross_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "fmu/variables.h"
#include "output/number_format.h"
#include "output/replacement_file.h"

namespace swingref::fmu {
namespace {

// The examples, compiled in by the build (fmu/CMakeLists.txt).
constexpr std::string_view kTypicalToml =
#include "fmu/cross_check_typical.inc"
    ;
constexpr std::string_view kRepositionToml =
#include "fmu/cross_check_reposition.inc"
    ;
constexpr std::string_view kDefaultToml =
#include "fmu/cross_check_default.inc"
    ;

constexpr std::array<CrossCheckModel, 3> kModels = {{
    {"typical", "typical", kTypicalToml,
     "The typical run: angle 30, speed limit 1, acceleration 2; the run command from step "
     "0 and the stop at step 3000."},
    {"reposition", "run_and_reposition_at_idle", kRepositionToml,
     "The run and reposition commands raised together while idle: the reposition wins, "
     "both axes move onto the circle, hold, and return when the command is released."},
    {"default", "default", kDefaultToml,
     "The default model of `swingref run`: the typical run, a reposition to 60 degrees, "
     "hold angle changes to 120 and -120, the release and the return to zero."},
}};

// The scenario signal of each FMU input, in model-description order; a
// scenario without a planner gives the FMU's planner its start values.
std::array<const sim::Signal*, kFmuInputCount> fedInputs(const sim::Scenario& scenario) {
  static const sim::Signal kStartValue;
  for (const sim::ModelInput& input : sim::kInputs) {
    const sim::Signal* rate = sim::inputSignal(scenario, input.id);
    if (input.rule != sim::InputRule::blockRate || rate == nullptr) continue;
    for (const sim::SignalPoint& point : rate->points())
      if (point.value != scenario.sampleRate)
        throw std::runtime_error("a block rate differs from the model's; the FMU has one rate");
  }
  std::array<const sim::Signal*, kFmuInputCount> signals{};
  for (size_t i = 0; i < kFmuInputCount; ++i) {
    signals[i] = sim::inputSignal(scenario, kFmuInputs[i]);
    if (signals[i] == nullptr) signals[i] = &kStartValue;
  }
  return signals;
}

std::string number(double x) {
  if (!std::isfinite(x))
    throw std::runtime_error("the input file cannot hold " + output::formatReal(x) +
                             ": a C floating-point literal is finite");
  return output::formatReal(x);
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string row(double time, const std::array<double, kFmuInputCount>& values) {
  std::string out = number(time);
  for (double v : values) out += "," + number(v);
  return out + "\n";
}

void writeText(const std::filesystem::path& file, const std::string& text) {
  output::ReplacementFile out(file.string());
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(out.fd(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  out.commit(file.string());
}

std::string readme(const CrossCheckModel& model, const char* fmiVersion, const char* platform,
                   const sim::Scenario& scenario, const std::string& version) {
  const std::string rate = output::formatReal(scenario.sampleRate);
  return "# " + std::string(model.name) + "\n\n" + std::string(model.summary) + "\n\n" +
         "Exported by swingref " + version + " as an FMI " + fmiVersion +
         " Co-Simulation FMU for " + platform + ", from the scenario examples/" +
         std::string(model.example) +
         ".toml; the reference is `swingref run` of that scenario.\n\n" +
         "The FMU is the swing motion reference model (the planner KELM wired to the executor "
         "RUDA), one model step per sample of 1/" +
         std::string(sim::kModelRate.name) + " s (" + std::string(sim::kModelRate.name) + " " +
         rate + ", its start value; no parameter needs setting). Run it with the step size of " +
         std::string(model.name) +
         "_ref.opt, one sample, from StartTime to StopTime, and at each "
         "communication point set the inputs to the values of the last row of " +
         std::string(model.name) +
         "_in.csv at or before it (the inputs are discrete: hold, "
         "never interpolate), then read the outputs. Each change is written a quarter of a "
         "sample before its sample, so an importer's own time may fall short of the sample "
         "by rounding. The outputs depend directly on the inputs: they are to be read after "
         "the inputs of the point are set. Read so, the outputs equal " +
         std::string(model.name) +
         "_ref.csv bit for bit; RelTol is only what comparison "
         "tools ask for.\n";
}

}  // namespace

std::span<const CrossCheckModel> crossCheckModels() noexcept { return kModels; }

std::string inputFileCsv(const sim::Scenario& scenario) {
  const auto inputs = fedInputs(scenario);
  std::string out = quoted("time");
  for (size_t i = 0; i < kFmuInputCount; ++i)
    out += "," + quoted(quantityOf(static_cast<uint32_t>(kFirstInput + i)).name);
  out += "\n";
  // The change steps in order, every input's values before and after each.
  std::vector<int64_t> changes;
  for (const sim::Signal* signal : inputs)
    for (const sim::SignalPoint& point : signal->points())
      if (point.step > 0 && point.step < scenario.steps) changes.push_back(point.step);
  std::sort(changes.begin(), changes.end());
  changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
  std::array<sim::SignalCursor, kFmuInputCount> cursors;
  for (size_t i = 0; i < kFmuInputCount; ++i) cursors[i] = sim::SignalCursor(*inputs[i]);
  auto valuesAt = [&](int64_t step) {
    std::array<double, kFmuInputCount> values{};
    for (size_t i = 0; i < kFmuInputCount; ++i) values[i] = cursors[i].at(step);
    return values;
  };
  const double rate = scenario.sampleRate;
  out += row(0.0, valuesAt(0));
  for (int64_t step : changes) {
    const double time = (static_cast<double>(step) - 0.25) / rate;
    out += row(time, valuesAt(step - 1));
    out += row(time, valuesAt(step));
  }
  const int64_t last = scenario.steps - 1;
  if (last > 0) out += row(static_cast<double>(last) / rate, valuesAt(last));
  return out;
}

std::string referenceCsv(const sim::Scenario& scenario, const sim::ModelOptions& options) {
  std::unique_ptr<sim::Model> model = sim::Model::build(scenario, options);
  std::string out = quoted("time");
  for (uint32_t slot = kFirstOutput; slot < kPlanFirst; ++slot)
    out += "," + quoted(quantityOf(slot).name);
  out += "\n";
  model->start();
  char text[output::kNumberChars];
  for (int64_t k = 0; k < scenario.steps; ++k) {
    if (!model->step())
      throw std::runtime_error("step " + std::to_string(k) + " failed: " + model->errorMessage());
    out.append(text, output::formatReal(text, model->timeOf(k)));
    for (double value : model->outputs()) {
      out += ',';
      out.append(text, output::formatReal(text, value));
    }
    out += '\n';
  }
  model->terminate();
  return out;
}

std::string referenceOptions(const sim::Scenario& scenario) {
  return "StartTime, 0.0\nStopTime, " +
         output::formatReal(static_cast<double>(scenario.steps - 1) / scenario.sampleRate) +
         "\nStepSize, " + output::formatReal(1.0 / scenario.sampleRate) + "\nRelTol, 1e-06\n";
}

std::vector<std::filesystem::path> writeCrossCheck(const std::filesystem::path& dir,
                                                   const CrossCheckInputs& inputs) {
  // The two FMUs, packed once and copied into every package.
  const std::filesystem::path packed = dir / ".swingref-fmus";
  const std::vector<std::filesystem::path> fmus = writeFmus(packed, inputs.fmus);
  struct Version {
    const char* name;
    std::filesystem::path fmu;
  };
  const Version versions[] = {{"3.0", packed / kFmi3FileName}, {"2.0", packed / kFmi2FileName}};
  std::vector<const char*> platforms = {"linux64"};
  if (inputs.fmus.windowsDir) platforms.push_back("win64");

  std::vector<std::filesystem::path> written;
  for (const CrossCheckModel& model : kModels) {
    const sim::Scenario scenario =
        sim::parseScenario(model.toml, "examples/" + std::string(model.example) + ".toml");
    if (scenario.sampleRate != kDefaultSampleRate)
      throw std::runtime_error(std::string(model.name) + ": a package cannot set " +
                               std::string(sim::kModelRate.name));
    const std::string in = inputFileCsv(scenario);
    const std::string ref = referenceCsv(scenario, inputs.modelOptions);
    const std::string opt = referenceOptions(scenario);
    const std::string name(model.name);
    for (const Version& v : versions) {
      for (const char* platform : platforms) {
        const std::filesystem::path folder =
            dir / "fmus" / v.name / "cs" / platform / "swingref" / inputs.version / name;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(v.fmu, folder / (name + ".fmu"),
                                   std::filesystem::copy_options::overwrite_existing);
        writeText(folder / (name + "_in.csv"), in);
        writeText(folder / (name + "_ref.csv"), ref);
        writeText(folder / (name + "_ref.opt"), opt);
        writeText(folder / "README.md", readme(model, v.name, platform, scenario, inputs.version));
        written.push_back(folder);
      }
    }
  }
  std::filesystem::remove_all(packed);
  return written;
}

}  // namespace swingref::fmu
