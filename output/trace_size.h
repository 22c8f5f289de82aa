// How much room a trace needs at least, and how much its destination has, so
// that a run that cannot fit is refused before its first step rather than
// filling the disk, or a hidden temporary, for hours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/output_place.h"
#include "output/trace_columns.h"

namespace swingref::output {

// A lower bound on a CSV trace's bytes: the header, every step number's
// digits, one character for every other value and the separators. Never
// more than the trace will take, so a run that fits is never refused.
uint64_t csvBytesAtLeast(const std::vector<TraceColumn>& columns, int64_t steps, int64_t every);

// A MAT-file's bytes for its values alone, which it holds uncompressed.
uint64_t matBytesAtLeast(const std::vector<TraceColumn>& columns, int64_t rows);

// The bytes free for this process on the file system the output goes to:
// the directory of a file, or the regular file a stream is redirected to.
// None for pipes, terminals and devices, which hold no file.
std::optional<uint64_t> freeBytesFor(const OutputPlace& place);

// "512 B", "1.5 kB", "9.2 EB": decimal units, as df -H and file managers show.
std::string formatBytes(uint64_t bytes);

}  // namespace swingref::output
