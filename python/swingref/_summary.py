"""The run summary: the figures of `swingref run --summary`, from a scenario
(run here) or from a trace recorded with its state columns."""

from collections.abc import Mapping

import numpy as np

from . import _swingref
from ._phases import has_state
from ._scenario import scenario_source
from ._swingref import (IWORK_COLUMNS, OUTPUT_NAMES, PLAN_COLUMNS, RWORK_COLUMNS, STEP_COLUMN,
                        TIME_COLUMN)


def limit_texts(limits):
    """{OUTPUT: 1.2} or ['OUTPUT=1.2'] -> ['OUTPUT=1.2'] (bounds written to read back exactly)."""
    if limits is None:
        return []
    if isinstance(limits, Mapping):
        return [f"{name}={float(bound)!r}" for name, bound in limits.items()]
    return [str(text) for text in limits]


def scenario_text(scenario):
    """(TOML text, source name) of a scenario as simulate() takes it."""
    file, text, source = scenario_source(scenario)
    if file is not None:
        with open(file, "rb") as f:  # judged as UTF-8 by the scenario reader, as a file is
            return f.read(), file
    return text, source


def is_trace(x):
    first = OUTPUT_NAMES[0]
    return isinstance(x, Mapping) and first in x and hasattr(x[first], "__len__")


def summary_of_trace(trace, limits, sample_rate):
    if not has_state(trace):
        raise ValueError("summary: the trace needs the executor's state: simulate(..., state=True)")
    outputs = np.column_stack([np.asarray(trace[name], dtype=np.float64) for name in OUTPUT_NAMES])
    iwork = np.column_stack([np.asarray(trace[name]) for name in IWORK_COLUMNS])
    rwork = np.column_stack([np.asarray(trace[name]) for name in RWORK_COLUMNS])
    plan = None
    if all(c in trace for c in PLAN_COLUMNS) and len(outputs) > 0:
        plan = [float(trace[c][0]) for c in PLAN_COLUMNS]
    # A trace kept every N-th step (--every N) has a row per N steps: its
    # step column says which step each row is.
    steps = np.asarray(trace[STEP_COLUMN], dtype=np.int64) if STEP_COLUMN in trace else None
    if sample_rate is None:
        sample_rate = _sample_rate(trace, steps)
    figures = _swingref.summarize_trace(outputs, iwork.astype(np.int32), rwork, steps, plan,
                                        float(sample_rate), limit_texts(limits))
    figures["clamped"] = None  # a trace does not hold the planner's inputs
    return figures


def _sample_rate(trace, steps):
    """Steps per second from the second row's step and time; NaN without them."""
    t = np.asarray(trace[TIME_COLUMN]) if TIME_COLUMN in trace else None
    if t is None or len(t) < 2 or not t[1] > 0:
        return float("nan")
    return float(steps[1] if steps is not None else 1) / t[1]
