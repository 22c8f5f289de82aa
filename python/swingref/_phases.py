"""What each axis is doing at each step, read from the executor's state slots."""

import numpy as np

from ._swingref import IWORK_SLOTS

# Phase codes are indices into PHASES.
PHASES = ("idle", "lead-in", "swing", "lead-out", "move", "hold", "return")
IDLE, LEAD_IN, SWING, LEAD_OUT, MOVE, HOLD, RETURN = range(len(PHASES))


def _slot(trace, name):
    first, length = IWORK_SLOTS[name]
    assert length == 1
    return np.asarray(trace[f"iw{first}"]) != 0


def has_state(trace):
    return all(f"iw{first + i}" in trace
               for first, length in IWORK_SLOTS.values() for i in range(length))


def phases(trace):
    """{'A': codes, 'B': codes}, one int8 code per row, from the state columns
    (`swingref run --state`, simulate(state=True)); None without them.

    The state after a step says what the axis did in it: `move` is a move to
    a circle point (repositioning, or an angle change in hold) not yet ended,
    `return` the moves back to 0 on release, `hold` an axis standing on its
    circle point (in hold, or waiting for the other axis's move), `lead-in`,
    `swing` and `lead-out` the running strokes and swing periods. The sample
    that ends a lead-in already counts as swing, the state after it says so.
    """
    if not has_state(trace):
        return None
    s = {name: _slot(trace, name) for name, (_, length) in IWORK_SLOTS.items() if length == 1}
    hold, back = s["holdMode"], s["returnToZero"]
    result = {}
    for axis, x in (("A", "a"), ("B", "b")):
        # A move sample advances the count; a move made due at the end of a
        # step (the second axis of a change in hold) has not moved yet.
        moving = s[f"{x}MoveActive"] & ~s[f"{x}MoveDone"] & _slot(trace, f"{x}Count")
        waiting = s[f"{x}MoveActive"] & s[f"{x}MoveDone"]
        cycling = s[f"{x}Cycling"]
        taken = s[f"{x}RepositionTaken"]
        if axis == "A":
            leaving = cycling & (~s["runLatch"] | taken)
            leading_in = ~cycling & s["runLatch"] & ~taken & ~s["bCycling"]
        else:
            leaving = cycling & (~s["bStarted"] | taken)
            leading_in = ~cycling & s["bStarted"] & ~taken
        code = np.full(len(hold), IDLE, dtype=np.int8)
        running = ~hold
        code[running & leading_in] = LEAD_IN
        code[running & cycling & ~leaving] = SWING
        code[running & leaving] = LEAD_OUT
        code[running & waiting] = HOLD
        code[running & moving] = MOVE
        code[hold & ~back] = HOLD
        code[hold & ~back & moving] = MOVE
        code[hold & back & moving] = RETURN
        result[axis] = code
    return result


def spans(codes):
    """(first row, end row, code) of each run of equal codes."""
    codes = np.asarray(codes)
    if len(codes) == 0:
        return []
    edges = np.flatnonzero(np.diff(codes)) + 1
    starts = np.concatenate(([0], edges))
    ends = np.concatenate((edges, [len(codes)]))
    return [(int(a), int(b), int(codes[a])) for a, b in zip(starts, ends)]
