// The run summary and sweep functions of the extension _swingref.
#pragma once

#include <pybind11/pybind11.h>

namespace swingref::python {

void addSweepBindings(pybind11::module_& m);

}  // namespace swingref::python
