// The CSV text of every example, with and without the plan and state columns,
// pinned by digest: the number formatting may get faster, never different.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/cli_fixture.h"
#include "tests/example_files.h"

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

struct Case {
  const char* example;
  const char* options;
  uint64_t digest;
  size_t size;
};

TEST(CsvBytes, EveryExampleWritesTheSameTextAsBefore) {
  const Case cases[] = {
      {"default", "", 0x526ccce3b11b34baULL, 658445},
      {"default", "--plan --state", 0x4d27a8a000fee515ULL, 2666480},
      {"hold_angle_changes", "", 0xb0cc0f6592dfe548ULL, 112727},
      {"hold_angle_changes", "--plan --state", 0x27204e469548ac12ULL, 484119},
      {"plan_change_during_run", "", 0x64c0615ce7e0cdecULL, 1330787},
      {"plan_change_during_run", "--plan --state", 0xaaab307a2b373e90ULL, 5150704},
      {"reposition_during_swing", "", 0x640e393da3481e38ULL, 632161},
      {"reposition_during_swing", "--plan --state", 0x77b7c247b1a8618cULL, 2560723},
      {"run_and_reposition_at_idle", "", 0x2db66b12c4748412ULL, 51147},
      {"run_and_reposition_at_idle", "--plan --state", 0x5d0d8cb95c16e4b4ULL, 205276},
      {"stop_at_plus_arc", "", 0xf66720a946744baeULL, 766111},
      {"stop_at_plus_arc", "--plan --state", 0x19050429900d7220ULL, 2898024},
      {"sweep_envelope", "", 0x2505c89d267a343dULL, 315988},
      {"sweep_envelope", "--plan --state", 0x94f26b9c9a56a2dbULL, 1206506},
      {"sweep_stop_timing", "", 0x75f6e142e1e1873aULL, 718839},
      {"sweep_stop_timing", "--plan --state", 0x7442b2b6ec7cb0ceULL, 3542632},
      {"typical", "", 0xd6348869a88a0066ULL, 525799},
      {"typical", "--plan --state", 0x12dc29f17d8f81baULL, 2053592},
  };
  EXPECT_EQ(testing::exampleScenarios().size() * 2, std::size(cases))
      << "an example without pinned CSV bytes";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.example) + " " + c.options);
    const std::string file = testing::example(std::string(c.example) + ".toml").string();
    const Result run = swingref("run -q " + file + " " + c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.size(), c.size);
    EXPECT_EQ(fnv1a(run.out), c.digest);
  }
}

}  // namespace
}  // namespace swingref
