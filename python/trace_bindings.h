// The trace reader of the extension _swingref: swingref.read_trace reads CSV
// and MAT traces with the reader `swingref diff` uses.
#pragma once

#include <pybind11/pybind11.h>

namespace swingref::python {

void addTraceBindings(pybind11::module_& m);

}  // namespace swingref::python
