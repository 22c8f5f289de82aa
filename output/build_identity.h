// The program's version and the commit it is built from, as `--version`, the
// provenance of traces and studies, the FMUs and the Python package name them.
#pragma once

#include <string_view>

namespace swingref::output {

std::string_view programVersion() noexcept;
// `git describe` of the source, "-dirty" with uncommitted changes, "unknown"
// outside a repository.
std::string_view programCommit() noexcept;

}  // namespace swingref::output
