// The trace reader of `swingref diff` and swingref.read_trace on arbitrary
// files: the first byte picks how the file is named (.csv or .mat), the rest
// is its content. The reader either throws TraceFileError or gives a table of
// named columns of one length, and a choice of columns gives those of the
// whole table.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_common.h"
#include "output/trace_file.h"

using swingref::output::readTraceFile;
using swingref::output::TraceFileError;
using swingref::output::TraceTable;

namespace {

// One directory per process, so that forked fuzzers do not share files.
const std::string& scratchDirectory() {
  static const std::string dir = [] {
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = std::string(shm) + "/fuzz_trace_file.XXXXXX";
    if (mkdtemp(name.data()) == nullptr) swingref::fuzz::fail("mkdtemp");
    return name;
  }();
  return dir;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    swingref::fuzz::fail("cannot write the scratch file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool mat = (data[0] & 1) != 0;
  const std::string path = scratchDirectory() + (mat ? "/trace.mat" : "/trace.csv");
  writeFile(path, data + 1, size - 1);
  try {
    const TraceTable table = readTraceFile(path);
    SWINGREF_FUZZ_CHECK(table.names.size() == table.columns.size());
    for (const auto& column : table.columns) SWINGREF_FUZZ_CHECK(column.size() == table.rows());
    if (mat) SWINGREF_FUZZ_CHECK(!table.names.empty());
    size_t asked = 0;
    const TraceTable chosen =
        readTraceFile(path, [&asked](const std::string&) { return asked++ % 2 == 1; });
    SWINGREF_FUZZ_CHECK(asked == table.names.size());
    SWINGREF_FUZZ_CHECK(chosen.names.size() == table.names.size() / 2);
    for (size_t c = 0; c < chosen.names.size(); ++c) {
      SWINGREF_FUZZ_CHECK(chosen.names[c] == table.names[2 * c + 1]);
      SWINGREF_FUZZ_CHECK(table.rows() == 0 ||
                          std::memcmp(chosen.columns[c].data(), table.columns[2 * c + 1].data(),
                                      table.rows() * sizeof(double)) == 0);
    }
  } catch (const TraceFileError&) {
  }
  std::remove(path.c_str());
  return 0;
}
