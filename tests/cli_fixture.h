// Running the swingref program as a user runs it, from beside the modules.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/module_fixture.h"

namespace swingref::testing {

struct Result {
  int status;  // the exit status; 128 + N when ended by signal N
  std::string out;
  std::string err;
};

inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Runs a shell command line with standard output and error captured.
inline Result shell(const std::string& command) {
  TempDir dir;
  const std::string line =
      "(" + command + ") >" + (dir / "out").string() + " 2>" + (dir / "err").string();
  const int raw = std::system(line.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return {status, slurp(dir / "out"), slurp(dir / "err")};
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline std::string swingrefProgram() { return (binDir() / "swingref").string(); }

inline Result swingref(const std::string& args) { return shell(swingrefProgram() + " " + args); }

inline size_t entries(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

}  // namespace swingref::testing
