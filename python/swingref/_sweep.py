"""Parameter studies: the rows of `swingref sweep` as a pandas DataFrame, run
in threads here or mapped over the workers of a Dask cluster."""

import numbers
import os
import warnings
from collections.abc import Mapping

from . import _swingref
from ._swingref import SweepError
from ._summary import limit_texts, scenario_text

# Runs per Dask task: enough to outweigh a task's own cost, few enough to
# share a study of a few thousand runs among many workers.
RUNS_PER_TASK = 250


def _value_text(value):
    if isinstance(value, bool):
        raise TypeError("a varied value is a number, not a bool")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))  # shortest digits that read back as the same double
    raise TypeError(f"a varied value is a number, not {type(value).__name__}")


def vary_texts(vary):
    """{'planner.swingAngle': [10, 20], 'planner.speedLimit': '0.5:1.5:0.5'} or
    ['KEY=...'] -> the command line's KEY=... texts."""
    if vary is None:
        return []
    if isinstance(vary, Mapping):
        texts = []
        for key, values in vary.items():
            if isinstance(values, str):
                texts.append(f"{key}={values}")
            elif isinstance(values, numbers.Real):
                texts.append(f"{key}={_value_text(values)}")
            else:
                texts.append(f"{key}=" + ",".join(_value_text(v) for v in values))
        return texts
    return [str(text) for text in vary]


def _run_range(text, source, vary, zip_, limits, module_path, first, count, force):
    """One task: the rows of runs first..first+count-1 (a worker's share)."""
    from . import _swingref as ext  # imported where the task runs
    path = module_path if module_path is not None else [str(ext.module_directory())]
    return ext.sweep_runs(text, source, vary, zip_, 1, limits, path, first, count, force)


def _checked(table, warned, first_warning, runs):
    """The table, once a study with runs in it is known not to have failed
    whole; a warning for the runs whose scenario warned."""
    if runs and len(table) == runs and table["error"].notna().all():
        raise SweepError(f"every run failed; the first: {table['error'].iloc[0]}")
    if warned:
        warnings.warn(f"{warned} of {runs} runs: {first_warning}"
                      + (" (the first)" if warned > 1 else ""), stacklevel=4)
    return table


def sweep(base, vary=None, *, zip=False, jobs=None, limits=None, client=None, force=False,
          module_path=None):
    """The rows of `swingref sweep` as a DataFrame. vary adds to (and for a
    key it names, replaces) the base's [sweep] table. Every key, value and
    module is checked before any run: SweepError names the bad variation. A
    relative module_path is taken from this process's directory, also on a
    cluster's workers. jobs: worker threads (default one per usable CPU; never
    more than the CPUs or the runs; at most SWEEP_MAX_JOBS)."""
    import pandas as pd

    text, source = scenario_text(base)
    vary = vary_texts(vary)
    limits = limit_texts(limits)
    path = None if module_path is None else [os.path.abspath(os.fsdecode(os.fspath(d)))
                                              for d in module_path]
    local = path if path is not None else [str(_swingref.module_directory())]
    jobs = int(jobs or 0)
    runs = _swingref.sweep_check(text, source, vary, bool(zip), jobs, limits, local, bool(force))
    if client is None:
        columns, warned, first = _swingref.sweep_runs(text, source, vary, bool(zip), jobs, limits,
                                                      local, 0, -1, bool(force))
        return _checked(pd.DataFrame(columns), warned, first, runs)
    firsts = list(range(0, runs, RUNS_PER_TASK))
    futures = client.map(_run_range, [text] * len(firsts), [source] * len(firsts),
                         [vary] * len(firsts), [bool(zip)] * len(firsts),
                         [limits] * len(firsts), [path] * len(firsts), firsts,
                         [RUNS_PER_TASK] * len(firsts), [True] * len(firsts), pure=False)
    parts = client.gather(futures)
    if not parts:
        parts = [_run_range(text, source, vary, bool(zip), limits, path, 0, 0, True)]
    table = pd.concat([pd.DataFrame(columns) for columns, _, _ in parts], ignore_index=True)
    warned = sum(w for _, w, _ in parts)
    first = next((f for _, w, f in parts if w), "")
    return _checked(table, warned, first, runs)
