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
    """{KEY: [values] or 'START:STOP:STEP' or 'v1,v2,...'} or ['KEY=...'] ->
    the command line's KEY=... texts."""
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


def _run_lines(text, source, vary, zip_, limits, module_path, first, count):
    """One task of a study written to a file: its rows as CSV lines, and
    the version of swingref that ran them."""
    from . import _swingref as ext
    path = module_path if module_path is not None else [str(ext.module_directory())]
    lines, counts = ext.sweep_lines(text, source, vary, zip_, limits, path, first, count)
    counts["version"] = (ext.__version__, ext.COMMIT)
    return lines, counts


def _part(part):
    """(K, N) from (K, N), "K/N" or None (the whole study)."""
    if part is None:
        return 1, 1
    if isinstance(part, str):
        k, _, n = part.partition("/")
        try:
            return int(k), int(n)
        except ValueError:
            raise SweepError(f"part {part!r}: must be K/N, the K-th of N parts") from None
    k, n = part
    return int(k), int(n)


def _jobs(jobs):
    """None (one worker per usable CPU, 0 to the extension) or a whole number of workers."""
    if jobs is None:
        return 0
    if isinstance(jobs, bool) or not isinstance(jobs, numbers.Integral) or \
            not 1 <= jobs <= _swingref.SWEEP_MAX_JOBS:
        raise SweepError(f"jobs={jobs!r}: a sweep takes 1 to {_swingref.SWEEP_MAX_JOBS} "
                         "workers, or None for one per usable CPU")
    return int(jobs)


class SweepInterrupted(KeyboardInterrupt):
    """Ctrl-C stopped a sweep: `table` holds the rows done (in grid order),
    `output` names the file that holds them, marked incomplete."""

    def __init__(self, message, table=None, output=None):
        super().__init__(message)
        self.table = table
        self.output = output


def _loading_pandas():
    """pandas imported on a thread of its own while the runs (which release
    the GIL) go on, or None once it is loaded: a first sweep in a process would
    otherwise wait a third of a second for it after the last run. A failed
    import is left to the import that needs it, which then says why."""
    import sys
    import threading

    if "pandas" in sys.modules:
        return None

    def load():
        try:
            import pandas  # noqa: F401
        except Exception:  # raised again, and shown, by the import that needs it
            pass

    thread = threading.Thread(target=load, name="swingref-pandas", daemon=True)
    thread.start()
    return thread


def _checked(table, warned, first_warning, runs):
    """The table, once a study with runs in it is known not to have failed
    whole; a warning for the runs whose scenario warned."""
    if runs and len(table) == runs and table["error"].notna().all():
        raise SweepError(f"every run failed; the first: {table['error'].iloc[0]}")
    _warn(warned, first_warning, runs)
    return table


def _warn(warned, first_warning, runs):
    if warned:
        warnings.warn(f"{warned} of {runs} runs: {first_warning}"
                      + (" (the first)" if warned > 1 else ""), stacklevel=5)


def _progress_bar(progress, total, initial=0):
    """A tqdm bar on standard error (when it is a terminal, or when asked),
    or None where tqdm is not installed."""
    import sys
    if progress is False or (progress is None and not sys.stderr.isatty()):
        return None
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm(total=total, initial=initial, unit="run", file=sys.stderr, dynamic_ncols=True)


def _tasks_of(client, runs, runs_per_task):
    """Runs per task: as given, or enough tasks for every worker thread to
    get several (eight), from 1 to 2000 runs each."""
    if runs_per_task is not None:
        if int(runs_per_task) < 1:
            raise SweepError(f"runs_per_task {runs_per_task}: must be at least 1")
        return int(runs_per_task)
    threads = max(1, sum(client.nthreads().values()))
    return max(1, min(2000, -(-runs // (8 * threads))))


def _check_workers(client):
    """Every worker runs the client's swingref, or the rows would not be its."""
    from . import _swingref as ext

    def version():
        from swingref import _swingref
        return (_swingref.__version__, _swingref.COMMIT)

    mine = (ext.__version__, ext.COMMIT)
    for worker, theirs in client.run(version).items():
        if tuple(theirs) != mine:
            raise SweepError(f"worker {worker} runs swingref {theirs[0]} ({theirs[1]}), this "
                             f"process {mine[0]} ({mine[1]}): the rows would not be the same")


def _cluster_to_file(client, args, writer, runs_per_task, progress):
    """The study's missing runs mapped over the cluster, their rows written in
    grid order as tasks complete, no more than a window of tasks in flight."""
    from distributed import as_completed

    text, source, vary, zip_, limits, path = args
    start = writer.first_run + writer.resumed
    end = writer.first_run + writer.run_count
    per_task = _tasks_of(client, end - start, runs_per_task)
    firsts = list(range(start, end, per_task))
    window = max(2, 4 * sum(client.nthreads().values()))
    counts = {"failed": writer.resumed_failed, "broken": writer.resumed_broken, "warned": 0,
              "first_error": "", "first_warning": ""}
    bar = _progress_bar(progress, writer.run_count, writer.resumed)
    futures, ready, submitted, written = {}, {}, 0, 0
    pending = as_completed()

    def submit():
        nonlocal submitted
        while submitted < len(firsts) and submitted - written < window:
            first = firsts[submitted]
            future = client.submit(_run_lines, text, source, vary, zip_, limits, path, first,
                                   min(per_task, end - first), pure=False)
            futures[future.key] = (submitted, future)
            pending.add(future)
            submitted += 1

    try:
        submit()
        for future in pending:
            index, _ = futures.pop(future.key)
            ready[index] = future.result()
            future.release()
            while written in ready:
                lines, got = ready.pop(written)
                if tuple(got["version"]) != (_swingref.__version__, _swingref.COMMIT):
                    raise SweepError(f"a worker ran swingref {got['version'][0]}, this process "
                                     f"{_swingref.__version__}")
                writer.lines(lines, got["rows"])
                for key in ("failed", "broken", "warned"):
                    counts[key] += got[key]
                for key in ("first_error", "first_warning"):
                    counts[key] = counts[key] or got[key]
                written += 1
                if bar is not None:
                    bar.update(got["rows"])
            submit()
    except BaseException:
        # Cancelled on the cluster, their memory released, without a word.
        live = [f for _, f in futures.values()]
        client.cancel(live, force=True)
        for f in live:
            f.release()
        raise
    finally:
        if bar is not None:
            bar.close()
    return counts


def sweep(base, vary=None, *, zip=False, jobs=None, limits=None, client=None, force=False,
          module_path=None, part=None, output=None, resume=False, runs_per_task=None,
          progress=None):
    """The rows of `swingref sweep` as a DataFrame, or with output=FILE in that
    file (CSV, or MAT for .mat), written as they come in bounded memory. vary
    adds to (and for a key it names, replaces) the base's [sweep] table. Every
    key, value and module is checked before any run: SweepError names the bad
    variation. A relative module_path is taken from this process's directory,
    also on a cluster's workers. jobs: worker threads (default one per usable
    CPU; never more than the CPUs or the runs; at most SWEEP_MAX_JOBS).
    part=(K, N) or "K/N": only the K-th of N contiguous slices of the grid, as
    `swingref sweep --part`. resume=True takes up the rows an interrupted or
    killed sweep into `output` left and runs only the missing runs.
    runs_per_task: runs in each task of a cluster (default: eight tasks per
    worker thread, at most 2000 runs each). progress: a tqdm bar (default:
    when standard error is a terminal). Ctrl-C stops the sweep within a second
    and raises SweepInterrupted, which keeps the rows done (its table, or the
    file marked incomplete); on a cluster it cancels the study's tasks. The
    table's attrs hold its provenance (version, commit, base, base_text, vary,
    zip, limits, runs, first_run, run_count, part)."""
    text, source = scenario_text(base)
    vary = vary_texts(vary)
    limits = limit_texts(limits)
    path = None if module_path is None else [os.path.abspath(os.fsdecode(os.fspath(d)))
                                              for d in module_path]
    local = path if path is not None else [str(_swingref.module_directory())]
    jobs = _jobs(jobs)
    _swingref.sweep_check(text, source, vary, bool(zip), jobs, limits, local, bool(force))
    k, n = _part(part)
    if output is not None:
        return _sweep_to_file(client, (text, source, vary, bool(zip), limits, path), local, jobs,
                              force, (k, n), os.fspath(output), resume, runs_per_task, progress)
    if resume:
        raise SweepError("resume=True takes up the rows of output=FILE: give the results file")
    provenance = _swingref.sweep_provenance(text, source, vary, bool(zip), limits, k, n)
    start, runs = provenance["first_run"], provenance["run_count"]
    interrupted = False
    if client is None:
        bar = _progress_bar(progress, runs)
        tick = None if bar is None else (lambda done: bar.update(done - bar.n))
        loading = _loading_pandas()
        try:
            columns, warned, first, interrupted = _swingref.sweep_runs(
                text, source, vary, bool(zip), jobs, limits, local, start, runs, bool(force),
                tick)
            if bar is not None:
                bar.update(len(columns["error"]) - bar.n)
        finally:
            if bar is not None:
                bar.close()
        if loading is not None:
            loading.join()
        import pandas as pd
        table = pd.DataFrame(columns)
    else:
        import pandas as pd
        _check_workers(client)
        per_task = _tasks_of(client, runs, runs_per_task)
        firsts = list(range(start, start + runs, per_task))
        counts = [min(per_task, start + runs - f) for f in firsts]
        futures = client.map(_run_range, [text] * len(firsts), [source] * len(firsts),
                             [vary] * len(firsts), [bool(zip)] * len(firsts),
                             [limits] * len(firsts), [path] * len(firsts), firsts, counts,
                             [True] * len(firsts), pure=False)
        try:
            parts = client.gather(futures)
        except BaseException:
            client.cancel(futures, force=True)
            raise
        if not parts:
            parts = [_run_range(text, source, vary, bool(zip), limits, path, 0, 0, True)]
        table = pd.concat([pd.DataFrame(c) for c, _, _, _ in parts], ignore_index=True)
        warned = sum(w for _, w, _, _ in parts)
        first = next((f for _, w, f, _ in parts if w), "")
    table.attrs.update(provenance)
    if interrupted:
        table.attrs["incomplete"] = (len(table), runs)
        raise SweepInterrupted(f"the sweep was interrupted after {len(table)} of {runs} runs; "
                               "the exception's table holds them", table=table)
    return _checked(table, warned, first, runs)


def _sweep_to_file(client, args, local, jobs, force, part, output, resume, runs_per_task,
                   progress):
    text, source, vary, zip_, limits, path = args
    if client is None:
        provenance = _swingref.sweep_provenance(text, source, vary, zip_, limits, *part)
        bar = _progress_bar(progress, provenance["run_count"])
        tick = None if bar is None else (lambda done: bar.update(done - bar.n))
        try:
            got = _swingref.sweep_to_file(text, source, vary, zip_, jobs, limits, local,
                                          bool(force), part[0], part[1], output, bool(resume),
                                          tick)
        finally:
            if bar is not None:
                bar.close()
        done, planned = got["done"], got["planned"]
    else:
        _check_workers(client)
        writer = _swingref.StudyWriter(text, source, vary, zip_, limits, bool(force), part[0],
                                       part[1], output, bool(resume))
        planned = writer.run_count
        try:
            got = _cluster_to_file(client, args, writer, runs_per_task, progress)
        except KeyboardInterrupt:
            writer.finish()  # the rows done, marked incomplete (a MAT-file keeps its journal)
            raise SweepInterrupted(f"the sweep was interrupted; {output} holds the rows done, "
                                   "resume=True continues it", output=output) from None
        writer.finish()
        done = planned
        got["interrupted"] = False
    if got["interrupted"]:
        raise SweepInterrupted(f"the sweep was interrupted after {done} of {planned} runs; "
                               f"{output} holds them, resume=True continues it", output=output)
    if planned and got["failed"] == planned:
        raise SweepError(f"every run failed; the first: {got['first_error']}")
    _warn(got["warned"], got["first_warning"], planned)
    return output


def _block_attrs(lines):
    """The provenance of a CSV results file from its # lines."""
    attrs = {"vary": [], "limits": [], "zip": False, "part": (1, 1)}
    text = None
    for line in lines:
        if text is not None:
            text.append(line[4:] if len(line) > 4 else "")
        elif line.startswith("# swingref ") and " sweep, commit " in line:
            version, _, attrs["commit"] = line[len("# swingref "):].partition(" sweep, commit ")
            attrs["version"] = version
        elif line.startswith("# base: "):
            attrs["base"] = line[len("# base: "):]
        elif line.startswith("# vary: "):
            attrs["vary"].append(line[len("# vary: "):])
        elif line.startswith("# zip: "):
            attrs["zip"] = line == "# zip: yes"
        elif line.startswith("# limit: "):
            attrs["limits"].append(line[len("# limit: "):])
        elif line.startswith("# runs: "):
            runs = line[len("# runs: "):]
            if " of " in runs:
                span, _, rest = runs.partition(" of ")
                total, _, part = rest.partition(" (part ")
                attrs["runs"] = int(total)
                k, _, n = part.rstrip(")").partition(" of ")
                attrs["part"] = (int(k), int(n))
                first = 0 if span == "none" else int(span.split(" to ")[0])
                count = 0 if span == "none" else int(span.split(" to ")[1]) - first + 1
                attrs["first_run"], attrs["run_count"] = first, count
            else:
                attrs["runs"] = attrs["run_count"] = int(runs)
                attrs["first_run"] = 0
        elif line == "# base text:":
            text = []
    if text is not None:
        attrs["base_text"] = "".join(t + "\n" for t in text)
    return attrs


def _read_mat(path):
    import numpy as np
    import pandas as pd
    import scipy.io

    # Text that is not ASCII is stored as UTF-16 code units.
    mat = scipy.io.loadmat(path, squeeze_me=False, chars_as_strings=True,
                           uint16_codec="utf-16-le")
    columns_of_text = ("digest", "errorText")
    text = {k: str(np.asarray(v).ravel()[0]) if np.asarray(v).size else ""
            for k, v in mat.items() if not k.startswith("__") and k not in columns_of_text
            and np.asarray(v).dtype.kind == "U"}
    vary = text.get("provenance_vary", "").split("\n") if text.get("provenance_vary") else []
    columns = [k for k, v in mat.items() if not k.startswith(("__", "provenance_"))
               and np.asarray(v).dtype.kind == "f" and np.asarray(v).shape[1:] == (1,)]
    table = {}
    for i, name in enumerate(columns):
        values = np.asarray(mat[name]).ravel()
        key = vary[i].split("=", 1)[0] if i < len(vary) else name
        table[key] = values
    frame = pd.DataFrame(table)
    failed = frame.pop("failed") == 1 if "failed" in frame else None
    for name, legend in (("restCause", "restCauseNames"), ("endState", "endStateNames"),
                         ("limitOutput", "limitOutputNames")):
        if name in frame and legend in text:
            names = text[legend].split(",")
            frame[name] = [names[int(c)] if c == c and 0 <= c < len(names) else None
                           for c in frame[name]]
    if "digest" in mat:
        frame["digest"] = [d.strip() or None for d in np.asarray(mat["digest"]).ravel()]
    elif "digestHigh" in frame:  # written before the digest was text
        high, low = frame.pop("digestHigh"), frame.pop("digestLow")
        frame["digest"] = [f"{(int(h) << 32) | int(l):016x}" if h == h else None
                           for h, l in zip(high, low)]
    if failed is not None:
        messages = iter(m.rstrip() for m in np.asarray(mat.get("errorText", [])).ravel())
        frame["error"] = [next(messages, "failed (the MAT-file keeps no reason)") if f else None
                          for f in failed]
    # The CSV's order: the varied keys, the summary's figures, the error.
    keys = [v.split("=", 1)[0] for v in vary]
    frame = frame[[k for k in keys if k in frame] +
                  [f for f in _swingref.SUMMARY_FIELDS if f in frame and f not in keys] +
                  [c for c in frame.columns if c not in keys and c not in _swingref.SUMMARY_FIELDS]]
    runs = np.asarray(mat.get("provenance_runs", [[len(frame), 0, len(frame)]])).ravel()
    part = np.asarray(mat.get("provenance_part", [[1, 1]])).ravel()
    frame.attrs.update({
        "version": text.get("provenance_version"), "commit": text.get("provenance_commit"),
        "base": text.get("provenance_basePath"), "base_text": text.get("provenance_baseText"),
        "vary": vary, "zip": bool(np.asarray(mat.get("provenance_zip", [[0]])).ravel()[0]),
        "limits": text["provenance_limits"].split("\n") if text.get("provenance_limits") else [],
        "runs": int(runs[0]), "first_run": int(runs[1]), "run_count": int(runs[2]),
        "part": (int(part[0]), int(part[1]))})
    return frame


def read_sweep(path):
    """The results `swingref sweep` wrote, CSV (an incomplete one too) or
    MAT-file, as the DataFrame `sweep()` returns: its attrs hold the
    provenance, and for an interrupted study 'incomplete': (done, planned).
    pandas reads the CSV alone with pd.read_csv(path, comment="#")."""
    import pandas as pd

    path = os.fspath(path)
    with open(path, "rb") as f:
        head = f.read(8)
    if head.startswith(b"MATLAB") or str(path).lower().endswith(".mat"):
        return _read_mat(path)
    lines = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#"):
                break
            lines.append(line.rstrip("\n"))
    table = pd.read_csv(path, comment="#", float_precision="round_trip")
    table.attrs.update(_block_attrs(lines))
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - 200))
        last = f.read().decode("utf-8", "replace").rstrip("\n").rsplit("\n", 1)[-1]
    if last.startswith("# incomplete: "):
        done, _, planned = last[len("# incomplete: "):].partition(" of ")
        table.attrs["incomplete"] = (int(done), int(planned.split()[0]))
    return table
