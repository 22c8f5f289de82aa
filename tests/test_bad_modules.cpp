// Module files that cannot serve as a block, and scenarios that name the wrong
// block: each stops swingref run with a message that says what is wrong and
// exit status 1, before any trace is written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/module_fixture.h"

namespace swingref {
namespace {

using testing::binDir;
using testing::TempDir;
namespace fs = std::filesystem;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

struct RunResult {
  int status;
  std::string err;
  bool wroteTrace;
};

// swingref run on the scenario text with DIR alone as the module path; DIR
// holds the real KELM and whatever the case puts there as RUDA.
RunResult runWith(const std::function<void(const TempDir&)>& prepare,
                  const std::string& scenario = "sampleRate = 100\nsteps = 10\n") {
  TempDir dir;
  fs::create_directory(dir / "mods");
  fs::copy_file(binDir() / "KELM.mexa64", dir / "mods" / "KELM.mexa64");
  prepare(dir);
  writeFile(dir / "s.toml", scenario);
  const std::string line = (binDir() / "swingref").string() + " run " + (dir / "s.toml").string() +
                           " -o " + (dir / "trace.csv").string() + " --module-path " +
                           (dir / "mods").string() + " >/dev/null 2>" + (dir / "err").string();
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "err"),
          fs::exists(dir / "trace.csv")};
}

std::function<void(const TempDir&)> ruda(const std::string& bytes) {
  return [bytes](const TempDir& dir) { writeFile(dir / "mods" / "RUDA.mexa64", bytes); };
}

std::string realRuda() { return slurp(binDir() / "RUDA.mexa64"); }

std::string patched(std::string bytes, size_t offset, char value) {
  bytes[offset] = value;
  return bytes;
}

TEST(BadModules, EachStopsTheRunWithItsReasonAndStatusOne) {
  const std::string module = realRuda();
  ASSERT_GT(module.size(), 20000u);
  const struct {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::string error;
  } cases[] = {
      {"missing", [](const TempDir&) {},
       "executor: no module RUDA.mexa64 for S-function \"RUDA\" on the module path"},
      {"empty", ruda(""), "RUDA.mexa64: an empty file"},
      {"cut inside the ELF header", ruda(module.substr(0, 10)),
       "RUDA.mexa64: truncated (10 bytes)"},
      {"cut inside the program headers", ruda(module.substr(0, 100)), "truncated (100 bytes)"},
      {"cut inside the code", ruda(module.substr(0, 8000)), "truncated (8000 bytes)"},
      {"cut in half", ruda(module.substr(0, module.size() / 2)),
       "truncated (" + std::to_string(module.size() / 2) + " bytes)"},
      {"last byte cut", ruda(module.substr(0, module.size() - 1)),
       "truncated (" + std::to_string(module.size() - 1) + " bytes)"},
      {"text", ruda("not a shared library at all\n"), "RUDA.mexa64: not a shared library"},
      {"three bytes",
       ruda("\x7f"
            "EL"),
       "RUDA.mexa64: not a shared library"},
      {"32-bit class", ruda(patched(module, 4, 1)), "a shared library for another machine"},
      {"relocatable object", ruda(patched(module, 16, 1)), "an ELF file but not a shared library"},
      {"a directory",
       [](const TempDir& dir) { fs::create_directory(dir / "mods" / "RUDA.mexa64"); },
       "RUDA.mexa64: not a regular file"},
      {"no mexFunction",
       [](const TempDir& dir) {
         fs::copy_file(binDir() / "libmx.so", dir / "mods" / "RUDA.mexa64");
       },
       "has no mexFunction"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = runWith(c.prepare);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("swingref: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(r.wroteTrace);
  }
}

TEST(BadModules, ScenarioNamingTheWrongBlockStopsTheRun) {
  auto withRuda = [](const TempDir& dir) {
    fs::copy_file(binDir() / "RUDA.mexa64", dir / "mods" / "RUDA.mexa64");
  };
  const struct {
    const char* scenario;
    const char* error;
  } cases[] = {
      {"sampleRate = 100\nsteps = 10\n[executor]\nsfunction = \"NOSUCH\"\n",
       "executor: no module NOSUCH.mexa64 for S-function \"NOSUCH\""},
      {"sampleRate = 100\nsteps = 10\n[executor]\nsfunction = \"KELM\"\n",
       "executor: KELM registers input widths 1,1,1,1"},
      {"sampleRate = 100\nsteps = 10\n[planner]\nsfunction = \"RUDA\"\n",
       "planner: RUDA registers input widths 6,6,4,1,1,1,1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    const RunResult r = runWith(withRuda, c.scenario);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(r.wroteTrace);
  }
}

}  // namespace
}  // namespace swingref
