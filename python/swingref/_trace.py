"""Traces written by `swingref run`, read back as simulate() returns them."""

import csv
import os

import numpy as np


class TraceError(ValueError):
    """A trace file that cannot be read as a trace."""


def read_trace(path):
    """Column name -> NumPy array of a CSV or MAT trace file.

    As simulate() gives them: `step` int64, every other column float64. CSV
    numbers are read with Python's float, which gives back exactly the double
    the shortest round-trip text was written from (-0 included; every NaN
    reads as the one NaN `nan` stands for). MAT files (one column vector per
    trace column, MAT version 5) need SciPy.
    """
    path = os.fspath(path)
    if os.fsdecode(path).lower().endswith(".mat"):
        return _read_mat(path)
    return _read_csv(path)


def _read_csv(path):
    try:
        with open(path, newline="") as f:
            rows = csv.reader(f)
            header = next(rows, None)
            if not header or header == [""]:
                raise TraceError(f"{os.fsdecode(path)}: empty, not a trace")
            if len(set(header)) != len(header):
                raise TraceError(f"{os.fsdecode(path)}:1: repeated column names")
            values = [[] for _ in header]
            for line, row in enumerate(rows, start=2):
                if len(row) != len(header):
                    raise TraceError(f"{os.fsdecode(path)}:{line}: {len(row)} values, the header"
                                     f" has {len(header)} columns")
                try:
                    for column, text in zip(values, row):
                        column.append(float(text))
                except ValueError:
                    raise TraceError(f"{os.fsdecode(path)}:{line}: not a number: {text!r}") \
                        from None
    except OSError as error:
        raise TraceError(f"cannot read trace {os.fsdecode(path)}: {error.strerror}") from None
    except UnicodeDecodeError:
        raise TraceError(f"{os.fsdecode(path)}: not a text file") from None
    return {name: _column(name, column, path) for name, column in zip(header, values)}


def _read_mat(path):
    try:
        from scipy.io import loadmat
    except ImportError:
        raise TraceError("reading MAT files needs SciPy (Debian package python3-scipy); "
                         "`swingref run` writes CSV as well") from None
    try:
        variables = loadmat(path)
    except OSError as error:
        raise TraceError(f"cannot read trace {os.fsdecode(path)}: {error.strerror}") from None
    except Exception as error:  # SciPy's readers raise several kinds for a bad file
        raise TraceError(f"{os.fsdecode(path)}: not a MAT trace: {error}") from None
    trace = {}
    for name, value in variables.items():
        if name.startswith("__"):
            continue
        if not isinstance(value, np.ndarray) or value.dtype.kind not in "fiu" or \
                (value.ndim == 2 and 1 not in value.shape) or value.ndim > 2:
            raise TraceError(f"{os.fsdecode(path)}: {name} is not a numeric column vector")
        trace[name] = _column(name, value.ravel(), path)
    if not trace:
        raise TraceError(f"{os.fsdecode(path)}: no trace columns")
    lengths = {len(v) for v in trace.values()}
    if len(lengths) != 1:
        raise TraceError(f"{os.fsdecode(path)}: columns of different lengths")
    return trace


def _column(name, values, path):
    column = np.asarray(values, dtype=np.float64)
    if name != "step":
        return column
    steps = column.astype(np.int64)
    if not np.array_equal(steps, column):
        raise TraceError(f"{os.fsdecode(path)}: step holds values that are not whole numbers")
    return steps
