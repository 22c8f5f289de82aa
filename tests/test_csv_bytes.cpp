// The CSV text of every example, with and without the plan and state columns,
// pinned by digest: the number formatting may get faster, never different.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "tests/cli_fixture.h"
#include "tests/example_files.h"
#include "tests/goldens.h"

namespace swingref {
namespace {

using testing::Result;
using testing::swingref;

// FNV-1a, 64 bits: any changed byte, and any changed length, changes it.
uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ULL;
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// Every example, with and without the plan and state columns, against its
// line in tests/goldens/digests.txt.
TEST(CsvBytes, EveryExampleWritesTheSameTextAsBefore) {
  int examples = 0;
  std::set<std::string> made;
  for (const std::filesystem::path& file : testing::exampleScenarios()) {
    ++examples;
    for (const std::string options : {"", " --plan --state"}) {
      made.insert(file.stem().string() + options);
      const std::string key = "csv " + file.stem().string() + options;
      SCOPED_TRACE(key);
      const Result run = swingref("run -q " + file.string() + options);
      ASSERT_EQ(run.status, 0) << run.err;
      testing::expectGoldenDigest(key, std::to_string(run.out.size()) + " bytes, FNV-1a " +
                                           testing::hexDigest(fnv1a(run.out)));
    }
  }
  EXPECT_GE(examples, 7);
  testing::expectNoStaleDigests("csv", made);
}

}  // namespace
}  // namespace swingref
