"""What each axis is doing at each step, read from the executor's state slots."""

import numpy as np

from ._swingref import IWORK_COLUMNS, PHASES, axis_phases

# Phase codes are indices into PHASES.
IDLE, LEAD_IN, SWING, LEAD_OUT, MOVE, HOLD, RETURN = range(len(PHASES))


def has_state(trace):
    return all(name in trace for name in IWORK_COLUMNS)


def phases(trace):
    """{'A': codes, 'B': codes}, one int8 code per row, from the state columns
    (`swingref run --state`, simulate(state=True)); None without them.

    The executor's own reading of its state decides: the state after a step
    says what the axis did in it. `move` is a move to a circle point
    (repositioning, or an angle change in hold) not yet ended, `return` the
    moves back to 0 on release, `hold` an axis standing on its circle point (in
    hold, or waiting for the other axis's move), `lead-in`, `swing` and
    `lead-out` the running strokes and swing periods.
    """
    if not has_state(trace):
        return None
    iwork = np.column_stack([np.asarray(trace[name]) for name in IWORK_COLUMNS])
    a, b = axis_phases(iwork.astype(np.int32))
    return {"A": a, "B": b}


def spans(codes):
    """(first row, end row, code) of each run of equal codes."""
    codes = np.asarray(codes)
    if len(codes) == 0:
        return []
    edges = np.flatnonzero(np.diff(codes)) + 1
    starts = np.concatenate(([0], edges))
    ends = np.concatenate((edges, [len(codes)]))
    return [(int(a), int(b), int(codes[a])) for a, b in zip(starts, ends)]
