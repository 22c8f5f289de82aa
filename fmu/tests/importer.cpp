// The project's own FMU importer, the test of both FMUs. It unpacks an FMU,
// loads its binary for this platform (dlopen, or LoadLibrary on Windows),
// reads the instantiation token from its modelDescription.xml and calls the
// API in the standard's order. It checks:
//   - every case (an example's inputs, NAME.case, and its `swingref run
//     --plan` trace, NAME.csv) bit for bit, row by row: row 0 after
//     initialization, row k after the step that ran model step k; once with
//     steps of one sample and once with steps of ten;
//   - rollback: get, set, serialize and deserialize the FMU state, replay,
//     same bits; a state carried into a second instance; two instances
//     stepped in turn;
//   - the bad-call table: calls in the wrong state, null pointers, unknown
//     value references, wrong array sizes, wrong step sizes, a wrong token, a
//     missing resource folder: each returns an error with a logged message.
//   - every cross-check package that `swingref fmu --cross-check` wrote
//     for this platform, run as an outside importer runs it: the options of
//     its _ref.opt, the inputs of its _in.csv, its outputs bit for bit
//     against its _ref.csv, and the package's limits (10 variables, 1 MB).
//   importer FMU WORK_DIR CASES_DIR
//   importer --cross-check PACKAGES_DIR WORK_DIR
// FMU is the archive (unpacked into WORK_DIR with libzip) or, as the Windows
// build needs it, the folder it was unpacked into.
// It prints one line per check and "N passed, N failed" last; the exit status
// is 0 when all passed. The same source is cross-built for Windows and run
// under wine on the same cases.
#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#ifdef SWINGREF_IMPORTER_UNZIPS
#include <zip.h>
#endif

// Under LeakSanitizer the FMU stays loaded: the libstdc++ linked into it keeps
// an emergency exception pool for the life of the library, which LSan would
// report as leaked once dlclose had unmapped the pointer to it.
#if defined(__SANITIZE_ADDRESS__)
#define SWINGREF_IMPORTER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWINGREF_IMPORTER_SANITIZED 1
#endif
#endif

#include "fmu/fmi2_api.h"
#include "fmu/fmi3_api.h"

namespace fs = std::filesystem;

namespace {

// ---- Reporting ----

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& name, const std::string& why = "") {
  if (ok) {
    ++passed;
    std::printf("ok   %s\n", name.c_str());
  } else {
    ++failed;
    std::printf("FAIL %s%s%s\n", name.c_str(), why.empty() ? "" : ": ", why.c_str());
  }
  std::fflush(stdout);
}

std::string hex(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

bool sameBits(double a, double b) {
  uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// ---- The logger: every message the FMU sends, with its status ----

struct Message {
  int status;
  std::string category;
  std::string text;
};
std::vector<Message> messages;
bool echoMessages = false;

void note(int status, const char* category, const std::string& text) {
  messages.push_back({status, category != nullptr ? category : "", text});
  if (echoMessages) std::printf("     log [%s] %s\n", category != nullptr ? category : "", text.c_str());
}

void logger3(fmi3InstanceEnvironment, fmi3Status status, fmi3String category, fmi3String message) {
  note(status, category, message != nullptr ? message : "");
}

void logger2(fmi2ComponentEnvironment, fmi2String, fmi2Status status, fmi2String category,
             fmi2String message, ...) {
  char text[4096];
  va_list args;
  va_start(args, message);
  std::vsnprintf(text, sizeof text, message, args);
  va_end(args);
  note(status, category, text);
}

// ---- Loading ----

class Library {
 public:
  explicit Library(const fs::path& file) {
#ifdef _WIN32
    handle_ = LoadLibraryExW(file.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle_ == nullptr) error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = dlerror();
#endif
  }
  ~Library() {
#ifdef _WIN32
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
#elif !defined(SWINGREF_IMPORTER_SANITIZED)
    if (handle_ != nullptr) dlclose(handle_);
#endif
  }
  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  template <class F>
  F symbol(const char* name) const {
#ifdef _WIN32
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
    return reinterpret_cast<F>(dlsym(handle_, name));
#endif
  }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

#ifdef SWINGREF_IMPORTER_UNZIPS
// Unpacks an archive into dir with libzip, checking every entry's CRC; false
// with the reason in error. An entry whose name would leave dir is refused.
bool unzip(const fs::path& archiveFile, const fs::path& dir, std::string& error) {
  int code = 0;
  zip_t* archive = zip_open(archiveFile.string().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive == nullptr) {
    zip_error_t why;
    zip_error_init_with_code(&why, code);
    error = zip_error_strerror(&why);
    zip_error_fini(&why);
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<char> data;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count) && error.empty(); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive, i, 0, &stat) != 0) {
      error = zip_strerror(archive);
      break;
    }
    const std::string name = stat.name;
    const fs::path relative = fs::path(name).lexically_normal();
    if (name.empty() || relative.is_absolute() || relative.has_root_name() ||
        *relative.begin() == "..") {
      error = "entry " + name + " lies outside the archive";
      break;
    }
    if (name.back() == '/') {
      fs::create_directories(dir / relative);
      continue;
    }
    zip_file_t* entry = zip_fopen_index(archive, i, 0);
    data.resize(static_cast<size_t>(stat.size));
    const zip_int64_t read = entry == nullptr ? -1 : zip_fread(entry, data.data(), data.size());
    if (entry == nullptr || read != static_cast<zip_int64_t>(data.size()) || zip_fclose(entry) != 0) {
      error = name + ": " + zip_strerror(archive);
      break;
    }
    const fs::path file = dir / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) error = "cannot write " + file.string();
  }
  zip_discard(archive);
  return error.empty();
}
#endif

// The FMU's folder: an unpacked FMU as it is, an archive unpacked into
// work/NAME. The Windows build takes unpacked FMUs only.
bool unpack(const fs::path& fmuFile, const fs::path& work, fs::path& dir, std::string& error) {
  if (fs::is_directory(fmuFile)) {
    dir = fmuFile;
    return true;
  }
  dir = work / fmuFile.stem();
#ifdef SWINGREF_IMPORTER_UNZIPS
  fs::remove_all(dir);
  return unzip(fmuFile, dir, error);
#else
  if (fs::is_directory(dir)) return true;  // unpacked there beforehand, as a user's tool would
  error = "this importer takes an unpacked FMU (a folder, or WORK_DIR/" + fmuFile.stem().string() +
          " unpacked beforehand)";
  return false;
#endif
}

std::string attributeOf(const std::string& xml, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = xml.find(key);
  if (at == std::string::npos) return {};
  const size_t from = at + key.size();
  return xml.substr(from, xml.find('"', from) - from);
}

// ---- Cases ----

constexpr int kInputs = 6;
constexpr int kOutputs = 22;  // aAcc..bPos, then the 16 plan values
const char* const kInputNames[kInputs] = {"swingAngle", "speedLimit",    "rampAccel",
                                          "runCmd",     "repositionCmd", "targetAngle"};
const char* const kOutputNames[kOutputs] = {
    "aAcc",         "aVel",         "aPos",         "bAcc",         "bVel",         "bPos",
    "swingBreaks0", "swingBreaks1", "swingBreaks2", "swingBreaks3", "swingBreaks4", "swingBreaks5",
    "swingAccels0", "swingAccels1", "swingAccels2", "swingAccels3", "swingAccels4", "swingAccels5",
    "strokeBreaks0", "strokeBreaks1", "strokeBreaks2", "strokeBreaks3"};

// An importer's input file: a row is a time and the value of every input
// from then on; a change is two rows at the same time, the later winning.
struct InputRow {
  double time;
  std::array<double, kInputs> values;
};

struct Case {
  std::string name;
  int64_t steps = 0;
  double rate = 0.0;
  bool planner = false;
  std::vector<InputRow> inputs;  // NAME_in.csv
  std::vector<std::array<double, kOutputs>> rows;

  // As importers read an input file: the values of the last row at or before t.
  std::array<double, kInputs> inputsAt(double t) const {
    std::array<double, kInputs> values = inputs.front().values;
    for (const InputRow& row : inputs)
      if (row.time <= t) values = row.values;
    return values;
  }
  // Without a planner the scenario's plan is a constant the FMU cannot be
  // given; its plan columns are not compared.
  std::vector<int> columns;  // the outputs the reference holds, as kOutputNames indices
  int compared() const { return static_cast<int>(columns.size()); }
};

// The fields of a CSV line, quotes around a name taken off.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) {
    if (!field.empty() && field.back() == '\r') field.pop_back();
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
      field = field.substr(1, field.size() - 2);
    out.push_back(field);
  }
  return out;
}

// "time" and the inputs by name, each row's numbers as C reads them.
bool readInputFile(const fs::path& file, std::vector<InputRow>& rows, std::string& error) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) return error = "no input file " + file.string(), false;
  const std::vector<std::string> header = fields(line);
  std::vector<int> column(header.size(), -1);
  if (header.empty() || header[0] != "time")
    return error = file.string() + ": time is not first", false;
  for (size_t j = 1; j < header.size(); ++j) {
    for (int i = 0; i < kInputs; ++i)
      if (header[j] == kInputNames[i]) column[j] = i;
    if (column[j] < 0) return error = file.string() + ": unknown input " + header[j], false;
  }
  while (std::getline(in, line)) {
    const std::vector<std::string> values = fields(line);
    if (values.size() != header.size()) return error = file.string() + ": a short row", false;
    InputRow row{std::strtod(values[0].c_str(), nullptr), {}};
    for (size_t j = 1; j < values.size(); ++j)
      row.values[column[j]] = std::strtod(values[j].c_str(), nullptr);
    rows.push_back(row);
  }
  if (rows.empty()) return error = file.string() + ": no rows", false;
  return true;
}

// A reference trace: its columns by name (a `swingref run` trace, or a
// cross-check reference), the outputs among the first `among` of
// kOutputNames kept; the rows in order.
bool readReference(const fs::path& file, Case& c, int among, std::string& error) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) return error = "no reference " + file.string(), false;
  const std::vector<std::string> header = fields(line);
  std::vector<int> output(header.size(), -1);
  for (size_t j = 0; j < header.size(); ++j)
    for (int i = 0; i < among; ++i)
      if (header[j] == kOutputNames[i]) {
        output[j] = i;
        c.columns.push_back(i);
      }
  if (c.columns.empty()) return error = file.string() + ": no output column", false;
  while (std::getline(in, line)) {
    const std::vector<std::string> values = fields(line);
    if (values.size() != header.size()) return error = file.string() + ": a short row", false;
    std::array<double, kOutputs> row{};
    for (size_t j = 0; j < values.size(); ++j)
      if (output[j] >= 0)
        row[static_cast<size_t>(output[j])] = std::strtod(values[j].c_str(), nullptr);
    c.rows.push_back(row);
  }
  return true;
}

bool readCase(const fs::path& caseFile, Case& c, std::string& error) {
  c.name = caseFile.stem().string();
  std::ifstream in(caseFile);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "steps") {
      words >> c.steps;
    } else if (key == "rate") {
      std::string value;
      words >> value;
      c.rate = std::strtod(value.c_str(), nullptr);
    } else if (key == "planner") {
      int p = 0;
      words >> p;
      c.planner = p != 0;
    }
  }
  if (!readInputFile(caseFile.parent_path() / (c.name + "_in.csv"), c.inputs, error)) return false;
  fs::path csv = caseFile;
  csv.replace_extension(".csv");
  // Without a planner the scenario's plan is a constant the FMU cannot be
  // given; its plan columns are not compared.
  if (!readReference(csv, c, c.planner ? kOutputs : 6, error)) return false;
  if (static_cast<int64_t>(c.rows.size()) != c.steps) {
    error = "the trace has " + std::to_string(c.rows.size()) + " rows for " +
            std::to_string(c.steps) + " steps";
    return false;
  }
  return true;
}

// ---- One face for both FMI versions ----

class Fmu {
 public:
  virtual ~Fmu() = default;
  virtual bool instantiate(const std::string& name) = 0;
  virtual bool enterInitialization() = 0;
  virtual bool exitInitialization() = 0;
  virtual bool setInputs(const std::array<double, kInputs>& values) = 0;
  virtual bool setRate(double rate) = 0;
  virtual bool doStep(double t, double h) = 0;
  virtual bool outputs(std::array<double, kOutputs>& values) = 0;
  virtual bool getState(void*& state) = 0;
  virtual bool setState(void* state) = 0;
  virtual bool freeState(void*& state) = 0;
  virtual bool serialize(void* state, std::vector<uint8_t>& bytes) = 0;
  virtual bool deserialize(const std::vector<uint8_t>& bytes, void*& state) = 0;
  virtual bool terminate() = 0;
  virtual void free() = 0;
  virtual void* instance() const = 0;
};

struct Api3 {
#define API(name) decltype(&::name) name = nullptr
  API(fmi3GetVersion);
  API(fmi3InstantiateCoSimulation);
  API(fmi3InstantiateModelExchange);
  API(fmi3FreeInstance);
  API(fmi3EnterInitializationMode);
  API(fmi3ExitInitializationMode);
  API(fmi3EnterEventMode);
  API(fmi3Terminate);
  API(fmi3Reset);
  API(fmi3GetFloat64);
  API(fmi3SetFloat64);
  API(fmi3GetInt32);
  API(fmi3DoStep);
  API(fmi3GetFMUState);
  API(fmi3SetFMUState);
  API(fmi3FreeFMUState);
  API(fmi3SerializedFMUStateSize);
  API(fmi3SerializeFMUState);
  API(fmi3DeserializeFMUState);
  API(fmi3SetDebugLogging);
#undef API
  bool load(const Library& lib) {
#define LOAD(name) name = lib.symbol<decltype(name)>(#name); if (name == nullptr) return false
    LOAD(fmi3GetVersion);
    LOAD(fmi3InstantiateCoSimulation);
    LOAD(fmi3InstantiateModelExchange);
    LOAD(fmi3FreeInstance);
    LOAD(fmi3EnterInitializationMode);
    LOAD(fmi3ExitInitializationMode);
    LOAD(fmi3EnterEventMode);
    LOAD(fmi3Terminate);
    LOAD(fmi3Reset);
    LOAD(fmi3GetFloat64);
    LOAD(fmi3SetFloat64);
    LOAD(fmi3GetInt32);
    LOAD(fmi3DoStep);
    LOAD(fmi3GetFMUState);
    LOAD(fmi3SetFMUState);
    LOAD(fmi3FreeFMUState);
    LOAD(fmi3SerializedFMUStateSize);
    LOAD(fmi3SerializeFMUState);
    LOAD(fmi3DeserializeFMUState);
    LOAD(fmi3SetDebugLogging);
#undef LOAD
    return true;
  }
};

// FMI 3 value references: inputs 1..6, sampleRate 7, outputs 8..13, plan arrays 14..16.
const fmi3ValueReference kInputVrs3[kInputs] = {1, 2, 3, 4, 5, 6};
const fmi3ValueReference kOutputVrs3[9] = {8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr fmi3ValueReference kRateVr = 7;

class Fmu3 : public Fmu {
 public:
  Fmu3(const Api3& api, std::string token, std::string resources)
      : api_(api), token_(std::move(token)), resources_(std::move(resources)) {}
  ~Fmu3() override { free(); }
  bool instantiate(const std::string& name) override {
    instance_ = api_.fmi3InstantiateCoSimulation(name.c_str(), token_.c_str(), resources_.c_str(),
                                                 false, false, false, false, nullptr, 0, nullptr,
                                                 logger3, nullptr);
    return instance_ != nullptr;
  }
  bool enterInitialization() override {
    return api_.fmi3EnterInitializationMode(instance_, false, 0.0, 0.0, false, 0.0) == fmi3OK;
  }
  bool exitInitialization() override { return api_.fmi3ExitInitializationMode(instance_) == fmi3OK; }
  bool setInputs(const std::array<double, kInputs>& v) override {
    return api_.fmi3SetFloat64(instance_, kInputVrs3, kInputs, v.data(), kInputs) == fmi3OK;
  }
  bool setRate(double rate) override {
    return api_.fmi3SetFloat64(instance_, &kRateVr, 1, &rate, 1) == fmi3OK;
  }
  bool doStep(double t, double h) override {
    fmi3Boolean event = true, terminate = true, early = true;
    fmi3Float64 last = -1;
    return api_.fmi3DoStep(instance_, t, h, true, &event, &terminate, &early, &last) == fmi3OK &&
           !event && !terminate && !early && std::fabs(last - (t + h)) < 1e-9;
  }
  bool outputs(std::array<double, kOutputs>& v) override {
    return api_.fmi3GetFloat64(instance_, kOutputVrs3, 9, v.data(), kOutputs) == fmi3OK;
  }
  bool getState(void*& state) override { return api_.fmi3GetFMUState(instance_, &state) == fmi3OK; }
  bool setState(void* state) override { return api_.fmi3SetFMUState(instance_, state) == fmi3OK; }
  bool freeState(void*& state) override { return api_.fmi3FreeFMUState(instance_, &state) == fmi3OK; }
  bool serialize(void* state, std::vector<uint8_t>& bytes) override {
    size_t size = 0;
    if (api_.fmi3SerializedFMUStateSize(instance_, state, &size) != fmi3OK) return false;
    bytes.resize(size);
    return api_.fmi3SerializeFMUState(instance_, state, bytes.data(), size) == fmi3OK;
  }
  bool deserialize(const std::vector<uint8_t>& bytes, void*& state) override {
    return api_.fmi3DeserializeFMUState(instance_, bytes.data(), bytes.size(), &state) == fmi3OK;
  }
  bool terminate() override { return api_.fmi3Terminate(instance_) == fmi3OK; }
  void free() override {
    if (instance_ != nullptr) api_.fmi3FreeInstance(instance_);
    instance_ = nullptr;
  }
  void* instance() const override { return instance_; }

 private:
  const Api3& api_;
  std::string token_, resources_;
  fmi3Instance instance_ = nullptr;
};

struct Api2 {
#define API(name) decltype(&::name) name = nullptr
  API(fmi2GetVersion);
  API(fmi2GetTypesPlatform);
  API(fmi2Instantiate);
  API(fmi2FreeInstance);
  API(fmi2SetupExperiment);
  API(fmi2EnterInitializationMode);
  API(fmi2ExitInitializationMode);
  API(fmi2Terminate);
  API(fmi2Reset);
  API(fmi2GetReal);
  API(fmi2SetReal);
  API(fmi2GetInteger);
  API(fmi2DoStep);
  API(fmi2GetFMUstate);
  API(fmi2SetFMUstate);
  API(fmi2FreeFMUstate);
  API(fmi2SerializedFMUstateSize);
  API(fmi2SerializeFMUstate);
  API(fmi2DeSerializeFMUstate);
  API(fmi2GetRealStatus);
#undef API
  bool load(const Library& lib) {
#define LOAD(name) name = lib.symbol<decltype(name)>(#name); if (name == nullptr) return false
    LOAD(fmi2GetVersion);
    LOAD(fmi2GetTypesPlatform);
    LOAD(fmi2Instantiate);
    LOAD(fmi2FreeInstance);
    LOAD(fmi2SetupExperiment);
    LOAD(fmi2EnterInitializationMode);
    LOAD(fmi2ExitInitializationMode);
    LOAD(fmi2Terminate);
    LOAD(fmi2Reset);
    LOAD(fmi2GetReal);
    LOAD(fmi2SetReal);
    LOAD(fmi2GetInteger);
    LOAD(fmi2DoStep);
    LOAD(fmi2GetFMUstate);
    LOAD(fmi2SetFMUstate);
    LOAD(fmi2FreeFMUstate);
    LOAD(fmi2SerializedFMUstateSize);
    LOAD(fmi2SerializeFMUstate);
    LOAD(fmi2DeSerializeFMUstate);
    LOAD(fmi2GetRealStatus);
#undef LOAD
    return true;
  }
};

// FMI 2 value references are the slots: inputs 1..6, sampleRate 7, outputs 8..29.
const fmi2ValueReference kInputVrs2[kInputs] = {1, 2, 3, 4, 5, 6};
const fmi2ValueReference kOutputVrs2[kOutputs] = {8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                  19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
constexpr fmi2ValueReference kRateVr2 = 7;
const fmi2CallbackFunctions kCallbacks2 = {logger2, nullptr, nullptr, nullptr, nullptr};

class Fmu2 : public Fmu {
 public:
  Fmu2(const Api2& api, std::string guid, std::string resourceUri)
      : api_(api), guid_(std::move(guid)), uri_(std::move(resourceUri)) {}
  ~Fmu2() override { free(); }
  bool instantiate(const std::string& name) override {
    instance_ = api_.fmi2Instantiate(name.c_str(), fmi2CoSimulation, guid_.c_str(), uri_.c_str(),
                                     &kCallbacks2, fmi2False, fmi2False);
    return instance_ != nullptr;
  }
  bool enterInitialization() override {
    return api_.fmi2SetupExperiment(instance_, fmi2False, 0.0, 0.0, fmi2False, 0.0) == fmi2OK &&
           api_.fmi2EnterInitializationMode(instance_) == fmi2OK;
  }
  bool exitInitialization() override { return api_.fmi2ExitInitializationMode(instance_) == fmi2OK; }
  bool setInputs(const std::array<double, kInputs>& v) override {
    return api_.fmi2SetReal(instance_, kInputVrs2, kInputs, v.data()) == fmi2OK;
  }
  bool setRate(double rate) override {
    return api_.fmi2SetReal(instance_, &kRateVr2, 1, &rate) == fmi2OK;
  }
  bool doStep(double t, double h) override {
    return api_.fmi2DoStep(instance_, t, h, fmi2True) == fmi2OK;
  }
  bool outputs(std::array<double, kOutputs>& v) override {
    return api_.fmi2GetReal(instance_, kOutputVrs2, kOutputs, v.data()) == fmi2OK;
  }
  bool getState(void*& state) override { return api_.fmi2GetFMUstate(instance_, &state) == fmi2OK; }
  bool setState(void* state) override { return api_.fmi2SetFMUstate(instance_, state) == fmi2OK; }
  bool freeState(void*& state) override { return api_.fmi2FreeFMUstate(instance_, &state) == fmi2OK; }
  bool serialize(void* state, std::vector<uint8_t>& bytes) override {
    size_t size = 0;
    if (api_.fmi2SerializedFMUstateSize(instance_, state, &size) != fmi2OK) return false;
    bytes.resize(size);
    return api_.fmi2SerializeFMUstate(instance_, state, reinterpret_cast<fmi2Byte*>(bytes.data()),
                                      size) == fmi2OK;
  }
  bool deserialize(const std::vector<uint8_t>& bytes, void*& state) override {
    return api_.fmi2DeSerializeFMUstate(instance_, reinterpret_cast<const fmi2Byte*>(bytes.data()),
                                        bytes.size(), &state) == fmi2OK;
  }
  bool terminate() override { return api_.fmi2Terminate(instance_) == fmi2OK; }
  void free() override {
    if (instance_ != nullptr) api_.fmi2FreeInstance(instance_);
    instance_ = nullptr;
  }
  void* instance() const override { return instance_; }

 private:
  const Api2& api_;
  std::string guid_, uri_;
  fmi2Component instance_ = nullptr;
};

// ---- Running a case ----

// Instantiates, sets the inputs of step 0 and the rate, initializes: row 0 stands.
bool startCase(Fmu& fmu, const Case& c, const std::string& name, std::string& why) {
  if (!fmu.instantiate(name)) return why = "instantiate failed", false;
  if (!fmu.enterInitialization()) return why = "enter initialization failed", false;
  if (!fmu.setRate(c.rate) || !fmu.setInputs(c.inputsAt(0))) return why = "set failed", false;
  if (!fmu.exitInitialization()) return why = "exit initialization failed", false;
  return true;
}

bool compareRow(const Case& c, int64_t k, const std::array<double, kOutputs>& got,
                std::string& why) {
  for (int j : c.columns)
    if (!sameBits(got[j], c.rows[static_cast<size_t>(k)][j])) {
      why = "row " + std::to_string(k) + " " + kOutputNames[j] + ": FMU " + hex(got[j]) +
            ", swingref run " + hex(c.rows[static_cast<size_t>(k)][j]);
      return false;
    }
  return true;
}

double timeOf(const Case& c, int64_t k) { return static_cast<double>(k) / c.rate; }

// As an importer runs an FMU from an input file: at each communication point
// the inputs it gives there set, the outputs read and compared with the row of
// the sample nearest, then a step of `samples` samples. The points are
// j * h, or (addingUp) h added up from 0, which drifts from j * h by rounding.
// With readFirst the outputs are also read before the inputs are set, as
// importers that record right after a step do: the inputs set then must run
// the point's model step again.
bool runCase(Fmu& fmu, const Case& c, int64_t samples, bool addingUp, bool readFirst,
             std::string& why) {
  if (!startCase(fmu, c, "case", why)) return false;
  std::array<double, kOutputs> got{};
  const double h = static_cast<double>(samples) / c.rate;
  double t = 0.0;
  for (int64_t j = 0, k = 0;;) {
    if (readFirst && !fmu.outputs(got)) return why = "get before the inputs failed", false;
    if (!fmu.setInputs(c.inputsAt(t)))
      return why = "set inputs at row " + std::to_string(k) + " failed", false;
    if (!fmu.outputs(got)) return why = "get at row " + std::to_string(k) + " failed", false;
    if (!compareRow(c, k, got, why)) return false;
    if (k + samples >= c.steps) break;
    if (!fmu.doStep(t, h))
      return why = "doStep to row " + std::to_string(k + samples) + " failed", false;
    ++j;
    k += samples;
    t = addingUp ? t + h : static_cast<double>(j) * h;
  }
  if (!fmu.terminate()) return why = "terminate failed", false;
  fmu.free();
  return true;
}

// Steps of no whole number of samples (1.3, 0.4, 0.2, 2.7, 0.1 and 1.3
// samples, the importer's time added up): after each the FMU is at the
// sample nearest the importer's time, and its outputs are that row. Over the
// first rows of a case whose inputs do not change there.
void offSampleSteps(const std::function<std::unique_ptr<Fmu>()>& make, const Case& c, int64_t rows,
                    const std::string& tag) {
  const double pattern[] = {1.3, 0.4, 0.2, 2.7, 0.1, 1.3};
  std::string why;
  auto fmu = make();
  bool ok = startCase(*fmu, c, "off-sample", why);
  std::array<double, kOutputs> got{};
  double t = 0.0;
  int steps = 0;
  for (int64_t k = 0; ok && k < rows; ++steps) {
    const double h = pattern[steps % 6] / c.rate;
    ok = fmu->doStep(t, h) || (why = "doStep of " + hex(h) + " at " + hex(t) + " failed", false);
    t += h;
    k = static_cast<int64_t>(std::nearbyint(t * c.rate));
    ok = ok && fmu->setInputs(c.inputsAt(t)) && fmu->outputs(got) && compareRow(c, k, got, why);
  }
  check(ok, tag + " " + std::to_string(steps) + " steps of 1.3, 0.4, 0.2, 2.7, 0.1 and 1.3 samples: "
                "the rows of the samples nearest the importer's time",
        why);
}

// ---- Rollback and independence ----

// Steps one sample at a time from row `from` to row `to`, comparing with the
// case at each point after its inputs are set.
bool stepRows(Fmu& fmu, const Case& c, int64_t from, int64_t to, std::string& why) {
  std::array<double, kOutputs> got{};
  for (int64_t k = from; k < to; ++k) {
    if (!fmu.doStep(timeOf(c, k), 1.0 / c.rate)) return why = "doStep failed", false;
    if (!fmu.setInputs(c.inputsAt(timeOf(c, k + 1)))) return why = "set inputs failed", false;
    if (!fmu.outputs(got)) return why = "get failed", false;
    if (!compareRow(c, k + 1, got, why)) return false;
  }
  return true;
}

void rollback(const std::function<std::unique_ptr<Fmu>()>& make, const Case& c,
              const std::string& tag) {
  const int64_t mark = c.steps / 3, until = std::min<int64_t>(c.steps - 1, mark + 2000);
  std::string why;
  auto fmu = make();
  bool ok = startCase(*fmu, c, "rollback", why) && stepRows(*fmu, c, 0, mark, why);
  void* state = nullptr;
  ok = ok && (fmu->getState(state) || (why = "getFMUState failed", false));
  ok = ok && stepRows(*fmu, c, mark, until, why);
  ok = ok && (fmu->setState(state) || (why = "setFMUState failed", false));
  ok = ok && stepRows(*fmu, c, mark, until, why);
  check(ok, tag + " rollback: get, step on, set, replay rows " + std::to_string(mark + 1) + ".." +
                std::to_string(until) + " identical",
        why);

  // The same state serialized, read back, set, replayed.
  std::vector<uint8_t> bytes;
  void* copy = nullptr;
  ok = fmu->serialize(state, bytes) || (why = "serialize failed", false);
  ok = ok && (fmu->deserialize(bytes, copy) || (why = "deserialize failed", false));
  ok = ok && (fmu->setState(copy) || (why = "set of the deserialized state failed", false));
  ok = ok && stepRows(*fmu, c, mark, until, why);
  check(ok, tag + " rollback through serialization replays identical bits", why);

  // Into a second instance, initialized afresh.
  auto other = make();
  void* carried = nullptr;
  ok = startCase(*other, c, "second", why) &&
       (other->deserialize(bytes, carried) || (why = "deserialize in the second instance failed", false)) &&
       (other->setState(carried) || (why = "set in the second instance failed", false)) &&
       stepRows(*other, c, mark, until, why);
  check(ok, tag + " a serialized state carried into a second instance replays identical bits", why);
  if (carried != nullptr) other->freeState(carried);
  if (copy != nullptr) fmu->freeState(copy);
  ok = fmu->freeState(state) && state == nullptr;
  check(ok, tag + " freeFMUState frees and clears the state");
}

void independence(const std::function<std::unique_ptr<Fmu>()>& make, const Case& a,
                  const Case& b, const std::string& tag) {
  std::string why;
  auto first = make(), second = make();
  bool ok = startCase(*first, a, "first", why) && startCase(*second, b, "second", why);
  const int64_t until = std::min(a.steps, b.steps) - 1;
  for (int64_t k = 0; ok && k < until; ++k)
    ok = stepRows(*first, a, k, k + 1, why) && stepRows(*second, b, k, k + 1, why);
  check(ok, tag + " two instances stepped in turn (" + a.name + ", " + b.name + ") each match", why);
}

// ---- The bad-call table ----

// One call expected to fail: its status must be an error (or discard), and a
// message must reach the logger.
void expectRefused(const std::string& tag, const std::string& what, const std::function<int()>& call,
                   int expected) {
  messages.clear();
  const int status = call();
  const bool logged = !messages.empty();
  std::string why;
  if (status != expected) why = "status " + std::to_string(status) + ", expected " + std::to_string(expected);
  else if (!logged) why = "no message through the logger";
  check(why.empty(), tag + " bad call: " + what,
        why.empty() ? "" : why);
  if (why.empty() && !messages.empty()) std::printf("     -> %s\n", messages.back().text.c_str());
}

void badCalls3(const Api3& api, const std::string& token, const std::string& resources,
               const fs::path& work) {
  const std::string tag = "fmi3";
  auto make = [&](const char* tok, const char* res) {
    return api.fmi3InstantiateCoSimulation("bad", tok, res, false, false, false, false, nullptr, 0,
                                           nullptr, logger3, nullptr);
  };
  messages.clear();
  fmi3Instance none = make("{not-the-token}", resources.c_str());
  check(none == nullptr && !messages.empty(), tag + " bad call: a wrong instantiation token gives no instance and a message");
  messages.clear();
  const std::string missing = (work / "no-such-folder").string() + "/";
  none = make(token.c_str(), missing.c_str());
  check(none == nullptr && !messages.empty(), tag + " bad call: a missing resource folder gives no instance and a message");
  messages.clear();
  const fs::path empty = work / "empty-resources";
  fs::create_directories(empty);
  none = make(token.c_str(), (empty.string() + "/").c_str());
  check(none == nullptr && !messages.empty(), tag + " bad call: a resource folder without the modules gives no instance and a message");
  if (!messages.empty()) std::printf("     -> %s\n", messages.back().text.c_str());
  messages.clear();
  none = api.fmi3InstantiateCoSimulation("bad", token.c_str(), resources.c_str(), false, false, true,
                                         false, nullptr, 0, nullptr, logger3, nullptr);
  check(none == nullptr && !messages.empty(),
        tag + " bad call: eventModeUsed (the FMU has no Event Mode) gives no instance and a message");
  messages.clear();
  none = make(token.c_str(), nullptr);
  check(none == nullptr && !messages.empty(), tag + " bad call: a null resource path gives no instance and a message");
  messages.clear();
  none = api.fmi3InstantiateModelExchange("bad", token.c_str(), resources.c_str(), false, false,
                                          nullptr, logger3);
  check(none == nullptr && !messages.empty(), tag + " bad call: Model Exchange gives no instance and a message");

  fmi3Instance inst = make(token.c_str(), resources.c_str());
  if (inst == nullptr) {
    check(false, tag + " bad calls: instantiate");
    return;
  }
  double v[22] = {};
  fmi3Boolean e, t, r;
  fmi3Float64 last;
  const fmi3ValueReference out[] = {8}, plan[] = {14}, unknown[] = {999}, rate[] = {7},
                           aAcc[] = {8}, run[] = {4}, timeVr[] = {0};
  // Instantiated.
  expectRefused(tag, "doStep before initialization",
                [&] { return api.fmi3DoStep(inst, 0, 0.01, true, &e, &t, &r, &last); }, fmi3Error);
  expectRefused(tag, "getFloat64 before initialization",
                [&] { return api.fmi3GetFloat64(inst, out, 1, v, 1); }, fmi3Error);
  expectRefused(tag, "exitInitializationMode before enterInitializationMode",
                [&] { return api.fmi3ExitInitializationMode(inst); }, fmi3Error);
  expectRefused(tag, "terminate before initialization", [&] { return api.fmi3Terminate(inst); },
                fmi3Error);
  expectRefused(tag, "enterEventMode (no Event Mode)", [&] { return api.fmi3EnterEventMode(inst); },
                fmi3Error);
  // Initialization Mode.
  check(api.fmi3EnterInitializationMode(inst, false, 0, 0, false, 0) == fmi3OK,
        tag + " enterInitializationMode");
  expectRefused(tag, "enterInitializationMode twice",
                [&] { return api.fmi3EnterInitializationMode(inst, false, 0, 0, false, 0); },
                fmi3Error);
  double nan = std::nan(""), zero = 0.0, negative = -100.0, inf = INFINITY;
  expectRefused(tag, "sampleRate NaN", [&] { return api.fmi3SetFloat64(inst, rate, 1, &nan, 1); },
                fmi3Error);
  expectRefused(tag, "sampleRate 0", [&] { return api.fmi3SetFloat64(inst, rate, 1, &zero, 1); },
                fmi3Error);
  expectRefused(tag, "sampleRate -100",
                [&] { return api.fmi3SetFloat64(inst, rate, 1, &negative, 1); }, fmi3Error);
  expectRefused(tag, "sampleRate infinite",
                [&] { return api.fmi3SetFloat64(inst, rate, 1, &inf, 1); }, fmi3Error);
  check(api.fmi3ExitInitializationMode(inst) == fmi3OK, tag + " exitInitializationMode");
  // Step Mode.
  expectRefused(tag, "sampleRate set after initialization (fixed)",
                [&] { double x = 50; return api.fmi3SetFloat64(inst, rate, 1, &x, 1); }, fmi3Error);
  expectRefused(tag, "set of an output",
                [&] { double x = 1; return api.fmi3SetFloat64(inst, aAcc, 1, &x, 1); }, fmi3Error);
  expectRefused(tag, "set of time",
                [&] { double x = 1; return api.fmi3SetFloat64(inst, timeVr, 1, &x, 1); }, fmi3Error);
  expectRefused(tag, "unknown value reference 999",
                [&] { return api.fmi3GetFloat64(inst, unknown, 1, v, 1); }, fmi3Error);
  expectRefused(tag, "array swingBreaks with nValues 1",
                [&] { return api.fmi3GetFloat64(inst, plan, 1, v, 1); }, fmi3Error);
  expectRefused(tag, "array swingBreaks with nValues 7",
                [&] { return api.fmi3GetFloat64(inst, plan, 1, v, 7); }, fmi3Error);
  expectRefused(tag, "null values", [&] { return api.fmi3GetFloat64(inst, out, 1, nullptr, 1); },
                fmi3Error);
  expectRefused(tag, "null value references",
                [&] { return api.fmi3SetFloat64(inst, nullptr, 1, v, 1); }, fmi3Error);
  expectRefused(tag, "getInt32 of a Float64 variable",
                [&] { int32_t x; return api.fmi3GetInt32(inst, out, 1, &x, 1); }, fmi3Error);
  expectRefused(tag, "step of 1.5 samples (halfway between two samples)",
                [&] { return api.fmi3DoStep(inst, 0, 0.015, true, &e, &t, &r, &last); }, fmi3Error);
  expectRefused(tag, "step of half a sample",
                [&] { return api.fmi3DoStep(inst, 0, 0.005, true, &e, &t, &r, &last); }, fmi3Error);
  expectRefused(tag, "step of 10^8 samples (more than one step may take)",
                [&] { return api.fmi3DoStep(inst, 0, 1e6, true, &e, &t, &r, &last); }, fmi3Error);
  expectRefused(tag, "step of size 0",
                [&] { return api.fmi3DoStep(inst, 0, 0.0, true, &e, &t, &r, &last); }, fmi3Error);
  expectRefused(tag, "step of negative size",
                [&] { return api.fmi3DoStep(inst, 0, -0.01, true, &e, &t, &r, &last); }, fmi3Error);
  expectRefused(tag, "step of NaN size",
                [&] { return api.fmi3DoStep(inst, 0, nan, true, &e, &t, &r, &last); }, fmi3Error);
  expectRefused(tag, "step from a wrong communication point",
                [&] { return api.fmi3DoStep(inst, 5.0, 0.01, true, &e, &t, &r, &last); }, fmi3Error);
  expectRefused(tag, "step with null out-arguments",
                [&] { return api.fmi3DoStep(inst, 0, 0.01, true, nullptr, nullptr, nullptr, nullptr); },
                fmi3Error);
  expectRefused(tag, "NaN input is taken with a warning",
                [&] { return api.fmi3SetFloat64(inst, run, 1, &nan, 1); }, fmi3Warning);
  check(api.fmi3DoStep(inst, 0, 0.01, true, &e, &t, &r, &last) == fmi3OK,
        tag + " a step with a NaN run command runs (the blocks take it as a signal)");
  expectRefused(tag, "setFMUState of a pointer that is no state",
                [&] { return api.fmi3SetFMUState(inst, v); }, fmi3Error);
  expectRefused(tag, "getFMUState with a null pointer",
                [&] { return api.fmi3GetFMUState(inst, nullptr); }, fmi3Error);
  expectRefused(tag, "deserialize of bytes that are no state", [&] {
    fmi3FMUState s = nullptr;
    const uint8_t junk[16] = {1, 2, 3};
    return api.fmi3DeserializeFMUState(inst, junk, sizeof junk, &s);
  }, fmi3Error);
  expectRefused(tag, "serialize into a buffer of the wrong size", [&] {
    fmi3FMUState s = nullptr;
    api.fmi3GetFMUState(inst, &s);
    uint8_t small[8];
    const int st = api.fmi3SerializeFMUState(inst, s, small, sizeof small);
    api.fmi3FreeFMUState(inst, &s);
    return st;
  }, fmi3Error);
  expectRefused(tag, "setDebugLogging with an unknown category", [&] {
    const fmi3String categories[] = {"noSuchCategory"};
    return api.fmi3SetDebugLogging(inst, true, 1, categories);
  }, fmi3Error);
  check(api.fmi3Terminate(inst) == fmi3OK, tag + " terminate");
  expectRefused(tag, "doStep after terminate",
                [&] { return api.fmi3DoStep(inst, 0.01, 0.01, true, &e, &t, &r, &last); }, fmi3Error);
  expectRefused(tag, "set input after terminate",
                [&] { double x = 1; return api.fmi3SetFloat64(inst, run, 1, &x, 1); }, fmi3Error);
  check(api.fmi3GetFloat64(inst, out, 1, v, 1) == fmi3OK, tag + " outputs can be read after terminate");
  check(api.fmi3Reset(inst) == fmi3OK && api.fmi3EnterInitializationMode(inst, false, 0, 0, false, 0) == fmi3OK &&
            api.fmi3ExitInitializationMode(inst) == fmi3OK,
        tag + " reset makes the instance usable again");
  api.fmi3FreeInstance(inst);
  check(api.fmi3DoStep(nullptr, 0, 0.01, true, &e, &t, &r, &last) == fmi3Error &&
            api.fmi3GetFloat64(nullptr, out, 1, v, 1) == fmi3Error,
        tag + " bad call: a null instance is an error");
  api.fmi3FreeInstance(nullptr);
}

std::string utf8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

// A file URI of dir, percent-encoded as RFC 3986 has it: file:///tmp/x, or
// file:///C:/x on Windows. `form` is what stands before the path ("file://"
// gives three slashes, "file:" one, "file://localhost" the host form).
std::string fileUri(const fs::path& dir, const std::string& form = "file://",
                    bool trailingSlash = false) {
  std::string path = utf8(fs::absolute(dir).generic_u8string());
  if (!path.empty() && path[0] != '/') path = "/" + path;  // C:/... on Windows
  if (trailingSlash && path.back() != '/') path += '/';
  std::string uri = form;
  for (unsigned char ch : path) {
    if (std::isalnum(ch) || std::strchr("/-_.~:", ch) != nullptr) {
      uri += static_cast<char>(ch);
    } else {
      char enc[4];
      std::snprintf(enc, sizeof enc, "%%%02X", ch);
      uri += enc;
    }
  }
  return uri;
}

// The resource locations importers pass: with and without a trailing
// separator, with either separator, FMI 2's URI forms file:///, file:/ and
// file://localhost/.
std::vector<std::string> resourceLocations(const fs::path& resources, bool fmi3) {
  const fs::path absolute = fs::absolute(resources);
  std::vector<std::string> out;
  if (fmi3) {
    for (const std::string& path :
         {utf8(fs::path(absolute).make_preferred().u8string()), utf8(absolute.generic_u8string())}) {
      out.push_back(path);
      out.push_back(path + (path.find('\\') != std::string::npos ? "\\" : "/"));
    }
  } else {
    for (const char* form : {"file://", "file:", "file://localhost"})
      for (bool slash : {false, true}) out.push_back(fileUri(absolute, form, slash));
#ifdef _WIN32
    // Backslashes, as some Windows importers leave them, as they are and percent-encoded.
    for (const char* backslash : {"\\", "%5C"}) {
      std::string uri = fileUri(absolute, "file://", true);
      for (size_t at = 0; (at = uri.find('/', 8)) != std::string::npos;) uri.replace(at, 1, backslash);
      out.push_back(uri);
    }
#endif
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void badCalls2(const Api2& api, const std::string& guid, const std::string& uri, const fs::path& work) {
  const std::string tag = "fmi2";
  auto make = [&](fmi2Type type, const char* g, const char* u) {
    return api.fmi2Instantiate("bad", type, g, u, &kCallbacks2, fmi2False, fmi2False);
  };
  messages.clear();
  check(make(fmi2CoSimulation, "{not-the-guid}", uri.c_str()) == nullptr && !messages.empty(),
        tag + " bad call: a wrong GUID gives no instance and a message");
  messages.clear();
  const std::string missing = fileUri(work / "no-such-folder");
  check(make(fmi2CoSimulation, guid.c_str(), missing.c_str()) == nullptr && !messages.empty(),
        tag + " bad call: a missing resource folder gives no instance and a message");
  messages.clear();
  check(make(fmi2CoSimulation, guid.c_str(), "http://example.invalid/resources") == nullptr &&
            !messages.empty(),
        tag + " bad call: a resource location that is no file URI gives no instance and a message");
  messages.clear();
  check(make(fmi2ModelExchange, guid.c_str(), uri.c_str()) == nullptr && !messages.empty(),
        tag + " bad call: Model Exchange gives no instance and a message");
  check(api.fmi2Instantiate("bad", fmi2CoSimulation, guid.c_str(), uri.c_str(), nullptr, 0, 0) == nullptr,
        tag + " bad call: null callbacks give no instance");

  fmi2Component c = make(fmi2CoSimulation, guid.c_str(), uri.c_str());
  if (c == nullptr) {
    check(false, tag + " bad calls: instantiate");
    return;
  }
  double v[22] = {};
  const fmi2ValueReference out[] = {8}, unknown[] = {999}, zeroVr[] = {0}, rate[] = {7}, run[] = {4};
  double nan = std::nan(""), zero = 0.0;
  expectRefused(tag, "doStep before initialization", [&] { return api.fmi2DoStep(c, 0, 0.01, 1); },
                fmi2Error);
  expectRefused(tag, "getReal before initialization", [&] { return api.fmi2GetReal(c, out, 1, v); },
                fmi2Error);
  expectRefused(tag, "exitInitializationMode before enterInitializationMode",
                [&] { return api.fmi2ExitInitializationMode(c); }, fmi2Error);
  expectRefused(tag, "sampleRate 0", [&] { return api.fmi2SetReal(c, rate, 1, &zero); }, fmi2Error);
  expectRefused(tag, "sampleRate NaN", [&] { return api.fmi2SetReal(c, rate, 1, &nan); }, fmi2Error);
  check(api.fmi2SetupExperiment(c, 0, 0, 0, 0, 0) == fmi2OK && api.fmi2EnterInitializationMode(c) == fmi2OK,
        tag + " setupExperiment, enterInitializationMode");
  expectRefused(tag, "setupExperiment in Initialization Mode",
                [&] { return api.fmi2SetupExperiment(c, 0, 0, 0, 0, 0); }, fmi2Error);
  check(api.fmi2ExitInitializationMode(c) == fmi2OK, tag + " exitInitializationMode");
  expectRefused(tag, "sampleRate set after initialization (fixed)",
                [&] { double x = 50; return api.fmi2SetReal(c, rate, 1, &x); }, fmi2Error);
  expectRefused(tag, "set of an output", [&] { double x = 1; return api.fmi2SetReal(c, out, 1, &x); },
                fmi2Error);
  expectRefused(tag, "unknown value reference 999", [&] { return api.fmi2GetReal(c, unknown, 1, v); },
                fmi2Error);
  expectRefused(tag, "value reference 0 (FMI 2 has no time variable)",
                [&] { return api.fmi2GetReal(c, zeroVr, 1, v); }, fmi2Error);
  expectRefused(tag, "null values", [&] { return api.fmi2GetReal(c, out, 1, nullptr); }, fmi2Error);
  expectRefused(tag, "null value references", [&] { return api.fmi2SetReal(c, nullptr, 1, v); },
                fmi2Error);
  expectRefused(tag, "getInteger of a Real variable",
                [&] { int x; return api.fmi2GetInteger(c, out, 1, &x); }, fmi2Error);
  expectRefused(tag, "step of 1.5 samples (halfway between two samples)",
                [&] { return api.fmi2DoStep(c, 0, 0.015, 1); }, fmi2Error);
  expectRefused(tag, "step of 10^8 samples (more than one step may take)",
                [&] { return api.fmi2DoStep(c, 0, 1e6, 1); }, fmi2Error);
  expectRefused(tag, "step of size 0", [&] { return api.fmi2DoStep(c, 0, 0.0, 1); }, fmi2Error);
  expectRefused(tag, "step of NaN size", [&] { return api.fmi2DoStep(c, 0, nan, 1); }, fmi2Error);
  expectRefused(tag, "step from a wrong communication point",
                [&] { return api.fmi2DoStep(c, 3.0, 0.01, 1); }, fmi2Error);
  expectRefused(tag, "NaN input is taken with a warning",
                [&] { return api.fmi2SetReal(c, run, 1, &nan); }, fmi2Warning);
  check(api.fmi2DoStep(c, 0, 0.01, 1) == fmi2OK, tag + " a step with a NaN run command runs");
  double last = -1;
  check(api.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &last) == fmi2OK && last == 0.01,
        tag + " fmi2GetRealStatus gives the last successful time");
  expectRefused(tag, "setFMUstate of a pointer that is no state",
                [&] { return api.fmi2SetFMUstate(c, v); }, fmi2Error);
  expectRefused(tag, "deserialize of bytes that are no state", [&] {
    fmi2FMUstate s = nullptr;
    const fmi2Byte junk[16] = {1, 2, 3};
    return api.fmi2DeSerializeFMUstate(c, junk, sizeof junk, &s);
  }, fmi2Error);
  check(api.fmi2Terminate(c) == fmi2OK, tag + " terminate");
  expectRefused(tag, "doStep after terminate", [&] { return api.fmi2DoStep(c, 0.01, 0.01, 1); },
                fmi2Error);
  check(api.fmi2Reset(c) == fmi2OK && api.fmi2EnterInitializationMode(c) == fmi2OK &&
            api.fmi2ExitInitializationMode(c) == fmi2OK,
        tag + " reset makes the instance usable again");
  api.fmi2FreeInstance(c);
  check(api.fmi2DoStep(nullptr, 0, 0.01, 1) == fmi2Error, tag + " bad call: a null instance is an error");
  api.fmi2FreeInstance(nullptr);
}

// Every resource location form, for the FMU's own folder and for a copy of
// its resources in a folder whose name has blanks, a percent sign, a '#' and
// a letter outside ASCII: each instance loads the modules and gives the
// case's first rows.
void resourceFolders(const std::function<std::unique_ptr<Fmu>(const std::string&)>& makeAt,
                     const fs::path& unpacked, const fs::path& work, bool fmi3, const Case& c,
                     const std::string& tag) {
  const fs::path awkward = work / fs::path(u8"resources in a f\u00f6lder %41 #2") / "resources";
  fs::remove_all(awkward.parent_path());
  fs::create_directories(awkward.parent_path());
  fs::copy(unpacked / "resources", awkward, fs::copy_options::recursive);
  for (const fs::path& folder : {unpacked / "resources", awkward}) {
    for (const std::string& location : resourceLocations(folder, fmi3)) {
      messages.clear();
      std::string why;
      auto fmu = makeAt(location);
      const bool ok = startCase(*fmu, c, "located", why) &&
                      stepRows(*fmu, c, 0, std::min<int64_t>(c.steps - 1, 20), why);
      if (!ok && !messages.empty()) why += ": " + messages.back().text;
      check(ok, tag + " resources at \"" + location + "\" load and run", why);
    }
  }
}

// ---- Main ----

// An FMU unpacked and its binary for this platform loaded, with a maker of
// instances for a resource location.
struct LoadedFmu {
  fs::path dir;
  bool fmi3 = false;
  std::string token;
  std::unique_ptr<Library> library;
  Api3 api3;
  Api2 api2;
  std::function<std::unique_ptr<Fmu>(const std::string&)> makeAt;
  std::string tag() const { return fmi3 ? "fmi3" : "fmi2"; }
  std::string location() const { return resourceLocations(dir / "resources", fmi3).front(); }
};

std::unique_ptr<LoadedFmu> loadFmu(const fs::path& fmuFile, const fs::path& work) {
  auto fmu = std::make_unique<LoadedFmu>();
  std::string error;
  const bool unpacked = unpack(fmuFile, work, fmu->dir, error);
  check(unpacked, "unpack " + fmuFile.filename().string(), error);
  if (!unpacked) return nullptr;
  fmu->dir = fs::absolute(fmu->dir);
  std::ifstream xmlIn(fmu->dir / "modelDescription.xml");
  const std::string xml{std::istreambuf_iterator<char>(xmlIn), std::istreambuf_iterator<char>()};
  const std::string version = attributeOf(xml, "fmiVersion");
  const bool fmi3 = fmu->fmi3 = version == "3.0";
  fmu->token = attributeOf(xml, fmi3 ? "instantiationToken" : "guid");
  const std::string identifier = attributeOf(xml, "modelIdentifier");
  check(!fmu->token.empty() && !identifier.empty() && (fmi3 || version == "2.0"),
        "modelDescription.xml gives version " + version + ", token and model identifier " +
            identifier);
#ifdef _WIN32
  const char* platform = fmi3 ? "x86_64-windows" : "win64";
  const char* suffix = ".dll";
#else
  const char* platform = fmi3 ? "x86_64-linux" : "linux64";
  const char* suffix = ".so";
#endif
  const fs::path binary = fmu->dir / "binaries" / platform / (identifier + suffix);
  fmu->library = std::make_unique<Library>(binary);
  check(fmu->library->loaded(), "load " + binary.string(), fmu->library->error());
  if (!fmu->library->loaded()) return nullptr;
  const std::string token = fmu->token;
  if (fmi3) {
    const bool resolved =
        fmu->api3.load(*fmu->library) && std::strcmp(fmu->api3.fmi3GetVersion(), "3.0") == 0;
    check(resolved, "the FMI 3 functions resolve; fmi3GetVersion is 3.0");
    if (!resolved) return nullptr;
    fmu->makeAt = [api = &fmu->api3, token](const std::string& path) {
      return std::make_unique<Fmu3>(*api, token, path);
    };
  } else {
    const bool resolved = fmu->api2.load(*fmu->library) &&
                          std::strcmp(fmu->api2.fmi2GetVersion(), "2.0") == 0 &&
                          std::strcmp(fmu->api2.fmi2GetTypesPlatform(), "default") == 0;
    check(resolved, "the FMI 2 functions resolve; fmi2GetVersion is 2.0");
    if (!resolved) return nullptr;
    fmu->makeAt = [api = &fmu->api2, token](const std::string& uri) {
      return std::make_unique<Fmu2>(*api, token, uri);
    };
  }
  return fmu;
}

int run(const fs::path& fmuFile, const fs::path& work, const fs::path& casesDir) {
  std::unique_ptr<LoadedFmu> loaded = loadFmu(fmuFile, work);
  if (!loaded) return 1;
  const bool fmi3 = loaded->fmi3;

  // Cases.
  std::string error;
  std::vector<Case> cases;
  std::vector<fs::path> caseFiles;
  for (const auto& entry : fs::directory_iterator(casesDir))
    if (entry.path().extension() == ".case") caseFiles.push_back(entry.path());
  std::sort(caseFiles.begin(), caseFiles.end());
  for (const auto& file : caseFiles) {
    Case c;
    const bool read = readCase(file, c, error);
    check(read, "read case " + c.name, error);
    if (read) cases.push_back(std::move(c));
  }
  check(!cases.empty(), "cases found in " + casesDir.string());
  if (cases.empty()) return 1;

  const auto& makeAt = loaded->makeAt;
  const std::string location = loaded->location();
  const std::function<std::unique_ptr<Fmu>()> make = [&] { return makeAt(location); };
  const std::string tag = loaded->tag();
  for (const Case& c : cases) {
    struct Way {
      int64_t samples;
      bool addingUp, readFirst;
      const char* what;
    };
    for (const Way& way :
         {Way{1, false, false, "steps of 1 sample"}, Way{10, false, false, "steps of 10 samples"},
          Way{1, true, false, "steps of 1 sample, time added up"},
          Way{1, false, true, "outputs read before and after the inputs"}}) {
      auto fmu = make();
      std::string why;
      const bool ok = runCase(*fmu, c, way.samples, way.addingUp, way.readFirst, why);
      check(ok,
            tag + " " + c.name + ": " + std::to_string(c.steps) + " rows, " +
                std::to_string(c.compared()) + " columns, " + way.what + ", inputs from " + c.name +
                "_in.csv, identical bits to swingref run",
            why);
    }
  }
  const Case* richest = &cases.front();
  for (const Case& c : cases)
    if (c.name == "default") richest = &c;
  resourceFolders(makeAt, loaded->dir, work, fmi3, *richest, tag);
  for (const Case& c : cases)
    if (c.name == "typical") offSampleSteps(make, c, 2000, tag);
  rollback(make, *richest, tag);
  independence(make, cases.front(), cases.back(), tag);
  if (fmi3)
    badCalls3(loaded->api3, loaded->token, location, work);
  else
    badCalls2(loaded->api2, loaded->token, location, work);
  return failed == 0 ? 0 : 1;
}

// ---- Cross-check packages ----

// StartTime, StopTime, StepSize of a {Model}_ref.opt.
bool readOptions(const fs::path& file, double& start, double& stop, double& step,
                 std::string& error) {
  std::ifstream in(file);
  std::string line;
  int found = 0;
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string key = line.substr(0, comma);
    const double value = std::strtod(line.c_str() + comma + 1, nullptr);
    if (key == "StartTime") start = value, ++found;
    if (key == "StopTime") stop = value, ++found;
    if (key == "StepSize") step = value, ++found;
  }
  if (found != 3) return error = file.string() + " lacks StartTime, StopTime or StepSize", false;
  return true;
}

// One package as an outside importer runs it: its FMU, its options, its
// input file read at each communication point StartTime + k * StepSize, the
// outputs read after the inputs are set and compared with the reference row.
void runPackage(const fs::path& root, const fs::path& folder, const fs::path& work) {
  const std::string model = folder.filename().string();
  const std::string name = "package " + folder.lexically_relative(root).generic_string();
  std::string error;
  Case c;
  c.name = model;
  double start = 0, stop = 0, step = 0;
  const fs::path ref = folder / (model + "_ref.csv");
  bool ok = fs::exists(folder / (model + ".fmu")) && fs::exists(folder / "README.md");
  check(ok, name + ": " + model + ".fmu and README.md are there");
  ok = readOptions(folder / (model + "_ref.opt"), start, stop, step, error) &&
       readInputFile(folder / (model + "_in.csv"), c.inputs, error) &&
       readReference(ref, c, 6, error);
  check(ok, name + ": _ref.opt, _in.csv and _ref.csv read", error);
  if (!ok) return;
  std::ifstream header(ref);
  std::string line;
  std::getline(header, line);
  const size_t variables = fields(line).size() - 1;
  check(fs::file_size(ref) <= 1000000 && variables <= 10,
        name + ": the reference has " + std::to_string(variables) + " variables in " +
            std::to_string(fs::file_size(ref)) + " bytes (at most 10 and 1 MB)");
  std::unique_ptr<LoadedFmu> loaded = loadFmu(folder / (model + ".fmu"), work);
  if (!loaded) return;
  c.steps = static_cast<int64_t>(c.rows.size());
  auto fmu = loaded->makeAt(loaded->location());
  std::string why;
  std::array<double, kOutputs> got{};
  int64_t k = 0;
  ok = fmu->instantiate(model) && fmu->enterInitialization() && fmu->setInputs(c.inputsAt(start)) &&
       fmu->exitInitialization();
  if (!ok) why = "initialization failed";
  for (; ok; ++k) {
    const double t = start + static_cast<double>(k) * step;
    if (t > stop + step / 2) break;
    if (k >= c.steps) {
      why = "the reference ends at row " + std::to_string(k) + ", before StopTime";
      ok = false;
      break;
    }
    ok = fmu->setInputs(c.inputsAt(t)) && fmu->outputs(got);
    if (!ok) why = "set or get at row " + std::to_string(k) + " failed";
    ok = ok && compareRow(c, k, got, why);
    if (ok && t + step <= stop + step / 2 && !fmu->doStep(t, step)) {
      why = "doStep at " + hex(t) + " failed";
      ok = false;
    }
  }
  if (ok && k != c.steps) {
    why = "StopTime reached at row " + std::to_string(k) + " of " + std::to_string(c.steps);
    ok = false;
  }
  if (ok) ok = fmu->terminate();
  fmu->free();
  check(ok,
        name + ": " + std::to_string(c.steps) + " rows from " + model + "_in.csv, " +
            std::to_string(c.compared()) + " outputs identical to " + model + "_ref.csv",
        why);

  // As importers that record right after each step, before they set the new
  // point's inputs: a row differs only where an input changes at that step
  // (its model step runs again once the inputs are set), and the run goes on
  // identical to the reference.
  fmu = loaded->makeAt(loaded->location());
  ok = fmu->instantiate(model) && fmu->enterInitialization() && fmu->setInputs(c.inputsAt(start)) &&
       fmu->exitInitialization();
  why = ok ? "" : "initialization failed";
  int64_t differing = 0;
  std::string rows;
  for (k = 0; ok && k < c.steps; ++k) {
    const double t = start + static_cast<double>(k) * step;
    std::string unused;
    ok = fmu->outputs(got);
    if (ok && !compareRow(c, k, got, unused)) {
      if (k == 0 || c.inputsAt(t) == c.inputsAt(t - step)) {
        why = "row " + std::to_string(k) + " differs where no input changes: " + unused;
        ok = false;
      }
      ++differing;
      if (differing <= 8) rows += (rows.empty() ? "" : ", ") + std::to_string(k);
    }
    ok = ok && fmu->setInputs(c.inputsAt(t)) && (k + 1 == c.steps || fmu->doStep(t, step));
  }
  fmu->free();
  check(ok,
        name + ": outputs read before each point's inputs differ from the reference in " +
            std::to_string(differing) + " rows (" + (rows.empty() ? "none" : rows) +
            "), each where an input changes",
        why);
}

// Every package of this platform under ROOT/fmus/{3.0,2.0}/cs/.
int crossCheck(const fs::path& root, const fs::path& work) {
#ifdef _WIN32
  const char* platform = "win64";
#else
  const char* platform = "linux64";
#endif
  int packages = 0;
  for (const char* version : {"3.0", "2.0"}) {
    const fs::path tool = root / "fmus" / version / "cs" / platform / "swingref";
    if (!fs::is_directory(tool)) continue;
    std::vector<fs::path> folders;
    for (const auto& release : fs::directory_iterator(tool))
      for (const auto& folder : fs::directory_iterator(release.path()))
        if (folder.is_directory()) folders.push_back(folder.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
      runPackage(root, folder, work / version / folder.filename());
      ++packages;
    }
  }
  check(packages >= 6, std::to_string(packages) + " packages for " + platform +
                           " (at least three models, FMI 3.0 and 2.0)");
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool packages = argc == 4 && std::strcmp(argv[1], "--cross-check") == 0;
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: importer FMU WORK_DIR CASES_DIR\n"
                 "       importer --cross-check PACKAGES_DIR WORK_DIR\n");
    return 2;
  }
  echoMessages = std::getenv("SWINGREF_IMPORTER_ECHO") != nullptr;
  int status = 1;
  try {
    status = packages ? crossCheck(argv[2], argv[3]) : run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    check(false, "importer", e.what());
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? status : 1;
}
