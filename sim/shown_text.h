// How a message shows a text it was handed (a value, a key, a file name): it
// may come from a file or a command line and hold anything. Control
// characters and bytes that are not UTF-8 are escaped (\n, \x1b, ...), so no
// message breaks its line, moves the cursor or recolours a terminal, and a
// long text is cut to a prefix that names its whole length, so a message
// never echoes a megabyte field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace swingref::sim {

// A value or a key: enough to recognise it.
inline constexpr size_t kShownBytes = 64;
// A file name: whole unless absurdly long.
inline constexpr size_t kShownNameBytes = 512;

// The text escaped, and cut after `limit` bytes of it with "... (N bytes)".
std::string shown(std::string_view text, size_t limit = kShownBytes);

// A file name as messages show it.
inline std::string shownName(std::string_view path) { return shown(path, kShownNameBytes); }

}  // namespace swingref::sim
