"""swingref: the swing-reference blocks KELM (planner) and RUDA (executor) from Python.

The same modules the `swingref` command line runs, through the same stand-in
host, so traces are bit for bit those of `swingref run`:

    >>> import swingref
    >>> trace = swingref.simulate("examples/typical.toml", state=True)
    >>> trace["{a_position}"][1359]
    13.089999999999772

A scenario is a TOML file path, TOML text or a dict with the file's layout
(see scenario_toml); None is the default scenario of `swingref run`. Errors
are raised with the messages the command line prints: ScenarioError (a
ValueError) for a scenario that cannot be read, SimulationError (a
RuntimeError) for a model that cannot be built or a block that stopped it.

The block modules are loaded from the package's own directory, where the
build puts copies of them; module_path (a list of directories, searched in
order, like `swingref run --module-path`) loads others.
"""

import numbers
import os
from dataclasses import make_dataclass

import numpy as np

from . import _swingref
from ._phases import PHASES, phases
from ._scenario import scenario_source, scenario_toml
from ._swingref import __version__
from ._swingref import (INPUT_NAMES, IWORK_SLOTS, OUTPUT_NAMES, PLAN_COLUMNS, RWORK_SLOTS,
                        SUMMARY_FIELDS, ScenarioError, SimulationError, SweepError)
from ._swingref import (AXIS_OUTPUTS, BLOCK_INPUTS, INPUT_KEYS, IWORK_COLUMNS, MODEL_RATE,
                        PLAN_OUTPUTS, PLAN_VECTORS, RWORK_COLUMNS, STEP_COLUMN, TIME_COLUMN)
from ._summary import is_trace as _is_trace
from ._summary import limit_texts as _limit_texts
from ._summary import scenario_text as _scenario_text
from ._summary import summary_of_trace as _summary_of_trace
from . import _sweep
from ._sweep import SweepInterrupted, read_sweep
from ._trace import TraceError, read_trace

ScenarioError.__doc__ = (
    "A scenario that cannot be read (a ValueError): the message is the command line's, "
    "FILE:LINE:COLUMN: KEY: what is wrong (a dict's by its key path alone).")
SimulationError.__doc__ = (
    "A model that cannot be built (a module that cannot be found or loaded) or a block "
    "that stopped the run (a RuntimeError); the message says which and why.")
SweepError.__doc__ = (
    "A parameter study that cannot be run (a ValueError): a bad variation, grid, job "
    "count or module path, named by the sweep() argument it came from, or a study whose "
    "every run failed.")

__all__ = [
    "AXIS_OUTPUTS", "BLOCK_INPUTS", "INPUT_KEYS", "INPUT_NAMES", "IWORK_SLOTS", "MODEL_RATE",
    "Model", "OUTPUT_NAMES", "PHASES", "PLAN_COLUMNS", "PLAN_OUTPUTS", "Plan", "RWORK_SLOTS",
    "ScenarioError", "SUMMARY_FIELDS", "SimulationError", "SweepError", "SweepInterrupted",
    "TraceError", "default_scenario", "phases", "plan", "read_sweep", "read_trace",
    "scenario_toml", "simulate", "summary", "sweep",
]

# The names the documentation shows, as the extension has them from the
# model's interface: each docstring below is a template of these.
_ACCELERATION, _VELOCITY, _POSITION = range(3)  # AXIS_OUTPUTS' order
_PLANNER_KEYS = _swingref.PLAN_FIELDS[:len(BLOCK_INPUTS["planner"])]
_DOC_NAMES = {
    "outputs": ", ".join(OUTPUT_NAMES),
    "a_position": AXIS_OUTPUTS["A"][_POSITION],
    "a_velocity": AXIS_OUTPUTS["A"][_VELOCITY],
    "planner_keys": ", ".join(_PLANNER_KEYS),
    "planner_inputs": ", ".join(BLOCK_INPUTS["planner"]),
    "executor_inputs": ", ".join(BLOCK_INPUTS["executor"]),
    "run_command": BLOCK_INPUTS["executor"][0],
    "breaks": PLAN_OUTPUTS[0], "accels": PLAN_OUTPUTS[1], "stroke": PLAN_OUTPUTS[2],
    "step": STEP_COLUMN, "time": TIME_COLUMN,
    "plan_columns": ", ".join(f"{v[0]}..{len(v) - 1}" for v in PLAN_VECTORS),
    "iwork_columns": f"{IWORK_COLUMNS[0]}..{IWORK_COLUMNS[-1]}",
    "rwork_columns": f"{RWORK_COLUMNS[0]}..{RWORK_COLUMNS[-1]}",
    "angle_key": INPUT_KEYS[BLOCK_INPUTS["planner"][0]],
    "run_key": INPUT_KEYS[BLOCK_INPUTS["executor"][0]],
}
__doc__ = __doc__.format(**_DOC_NAMES)


def _documented(thing):
    thing.__doc__ = thing.__doc__.format(**_DOC_NAMES)
    return thing


Plan = make_dataclass("Plan", _swingref.PLAN_FIELDS, frozen=True)
Plan.__doc__ = """A swing plan and the figures `swingref plan` prints with it.

The planner's inputs ({planner_keys}), the
plan's three vectors ({breaks}: 6 sample counts, the segment starts of a
swing period, then its length; {accels}: 6 accelerations, one per
segment; {stroke}: 4 sample counts), then the figures the run summary
shows under the same names: periodSamples, rampSamples, strokeSamples,
cycleMid (half the period, where a stop is taken up), bStartCount (A's count
at which B starts), arcLength, accel (A after the speed-limit clamp),
peakSpeed, clamped, restPlan (all sixteen values 0), rampTime,
periodSeconds and restCause (why the plan rests, as a name; None for a
plan).""".format(**_DOC_NAMES)


def plan(angle, speed, accel, rate):
    """The plan of swing angle (degrees), speed limit, ramp acceleration and
    sampling rate (samples/s), as the planner block computes it."""
    return Plan(**_swingref.plan(float(angle), float(speed), float(accel), float(rate)))


def default_scenario():
    """The TOML text of the scenario `swingref run` runs without one."""
    return _swingref.default_scenario_toml()


def _module_path(module_path):
    """None (the package's directory) or a list of directories; one directory
    may be given alone."""
    if module_path is None:
        return None
    if isinstance(module_path, (str, bytes, os.PathLike)):
        module_path = [module_path]
    return [os.fsdecode(os.fspath(d)) for d in module_path]


def _flag(name, value):
    """A column choice: True or False (a string such as "no" would be true)."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, not {value!r}")
    return bool(value)


def _check_input_names(names):
    for name in names:
        if name not in INPUT_NAMES:
            raise KeyError(f"{name!r} is not an input; the inputs are {', '.join(INPUT_NAMES)}")


@_documented
def simulate(scenario=None, plan=False, state=False, *, module_path=None):
    """Runs the scenario through both blocks: column name -> NumPy array.

    The columns of `swingref run [--plan] [--state]`, in its order: {step}
    (int64), {time}, {outputs}, with plan=True the plan inputs {plan_columns},
    with state=True the executor's work vectors {iwork_columns} and
    {rwork_columns} (all float64).
    """
    file, text, source = scenario_source(scenario)
    return _swingref.simulate(file, text, source, _flag("plan", plan), _flag("state", state),
                              _module_path(module_path))


@_documented
class Model(_swingref.Model):
    """A model stepped from Python, for closed-loop use.

    Step n feeds the scenario's signals at step n, then any inputs given for
    the step (they last that step only), then runs the blocks; a step given
    nothing is step n of simulate(scenario). The inputs are INPUT_NAMES:
    {planner_inputs} (the planner's) and
    {executor_inputs} (the executor's).
    Steps may go on past the scenario's `steps`: every signal keeps its last
    value. plan and state choose the columns of run() and row() as for
    simulate().

        with swingref.Model("examples/typical.toml") as m:
            {outputs} = m.step({run_command}=1)
            block = m.run({{"{run_command}": np.ones(500)}})  # 500 steps, columns as simulate's

    A block that stops the run raises SimulationError, at that step and
    every later one, until reset().
    """

    def __init__(self, scenario=None, plan=False, state=False, *, module_path=None):
        """Builds the model of `scenario` (a file path, TOML text, a dict, or None for
        the default scenario, as simulate() takes it) and starts its run at step 0.
        plan and state add the plan inputs and the executor's work vectors to the
        columns of run() and row(); module_path loads other block modules."""
        file, text, source = scenario_source(scenario)
        super().__init__(file, text, source, _flag("plan", plan), _flag("state", state),
                         _module_path(module_path))

    def step(self, **inputs):
        """One step with the given inputs (INPUT_NAMES) in place of the scenario's; returns
        the outputs, in OUTPUT_NAMES' order. A NaN, or a block rate the block truncates to
        another rate than the model's, is taken with a UserWarning, as a scenario's is."""
        _check_input_names(inputs)
        return super().step(**inputs)

    def run(self, inputs=None, steps=None):
        """Runs a block of steps: column name -> NumPy array, as simulate() gives them.

        inputs maps input names to one value per step (any 1-D array-like, all
        the same length) or to a number for every step. steps is the block's
        length; without it, the arrays' length, or without arrays the rest of
        the scenario's steps.
        """
        inputs = dict(inputs or {})
        slots = []
        lengths = set()
        _check_input_names(inputs)
        if steps is not None and (isinstance(steps, (bool, np.bool_)) or
                                  not isinstance(steps, numbers.Integral)):
            raise TypeError(f"steps must be a whole number, not {steps!r}")
        for name, values in inputs.items():
            array = np.asarray(values, dtype=np.float64)
            if array.ndim > 1:
                raise ValueError(f"{name}: one value per step, not an array of shape {array.shape}")
            if array.ndim == 1:
                lengths.add(len(array))
            slots.append((INPUT_NAMES.index(name), array))
        if len(lengths) > 1:
            raise ValueError(f"the input arrays differ in length: {sorted(lengths)}")
        if steps is None:
            steps = lengths.pop() if lengths else max(self.steps - self.steps_done, 0)
        elif lengths and lengths != {steps}:
            raise ValueError(f"steps={steps}, the input arrays have {lengths.pop()} values")
        steps = int(steps)
        slots = [(i, np.full(steps, a) if a.ndim == 0 else a) for i, a in slots]
        return self._run(slots, steps)

    @property
    def state(self):
        """The executor's work-vector slots by name (a tuple for a vector slot)."""
        iw, rw = self.iwork, self.rwork
        named = {}
        for slots, values in ((IWORK_SLOTS, iw), (RWORK_SLOTS, rw)):
            for name, (first, length) in slots.items():
                part = values[first:first + length].tolist()
                named[name] = part[0] if length == 1 else tuple(part)
        return named

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


@_documented
def summary(trace=None, *, limits=None, sample_rate=None, module_path=None):
    """The run summary of `swingref run --summary`: figure name -> value, in
    SUMMARY_FIELDS' order.

    trace is a trace recorded with its state (simulate(..., state=True); with
    plan=True too for the plan figures, of which those of the planner's
    inputs are then NaN), or a scenario as simulate() takes it, which is run
    here with the figures of the command line, the planner's included.
    limits ({{'{a_velocity}': 1.2}} or ['{a_velocity}=1.2']) replace the scenario's [limits]
    for the same outputs; limitExceeded, limitOutput, limitStep and
    limitValue name the first step that broke one. Steps that never came are -1.
    """
    if _is_trace(trace):
        return _summary_of_trace(trace, limits, sample_rate)
    text, source = _scenario_text(trace)
    path = _module_path(module_path)
    path = path if path is not None else [str(_swingref.module_directory())]
    return _swingref.summarize_scenario(text, source, _limit_texts(limits), path)


@_documented
def sweep(base, vary=None, *, zip=False, jobs=None, limits=None, client=None, force=False,
          module_path=None, part=None, output=None, resume=False, runs_per_task=None,
          progress=None):
    """A parameter study: the table of `swingref sweep` as a pandas DataFrame,
    one row per run in grid order, the varied keys first, then the summary's
    figures and `error` (None, or why the run failed; its figures are then
    missing).

    vary maps scenario keys (INPUT_KEYS for the inputs) to a list of values or
    "START:STOP:STEP" / "v1,v2,..." text, e.g. {{"{angle_key}": "10:90:10",
    "{run_key}[1][0]": [2000, 3000]}}; it adds to the base's [sweep]
    table, replacing its entry for a key it names. The grid is every
    combination, the first key slowest; zip=True pairs the lists. Runs go to
    `jobs` threads (default one per usable CPU) that release the GIL; with
    client=dask.distributed.Client(...) they are mapped over the cluster's
    workers instead, which gives the same table. More than a million runs need
    force=True. part=(K, N) runs the K-th of N slices, as `sweep --part K/N`.
    Every key, value and module is checked before any run (SweepError); a
    study whose every run fails raises SweepError. The table's attrs hold its
    provenance; read_sweep reads a results file back with the same attrs.

    output=FILE writes the rows to FILE (CSV, or MAT for .mat) as they come,
    in grid order and bounded memory, locally and on a cluster, and returns
    FILE; resume=True then runs only the runs an interrupted or killed sweep
    into FILE left out. runs_per_task sets a cluster task's runs; progress a
    tqdm bar (default when standard error is a terminal). Ctrl-C stops the
    sweep within a second and raises SweepInterrupted (a KeyboardInterrupt)
    keeping the rows done: its table, or FILE; a cluster's tasks are cancelled.
    """
    return _sweep.sweep(base, vary, zip=zip, jobs=jobs, limits=limits, client=client, force=force,
                        module_path=_module_path(module_path), part=part, output=output,
                        resume=resume, runs_per_task=runs_per_task, progress=progress)
