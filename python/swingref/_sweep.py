"""Parameter studies: the rows of `swingref sweep` as a pandas DataFrame, run
in threads here or mapped over the workers of a Dask cluster."""

import numbers
import os
from collections.abc import Mapping

from . import _swingref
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


def sweep(base, vary=None, *, zip=False, jobs=None, limits=None, client=None, force=False,
          module_path=None):
    import pandas as pd

    text, source = scenario_text(base)
    vary = vary_texts(vary)
    limits = limit_texts(limits)
    path = None if module_path is None else [os.fsdecode(os.fspath(d)) for d in module_path]
    if client is None:
        local = path if path is not None else [str(_swingref.module_directory())]
        columns = _swingref.sweep_runs(text, source, vary, bool(zip), int(jobs or 0), limits,
                                       local, 0, -1, bool(force))
        return pd.DataFrame(columns)
    runs = _swingref.sweep_run_count(text, source, vary, bool(zip))
    if runs > 1_000_000 and not force:
        # The same refusal as a local sweep, before any task is sent.
        _swingref.sweep_runs(text, source, vary, bool(zip), 1, limits, [], 0, 0, False)
    firsts = list(range(0, runs, RUNS_PER_TASK))
    futures = client.map(_run_range, [text] * len(firsts), [source] * len(firsts),
                         [vary] * len(firsts), [bool(zip)] * len(firsts),
                         [limits] * len(firsts), [path] * len(firsts), firsts,
                         [RUNS_PER_TASK] * len(firsts), [True] * len(firsts), pure=False)
    parts = [pd.DataFrame(part) for part in client.gather(futures)]
    if not parts:
        return pd.DataFrame(_run_range(text, source, vary, bool(zip), limits, path, 0, 0, True))
    return pd.concat(parts, ignore_index=True)
