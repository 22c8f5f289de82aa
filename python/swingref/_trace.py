"""Traces written by `swingref run`, read back as simulate() returns them."""

import os

from . import _swingref
from ._swingref import TraceError


def read_trace(path, columns=None):
    """Column name -> NumPy array of a CSV or MAT trace file.

    The reader of `swingref diff`, with its rules: a CSV file may have LF or
    CRLF line ends, blanks around a field and a block of `#` comment lines
    above its header (`swingref run --provenance`); a MAT-file (version 4, 5
    or 7.3) holds real column vectors of any numeric class, beside the
    provenance variables, which are not columns. A file of zero bytes, a line
    longer than any trace row can be, a column name given twice, a field that
    is no number, a `step` column that is not whole numbers each above the
    last, and a file that can be read only in part raise TraceError, which
    names the file and what is wrong.

    columns chooses the columns returned: None for all, a list of names (in
    that order; a name the file lacks raises TraceError), or a function of a
    column name that is true for those to keep. The others are checked as
    strictly but not held.

    As simulate() gives them: `step` int64, every other column float64. CSV
    numbers read back to exactly the double their shortest round-trip text
    was written from (-0 included; every NaN reads as the one NaN `nan`
    stands for); MAT integers and singles are converted exactly.
    """
    path = os.fspath(path)
    if columns is None or callable(columns):
        return _swingref.read_trace(os.fsencode(path), columns)
    names = [columns] if isinstance(columns, str) else list(columns)
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"columns: a list of column names or a function, not {columns!r}")
    wanted = set(names)
    trace = _swingref.read_trace(os.fsencode(path), lambda name: name in wanted)
    missing = [name for name in names if name not in trace]
    if missing:
        raise TraceError(f"{os.fsdecode(path)}: no column {', '.join(missing)}")
    return {name: trace[name] for name in names}


__all__ = ["TraceError", "read_trace"]
