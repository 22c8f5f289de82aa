// The parts of swingref built as plugins of their own, for the libraries
// they bring: loaded only by a process that uses them, from beside the
// program or the Python extension (found on its $ORIGIN runpath), never at
// its start. They are built with the program, by the same compiler, and
// share its C++ types.
#pragma once

namespace swingref::output {

// The entry point `symbol` of the plugin `file` (a file name, no folder),
// loading it if need be; it stays loaded. std::runtime_error saying which
// plugin cannot be loaded and why.
void* pluginEntry(const char* file, const char* symbol);

}  // namespace swingref::output
