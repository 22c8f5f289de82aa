// Numbers as the trace and the CLI print them: the shortest text that reads
// back to the same double, -0 for negative zero, nan, inf and -inf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace swingref::sim {

// Room for any number either function writes, and for the scratch they may
// write past its end.
inline constexpr size_t kNumberChars = 40;

// Both write at out, which has kNumberChars of room, and return the end of the
// number; bytes beyond it within the room may be overwritten.
char* formatReal(char* out, double x) noexcept;
char* formatInteger(char* out, int64_t x) noexcept;

std::string formatReal(double x);

}  // namespace swingref::sim
