"""Traces written by `swingref run`, read back as simulate() returns them."""

import csv
import os

import numpy as np

from ._swingref import STEP_COLUMN


class TraceError(ValueError):
    """A trace file that cannot be read as a trace."""


def read_trace(path, columns=None):
    """Column name -> NumPy array of a CSV or MAT trace file.

    columns, a function of a column name, keeps only the columns it is true
    for (the others are checked for shape but not converted); None keeps all.
    A block of `#` comment lines at the top of a CSV file (`swingref run
    --provenance`) is skipped.

    As simulate() gives them: `step` int64, every other column float64. CSV
    numbers are read with Python's float, which gives back exactly the double
    the shortest round-trip text was written from (-0 included; every NaN
    reads as the one NaN `nan` stands for). MAT files (one column vector per
    trace column, MAT version 5) need SciPy.
    """
    path = os.fspath(path)
    keep = columns or (lambda name: True)
    if os.fsdecode(path).lower().endswith(".mat"):
        return {k: v for k, v in _read_mat(path).items() if keep(k)}
    return _read_csv(path, keep)


def _skip_comments(f):
    """The number of `#` lines at the top, read past."""
    skipped = 0
    while True:
        start = f.tell()
        line = f.readline()
        if not line.startswith("#"):
            f.seek(start)
            return skipped
        skipped += 1


def _read_csv(path, keep):
    try:
        with open(path, newline="") as f:
            first = _skip_comments(f) + 1
            rows = csv.reader(f)
            header = next(rows, None)
            if not header or header == [""]:
                raise TraceError(f"{os.fsdecode(path)}: empty, not a trace")
            if len(set(header)) != len(header):
                raise TraceError(f"{os.fsdecode(path)}:{first}: repeated column names")
            kept = [i for i, name in enumerate(header) if keep(name)]
            values = [[] for _ in kept]  # blocks of float64, column by column
            texts = [[] for _ in kept]  # the text of the rows since the last block
            line = first
            for line, row in enumerate(rows, start=first + 1):
                if len(row) != len(header):
                    raise TraceError(f"{os.fsdecode(path)}:{line}: {len(row)} values, the header"
                                     f" has {len(header)} columns")
                for column, i in zip(texts, kept):
                    column.append(row[i])
                if kept and len(texts[0]) == _BLOCK_ROWS:
                    _convert(texts, values, line - _BLOCK_ROWS + 1, path)
            if kept:
                _convert(texts, values, line - len(texts[0]) + 1, path)
    except OSError as error:
        raise TraceError(f"cannot read trace {os.fsdecode(path)}: {error.strerror}") from None
    except UnicodeDecodeError:
        raise TraceError(f"{os.fsdecode(path)}: not a text file") from None
    return {header[i]: _column(header[i], np.concatenate(blocks) if blocks else [], path)
            for i, blocks in zip(kept, values)}


# Rows are converted a block at a time, so that a long trace is held as
# doubles, not as Python objects.
_BLOCK_ROWS = 1 << 16


def _convert(texts, values, first_line, path):
    """Appends each column's texts, as float64, to its blocks; NumPy parses
    each text as Python's float does."""
    for column, blocks in zip(texts, values):
        try:
            blocks.append(np.array(column, dtype=np.float64))
        except ValueError:
            for offset, text in enumerate(column):
                try:
                    float(text)
                except ValueError:
                    raise TraceError(f"{os.fsdecode(path)}:{first_line + offset}: not a number: "
                                     f"{text!r}") from None
            raise
        column.clear()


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
        if name.startswith(("__", "provenance_")):  # where the trace came from, not columns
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
    if name != STEP_COLUMN:
        return column
    steps = column.astype(np.int64)
    if not np.array_equal(steps, column):
        raise TraceError(f"{os.fsdecode(path)}: step holds values that are not whole numbers")
    return steps
