"""Pictures of a trace: each axis's motion over time and the path of (A, B).

    python3 -m swingref.plot [TRACE.csv | TRACE.mat | SCENARIO.toml] -o FILE.png|.svg|.pdf
        [--from SECONDS] [--to SECONDS] [--compare OTHER]
    python3 -m swingref.plot --sweep RESULTS.csv --x KEY [--y KEY] --metric NAME -o FILE.png

A scenario is run first (with its plan and state columns), a block of steps
at a time, each reduced to the rows drawn (the extremes of every output in
each of 2000 runs of steps, and the rows around each change of phase or
plan), so that its memory does not grow with the run; without an input, the
default scenario of `swingref run`. --from and --to draw a window of the run;
--compare overlays a second trace (or scenario) in dashed lines, both shown
whole. A trace of some of the outputs (`swingref run --columns`)
draws the panels it has and names the columns it lacks. Long traces are
thinned for drawing to the extremes of each pixel column, so every peak stays
visible. Phases are drawn from the state
columns (`swingref run --state`), the plan in the title and the swing
amplitude from the latched plan in the state columns or the plan columns
(`--plan`). With --sweep, a summary figure of `swingref sweep`'s results over
the grid: a heat map over two varied keys, a line over one, with the boundary
of the runs that exceeded a limit and the --limit contour. Exit status 0 on
success, 1 when the picture cannot be written or memory runs out, 2 for bad
usage or an input that cannot be read.
"""

import argparse
import math
import os
import stat
import sys
import tempfile

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.collections import LineCollection
from matplotlib.figure import Figure
from matplotlib.patches import Circle, Patch, Rectangle

from . import IWORK_SLOTS, RWORK_SLOTS, PHASES, ScenarioError, SimulationError, TraceError
from . import phases as phases_of
from . import Model, read_trace
from ._phases import IDLE, spans
from ._swingref import axis_phases
from ._swingref import (AXIS_OUTPUTS, IWORK_COLUMNS, OUTPUT_NAMES, PEAK_FIELDS, PLAN_COLUMNS,
                        PLAN_VECTORS, RWORK_COLUMNS, STEP_COLUMN, TIME_COLUMN)

CIRCLE_RADIUS = 7.4
FORMATS = ("png", "svg", "pdf")
SIZE_INCHES = (16, 9)
DPI = 100  # a PNG is 1600 x 900 pixels

AXIS_COLOURS = {"A": "#1f5fb4", "B": "#d62728"}
PHASE_COLOURS = {
    "lead-in": "#a6d96a",
    "swing": "#fee08b",
    "lead-out": "#fdae61",
    "move": "#c2a5cf",
    "hold": "#bdbdbd",
    "return": "#80cdc1",
}
# Each axis's outputs are (acceleration, velocity, position).
ACCELERATION, VELOCITY, POSITION = range(3)
DEFAULT_METRIC = PEAK_FIELDS[OUTPUT_NAMES.index(AXIS_OUTPUTS["A"][VELOCITY])]
# More points than this per line are thinned: about two per pixel column.
DRAWN_POINTS = 4000
PATH_POINTS = 20000


class PlotError(Exception):
    """A picture that cannot be drawn or written; the message says why."""


def _needed(name):
    """The columns a picture reads: steps, times, outputs, plan inputs, the
    executor's IWork (for the phases) and the RWork slots of the latched plan."""
    if name in (STEP_COLUMN, TIME_COLUMN) + OUTPUT_NAMES + PLAN_COLUMNS + IWORK_COLUMNS:
        return True
    first = [RWORK_SLOTS["planAccels"][0], RWORK_SLOTS["planBreaks"][0] + 5]
    return name in {RWORK_COLUMNS[i] for i in first}


# A scenario is run in blocks of this many steps, each reduced to the rows a
# picture needs before the next is run: memory does not grow with the run.
BLOCK_STEPS = 1 << 16
# The runs of steps each output is reduced over: more than the time panels'
# pixel columns, so that every pixel column has its extremes.
BUCKETS = 2000


class ReducedTrace(dict):
    """The rows of a run a picture needs, column name -> array; row_period is
    the time one row stands for up to the next kept row of the same phase (one
    sample), where a whole trace's rows are next to each other."""

    row_period = None


def _change_state(block):
    """Per row, what a change of which is drawn: each axis's phase, the
    latched plan and the plan on the inputs, as bits (a NaN equals itself)."""
    a, b = axis_phases(np.column_stack([block[n] for n in IWORK_COLUMNS]).astype(np.int32))
    plan_columns = [block[n] for n in _plan_columns()]
    state = np.column_stack([a.astype(np.float64), b.astype(np.float64)] + plan_columns)
    return state.view(np.int64)


def _plan_columns():
    """The columns latched_plans() and input_plans() read."""
    breaks, accels, stroke = PLAN_VECTORS
    latched = [RWORK_COLUMNS[RWORK_SLOTS["planAccels"][0]],
               RWORK_COLUMNS[RWORK_SLOTS["planBreaks"][0] + 5]] + \
        [IWORK_COLUMNS[IWORK_SLOTS["strokeCounts"][0] + i] for i in (1, 2, 3)]
    return latched + [accels[0], stroke[1], stroke[2], stroke[3], breaks[5]]


def _kept_rows(block, first, bucket, previous):
    """The rows of one block to keep, and its last change state: in each
    bucket of steps the first row and the rows of each output's smallest and
    largest value, the rows on either side of a change of phase or plan
    (`previous`: the change state of the block before's last row), and the
    block's last row."""
    steps = block[STEP_COLUMN]
    rows = np.flatnonzero(steps >= first)
    state = _change_state(block)
    head = previous if previous is not None else state[:1]
    changed = np.flatnonzero(np.any(np.vstack([head, state[:-1]]) != state, axis=1))
    keep = [changed, np.maximum(changed - 1, 0), [len(steps) - 1]]
    if len(rows):
        k = (steps[rows] - first) // bucket
        starts = np.flatnonzero(np.diff(k, prepend=k[0] - 1))
        ends = np.append(starts[1:], len(rows)) - 1
        keep.append(rows[starts])
        for name in OUTPUT_NAMES:
            order = np.lexsort((block[name][rows], k))  # a NaN sorts last: it shows
            keep += [rows[order[starts]], rows[order[ends]]]
    index = np.unique(np.concatenate([np.asarray(r, dtype=np.int64) for r in keep]))
    return index[steps[index] >= first], state[-1:]


def run_reduced(source, start=None, end=None):
    """(trace, name) of a scenario's run, reduced as it runs to the rows a
    picture of its steps within [start, end] seconds needs (a ReducedTrace)."""
    model = Model(source, plan=True, state=True)
    try:
        rate = model.sample_rate
        first = 0 if start is None else max(0, math.ceil(start * rate))
        last = model.steps - 1 if end is None else min(model.steps - 1, math.floor(end * rate))
        bucket = max(1, math.ceil((last - first + 1) / BUCKETS))
        names = [n for n in model.columns if _needed(n)]
        parts = {n: [] for n in names}
        previous = None
        while model.steps_done <= last:
            block = model.run(steps=min(BLOCK_STEPS, last + 1 - model.steps_done))
            index, previous = _kept_rows(block, first, bucket, previous)
            for n in names:
                parts[n].append(block[n][index])
    finally:
        model.close()
    trace = ReducedTrace({n: np.concatenate(p) if p else np.zeros(0) for n, p in parts.items()})
    trace.row_period = 1.0 / rate
    return trace


def load(source, start=None, end=None):
    """(trace, name) of a trace file or a scenario file (run with plan and
    state columns, reduced to the rows drawn of its steps within [start, end]
    seconds); None is the default scenario."""
    if source is None:
        return run_reduced(None, start, end), "default scenario"
    name = os.path.basename(os.fsdecode(source))
    if os.fsdecode(source).lower().endswith(".toml"):
        return run_reduced(os.fspath(source), start, end), name
    return read_trace(source, columns=_needed), name


def window(trace, start=None, end=None):
    """The rows whose time t lies in [start, end] seconds (None: unbounded)."""
    if TIME_COLUMN not in trace or (start is None and end is None):
        return trace
    t = np.asarray(trace[TIME_COLUMN])
    keep = np.ones(len(t), dtype=bool)
    if start is not None:
        keep &= t >= start
    if end is not None:
        keep &= t <= end
    if keep.all():
        return trace
    return {name: np.asarray(values)[keep] for name, values in trace.items()}


def thinned(t, y, points=DRAWN_POINTS):
    """(t, y) with at most about `points` samples: in each of points/3 runs of
    samples, the first, the smallest and the largest, in time order, so a
    line drawn through them has every extreme a full line would show."""
    n = len(t)
    if n <= points:
        return t, y
    buckets = points // 3
    edges = np.linspace(0, n, buckets + 1).astype(np.int64)
    y = np.asarray(y)
    keep = [edges[:-1], [n - 1]]
    finite = np.where(np.isfinite(y), y, 0.0)
    for lo, hi in zip(edges[:-1], edges[1:]):
        part = finite[lo:hi]
        keep.append([lo + int(np.argmin(part)), lo + int(np.argmax(part))])
    index = np.unique(np.concatenate([np.asarray(k, dtype=np.int64) for k in keep]))
    return np.asarray(t)[index], y[index]


def sample_rate(trace):
    """Samples per second: from a row's step and time, or without the step
    column from the rows' spacing (taken as one step)."""
    t = np.asarray(trace[TIME_COLUMN])
    if STEP_COLUMN not in trace:
        spacing = np.diff(t)
        return float(1.0 / np.median(spacing)) if len(spacing) and np.median(spacing) > 0 \
            else math.nan
    step = trace[STEP_COLUMN]
    positive = np.flatnonzero(t > 0)
    return float(step[positive[-1]] / t[positive[-1]]) if len(positive) else math.nan


def latched_plans(trace):
    """The distinct plans the executor latched (the plans it ran), in order,
    from the state columns; None without them. Each is a dict of A, o (ramp
    samples), s2, s3 (stroke counts) and period (samples)."""
    def rw(name, i=0):
        return trace.get(RWORK_COLUMNS[RWORK_SLOTS[name][0] + i])

    def iw(name, i=0):
        return trace.get(IWORK_COLUMNS[IWORK_SLOTS[name][0] + i])

    return _distinct([rw("planAccels"), iw("strokeCounts", 1), iw("strokeCounts", 2),
                      iw("strokeCounts", 3), rw("planBreaks", 5)])


def input_plans(trace):
    """The distinct plans on the executor's plan inputs, from the plan columns;
    None without them."""
    breaks, accels, stroke = PLAN_VECTORS
    columns = [trace.get(n) for n in (accels[0], stroke[1], stroke[2], stroke[3], breaks[5])]
    if any(c is None for c in columns):
        return None
    columns[1:4] = [np.trunc(c) for c in columns[1:4]]  # as the executor latches them
    return _distinct(columns)


def plans(trace):
    """The plans to draw: those latched when the state columns are there,
    else those on the inputs; None without either."""
    latched = latched_plans(trace)
    return latched if latched is not None else input_plans(trace)


def _distinct(columns):
    if any(c is None for c in columns):
        return None
    seen, found = set(), []
    for row in np.stack(columns, axis=1):
        if row.tobytes() in seen or not np.any(row):  # all 0: nothing latched, or the rest plan
            continue
        seen.add(row.tobytes())
        values = row.tolist()
        found.append(dict(zip(("A", "o", "s2", "s3", "period"), [abs(values[0])] + values[1:])))
    return found


def amplitude(plan, rate):
    """The swing amplitude the plan drives: the stroke's length, peak speed
    A * o / rate times s2 / rate."""
    return plan["A"] * plan["o"] / rate * plan["s2"] / rate


def _drawn(found, rate):
    """The first three plans whose amplitude can be drawn."""
    return [p for p in found or [] if math.isfinite(amplitude(p, rate))][:3]


def _amplitude_label(found, rate):
    amps = ", ".join(f"\u00b1{amplitude(p, rate):.4g}" for p in _drawn(found, rate))
    return "swing amplitude " + amps if amps else None


def _plan_text(plan, rate):
    amp = amplitude(plan, rate)
    angle = math.degrees(amp / 25.0)
    return (f"A = {plan['A']:g}, peak speed {plan['A'] * plan['o'] / rate:g}, "
            f"ramps {plan['o']:g} samples, stroke {plan['s3']:g} samples, "
            f"period {plan['period']:g} samples ({plan['period'] / rate:g} s), "
            f"swing amplitude \u00b1{amp:.4g} (\u2248 {angle:.3g}\u00b0)")


def _steps(trace, rate):
    """How many steps the rows span: a trace of every N-th step has fewer rows."""
    if STEP_COLUMN not in trace:
        t = np.asarray(trace[TIME_COLUMN])
        return int(round((t[-1] - t[0]) * rate)) + 1 if len(t) and math.isfinite(rate) else len(t)
    step = np.asarray(trace[STEP_COLUMN])
    return int(step[-1] - step[0]) + 1 if len(step) else 0


def _title(trace, name, found, rate):
    n = _steps(trace, rate)
    t = trace[TIME_COLUMN]
    start = float(t[0]) if len(t) else 0.0
    span = f"{n / rate:g} s" if start == 0 else f"{n / rate:g} s from {start:g} s"
    head = f"swingref: {name}, {n} steps at {rate:g} samples/s ({span})"
    missing = [c for c in OUTPUT_NAMES if c not in trace]
    if missing:
        head += (f"\nnot in the trace, so not drawn: {', '.join(missing)} "
                 "(swingref run writes every output unless --columns leaves some out)")
    if found is None:
        return head + "\nno plan columns in the trace (swingref run --plan or --state adds them)"
    if not found:
        unrun = input_plans(trace)
        if latched_plans(trace) is None:
            return head + "\nno swing plan: every plan on the executor's inputs is the rest plan"
        if unrun:
            return head + "\nno swing run; plan on the inputs: " + _plan_text(unrun[0], rate)
        return head + "\nno swing run: the executor latched no plan"
    lines = [("plan: " if i == 0 else "then: ") + _plan_text(p, rate)
             for i, p in enumerate(found[:3])]
    if len(found) > 3:
        lines.append(f"and {len(found) - 3} more plans")
    return "\n".join([head] + lines)


def _require(trace):
    if TIME_COLUMN not in trace:
        raise PlotError(f"the trace has no time column {TIME_COLUMN}: nothing to draw against")
    if not any(c in trace for c in OUTPUT_NAMES):
        raise PlotError("the trace has none of the outputs " + ", ".join(OUTPUT_NAMES) +
                        ": nothing to draw")


def figure(trace, name="trace", compare=None, compare_name="other"):
    """The picture of a trace (a dict of columns, as simulate() returns) as a
    matplotlib Figure, drawn without pyplot; compare, a second trace, is
    drawn over it in dashed lines."""
    _require(trace)
    if compare is not None:
        _require(compare)
    t = np.asarray(trace[TIME_COLUMN])
    rate = sample_rate(trace)
    found = plans(trace) if math.isfinite(rate) and rate > 0 else None
    phase = phases_of(trace)

    fig = Figure(figsize=SIZE_INCHES, dpi=DPI)
    FigureCanvasAgg(fig)
    title = _title(trace, name, found, rate)
    top = 0.91 - 0.027 * (title.count("\n") + 1)
    grid = fig.add_gridspec(4, 2, width_ratios=(2.3, 1), height_ratios=(0.45, 1, 1, 1),
                            left=0.055, right=0.975, bottom=0.07 if compare is None else 0.1,
                            top=top, wspace=0.16,
                            hspace=0.12)
    strip = fig.add_subplot(grid[0, 0])
    pos = fig.add_subplot(grid[1, 0], sharex=strip)
    vel = fig.add_subplot(grid[2, 0], sharex=strip)
    acc = fig.add_subplot(grid[3, 0], sharex=strip)
    path = fig.add_subplot(grid[:, 1])

    _draw_phases(strip, t, phase, getattr(trace, "row_period", None))
    for ax, quantity, unit in ((pos, POSITION, "position\n(length units)"),
                               (vel, VELOCITY, "velocity\n(length units/s)"),
                               (acc, ACCELERATION, "acceleration\n(length units/s\u00b2)")):
        names = [outputs[quantity] for outputs in AXIS_OUTPUTS.values()]
        if not any(n in trace for n in names):
            ax.text(0.5, 0.5, f"no {' or '.join(names)} column in the trace",
                    transform=ax.transAxes, ha="center", va="center", color="#707070")
            ax.set_yticks([])
        for axis, outputs in AXIS_OUTPUTS.items():
            if outputs[quantity] in trace:
                ax.plot(*thinned(t, trace[outputs[quantity]]), color=AXIS_COLOURS[axis],
                        lw=1.1, label=f"axis {axis}")
            if compare is not None and outputs[quantity] in compare:
                ax.plot(*thinned(np.asarray(compare[TIME_COLUMN]), compare[outputs[quantity]]),
                        color=AXIS_COLOURS[axis], lw=1.0, ls="--", alpha=0.7,
                        label=f"axis {axis}, {compare_name}")
        ax.set_ylabel(unit)
        ax.grid(True, color="#e0e0e0", lw=0.6)
        ax.axhline(0.0, color="#909090", lw=0.6)
    label = _amplitude_label(found, rate)
    for p in _drawn(found, rate):
        amp = amplitude(p, rate)
        for y in (amp, -amp):
            pos.axhline(y, color="#606060", lw=0.8, ls=":", label=label)
            label = None
    # Above the plots, clear of any data, beside the phases; with a compared
    # trace it is too long for that, and goes below the time axis.
    handles, labels = pos.get_legend_handles_labels()
    if compare is None:
        strip.legend(handles, labels, loc="lower right", bbox_to_anchor=(1.0, 1.0),
                     ncol=len(handles), fontsize=9, frameon=False, borderaxespad=0.1)
    else:
        fig.legend(handles, labels, loc="lower left", bbox_to_anchor=(0.05, 0.0),
                   ncol=len(handles), fontsize=9, frameon=False)
    for ax in (strip, pos, vel):
        ax.tick_params(labelbottom=False)
    acc.set_xlabel("time (s)")
    # Both traces whole: a compared trace may run on after the first ends.
    times = [t] + ([np.asarray(compare[TIME_COLUMN])] if compare is not None else [])
    times = [x for x in times if len(x)]
    if times:
        first, last = min(x[0] for x in times), max(x[-1] for x in times)
        acc.set_xlim(first, last if last > first else first + 1)

    _draw_path(fig, path, trace, t, found, rate, phase, compare, compare_name)
    fig.suptitle(title, x=0.055, ha="left", fontsize=11,
                 linespacing=1.5)
    return fig


def _draw_phases(ax, t, phase, row_period=None):
    ax.set_yticks([0.5, 1.5], ["axis B", "axis A"])
    ax.set_ylim(0, 2)
    ax.tick_params(left=False)
    for side in ("top", "right", "left"):
        ax.spines[side].set_visible(False)
    if phase is None:
        ax.text(0.5, 1.0, "no state columns: phases not shown (swingref run --state adds them)",
                transform=ax.get_yaxis_transform(), ha="center", va="center", color="#707070")
        ax.set_yticks([])
        return
    # A row stands for the time to the next row, or for one sample when the
    # rows between kept ones were left out.
    dt = row_period or ((t[1] - t[0]) if len(t) > 1 else 1.0)
    present = set()
    for row, axis in ((1, "A"), (0, "B")):
        for first, end, code in spans(phase[axis]):
            if code == IDLE:
                continue
            present.add(code)
            ax.broken_barh([(t[first], t[end - 1] - t[first] + dt)], (row + 0.12, 0.76),
                           color=PHASE_COLOURS[PHASES[code]], lw=0)
    handles = [Patch(color=PHASE_COLOURS[PHASES[c]], label=PHASES[c]) for c in sorted(present)]
    if handles:
        legend = ax.legend(handles=handles, loc="lower left", bbox_to_anchor=(0.0, 1.0),
                           ncol=len(handles), fontsize=9, frameon=False, borderaxespad=0.1,
                           handlelength=1.5, title="phases", title_fontsize=9, alignment="left")
        ax.add_artist(legend)  # stays when the axes' legend goes above the strip too


def _draw_path(fig, ax, trace, t, found, rate, phase, compare=None, compare_name="other"):
    positions = [AXIS_OUTPUTS[axis][POSITION] for axis in ("A", "B")]
    if all(p in trace for p in positions):
        a, b = (np.asarray(trace[p], dtype=np.float64) for p in positions)
    else:
        a = b = np.zeros(0)
        ax.text(0.5, 0.06, f"no path: the trace lacks {' or '.join(positions)}",
                transform=ax.transAxes, ha="center", color="#707070")
    ax.add_patch(Circle((0, 0), CIRCLE_RADIUS, fill=False, ls="--", lw=1.0, color="#404040",
                        label=f"circle, radius {CIRCLE_RADIUS:g}"))
    label = _amplitude_label(found, rate)
    for p in _drawn(found, rate):
        amp = amplitude(p, rate)
        ax.add_patch(Rectangle((-amp, -amp), 2 * amp, 2 * amp, fill=False, ls=":", lw=1.0,
                               color="#606060", label=label))
        label = None
    if len(a) > 1:
        # A path is thinned by taking every k-th point: at this many points
        # per panel, no corner a pixel could show is lost.
        every = max(1, math.ceil(len(a) / PATH_POINTS))
        index = np.unique(np.append(np.arange(0, len(a), every), len(a) - 1))
        points = np.stack([a[index], b[index]], axis=1)
        segments = np.stack([points[:-1], points[1:]], axis=1)
        line = LineCollection(segments, cmap="viridis", lw=1.6)
        line.set_array(t[index][1:])
        ax.add_collection(line)
        # Just below the panel, wherever its equal aspect puts it.
        bar = fig.colorbar(line, cax=ax.inset_axes([0.0, -0.2, 1.0, 0.035]),
                           orientation="horizontal")
        bar.set_label("time (s)")
    if phase is not None:
        both = (phase["A"] == PHASES.index("hold")) & (phase["B"] == PHASES.index("hold"))
        holds = [first for first, _, held in spans(both) if held]
        if holds:
            ax.plot(a[holds], b[holds], "o", ms=6, mfc="none", mec="black",
                    label="hold reached")
    ax.plot([0], [0], "+", color="black", ms=10, label="rest position (0, 0)")
    extent = [CIRCLE_RADIUS] + [amplitude(p, rate) for p in _drawn(found, rate)]
    if compare is not None and all(p in compare for p in positions):
        ca, cb = (np.asarray(compare[p], dtype=np.float64) for p in positions)
        every = max(1, math.ceil(len(ca) / PATH_POINTS))
        ax.plot(ca[::every], cb[::every], ls="--", lw=1.0, color="#555555",
                label=f"path, {compare_name}")
        extent += [float(np.max(np.abs(v[np.isfinite(v)]), initial=0.0)) for v in (ca, cb)]
    finite = np.concatenate([np.abs(a[np.isfinite(a)]), np.abs(b[np.isfinite(b)]), extent])
    r = 1.08 * float(np.max(finite))
    ax.set_xlim(-r, r)
    ax.set_ylim(-r, r)
    ax.set_aspect("equal", adjustable="box")
    ax.set_xlabel("axis A position (length units)")
    ax.set_ylabel("axis B position (length units)")
    ax.grid(True, color="#e8e8e8", lw=0.6)
    # Pinned to the top of its column, its legend above it: inside, the
    # legend covered the swing's square.
    ax.set_anchor("N")
    ax.legend(loc="lower center", bbox_to_anchor=(0.5, 1.0), ncol=2, fontsize=8, frameon=False,
              title="path of (A, B)", title_fontsize=10, borderaxespad=0.3)


def save(fig, target):
    """Writes the figure to target, in the format its extension names: to a
    temporary file beside it, renamed over it when complete, so a failure
    leaves no partial file. A target that exists and is not a regular file
    (a device, a pipe) is written straight through."""
    fmt = _format_of(target)
    target = os.fspath(target)
    try:
        info = os.stat(target)
    except FileNotFoundError:
        info = None
    except OSError as error:
        raise PlotError(f"cannot write {target}: {error.strerror}") from None
    if info is not None and not stat.S_ISREG(info.st_mode):
        try:
            with open(target, "wb") as out:
                fig.savefig(out, format=fmt)
        except OSError as error:
            raise PlotError(f"cannot write {target}: {error.strerror}") from None
        return
    directory, base = os.path.split(os.path.abspath(target))
    try:
        fd, temporary = tempfile.mkstemp(prefix=f".{base}.", suffix=".tmp", dir=directory)
    except OSError as error:
        raise PlotError(f"cannot write {target}: {error.strerror}") from None
    try:
        with os.fdopen(fd, "wb") as out:
            fig.savefig(out, format=fmt)
            out.flush()
            os.fchmod(out.fileno(), stat.S_IMODE(info.st_mode) if info else _new_file_mode())
        os.replace(temporary, target)
    except BaseException as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        if isinstance(error, OSError):
            raise PlotError(f"cannot write {target}: {error.strerror or error}") from None
        raise


def _new_file_mode():
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


def _format_of(target):
    ext = os.path.splitext(os.fsdecode(target))[1].lower().lstrip(".")
    if ext not in FORMATS:
        raise PlotError(f"{os.fsdecode(target)}: the picture's format comes from its extension:"
                        f" .{', .'.join(FORMATS)}")
    return ext


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m swingref.plot",
        description="Draws a swingref trace: each axis's position, velocity and acceleration "
                    "over time with the phases, and the path of (A, B) in the plane.",
        epilog="example: swingref run --plan --state -o out/run.csv && "
               "python3 -m swingref.plot out/run.csv -o out/run.png")
    parser.add_argument("input", nargs="?",
                        help="a trace (.csv or .mat) or a scenario (.toml); "
                             "without it the default scenario")
    parser.add_argument("-o", "--output", required=True, help="the picture: .png, .svg or .pdf")
    parser.add_argument("--from", dest="start", type=float, metavar="SECONDS",
                        help="draw from this time on")
    parser.add_argument("--to", dest="end", type=float, metavar="SECONDS",
                        help="draw up to this time")
    parser.add_argument("--compare", metavar="OTHER",
                        help="a second trace or scenario, drawn over the first in dashed lines")
    parser.add_argument("--sweep", metavar="RESULTS.csv",
                        help="draw the results of `swingref sweep` instead of a trace")
    parser.add_argument("--x", metavar="KEY", help="with --sweep: the varied key across")
    parser.add_argument("--y", metavar="KEY",
                        help="with --sweep: the varied key up (a heat map); without it a line")
    parser.add_argument("--metric", metavar="NAME", default=DEFAULT_METRIC,
                        help=f"with --sweep: the summary figure drawn (default {DEFAULT_METRIC})")
    parser.add_argument("--limit", metavar="VALUE", type=float,
                        help="with --sweep: also draw where the figure equals VALUE")
    args = parser.parse_args(argv)

    def fail(message, status):
        print(f"swingref.plot: error: {message}", file=sys.stderr)
        return status

    try:
        _format_of(args.output)
    except PlotError as error:
        return fail(error, 2)
    if args.start is not None and args.end is not None and args.start >= args.end:
        return fail(f"--from {args.start:g} is not before --to {args.end:g}", 2)
    if args.sweep is not None:
        return _main_sweep(args, fail)
    try:
        trace, name = load(args.input, args.start, args.end)
        trace = window(trace, args.start, args.end)
        if len(trace.get(TIME_COLUMN, [0])) == 0:
            windowed = args.start is not None or args.end is not None
            raise PlotError(_window_text(args) + " holds no rows of " + name if windowed
                            else f"{name} has no rows to draw")
        other, other_name = (None, None)
        if args.compare is not None:
            other, other_name = load(args.compare, args.start, args.end)
            other = window(other, args.start, args.end)
        fig = figure(trace, name, other, other_name)
    except (ScenarioError, TraceError, PlotError) as error:
        return fail(error, 2)
    except SimulationError as error:
        return fail(error, 1)
    except MemoryError:
        return fail("out of memory while reading or running the input; draw a part of it "
                    "with --from and --to, or a trace of fewer rows (swingref run --every N)", 1)
    try:
        save(fig, args.output)
    except PlotError as error:
        return fail(error, 1)
    return 0


def _window_text(args):
    parts = ([f"--from {args.start:g}"] if args.start is not None else []) + \
        ([f"--to {args.end:g}"] if args.end is not None else [])
    return " and ".join(parts)


def _main_sweep(args, fail):
    from .sweep_plot import SweepPlotError, read_results, sweep_figure
    if args.x is None or args.input is not None:
        return fail("--sweep RESULTS.csv takes --x KEY (and --y KEY, --metric NAME), no trace", 2)
    try:
        fig = sweep_figure(read_results(args.sweep), args.x, args.metric, args.y, args.limit)
    except SweepPlotError as error:
        return fail(error, 2)
    try:
        save(fig, args.output)
    except PlotError as error:
        return fail(error, 1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
