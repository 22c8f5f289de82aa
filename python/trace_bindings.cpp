#include "python/trace_bindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/trace_file.h"

namespace py = pybind11;

namespace swingref::python {
namespace {

// A column's doubles handed to NumPy without a copy: the array owns them.
py::array_t<double> arrayOf(std::vector<double>&& values) {
  auto* owned = new std::vector<double>(std::move(values));
  py::capsule free(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>(static_cast<py::ssize_t>(owned->size()), owned->data(), free);
}

// `step` as simulate() gives it; the reader has checked that its values are
// whole numbers a double holds exactly.
py::array_t<int64_t> stepsOf(const std::vector<double>& values) {
  py::array_t<int64_t> steps(static_cast<py::ssize_t>(values.size()));
  int64_t* out = steps.mutable_data();
  for (size_t i = 0; i < values.size(); ++i) out[i] = static_cast<int64_t>(values[i]);
  return steps;
}

// path as the file system's bytes; keep None or a function of a column name.
py::dict readTrace(const std::string& path, const std::optional<py::function>& keep) {
  // The system would read the name only up to the NUL, another file.
  if (path.find('\0') != std::string::npos)
    throw output::TraceFileError(path.substr(0, path.find('\0')) +
                                 "...: a file name holds no NUL byte");
  output::ColumnChoice choice;
  if (keep) {
    choice = [&keep](const std::string& name) {
      py::gil_scoped_acquire gil;
      return py::cast<bool>((*keep)(name));
    };
  }
  output::TraceTable table;
  {
    py::gil_scoped_release released;
    table = output::readTraceFile(path, choice);
  }
  py::dict trace;
  for (size_t c = 0; c < table.names.size(); ++c) {
    const std::string& name = table.names[c];
    if (name == sim::kStepColumn)
      trace[py::str(name)] = stepsOf(table.columns[c]);
    else
      trace[py::str(name)] = arrayOf(std::move(table.columns[c]));
  }
  return trace;
}

}  // namespace

void addTraceBindings(py::module_& m) {
  // A message names the file as the file system spells it, so it is decoded
  // as os.fsdecode decodes a name.
  static py::exception<output::TraceFileError> traceError(m, "TraceError", PyExc_ValueError);
  traceError.attr("__doc__") =
      "A trace file that cannot be read as a trace; the message names the file "
      "and what is wrong with it.";
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const output::TraceFileError& error) {
      const std::string what = error.what();
      py::object message = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
          what.data(), static_cast<py::ssize_t>(what.size()), "surrogateescape"));
      PyErr_SetObject(traceError.ptr(), message.ptr());
    }
  });
  m.def("read_trace", &readTrace, py::arg("path"), py::arg("keep"));
  m.attr("MAX_TRACE_LINE_BYTES") = output::kMaxTraceLineBytes;
}

}  // namespace swingref::python
