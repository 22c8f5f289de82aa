"""summary() and sweep() give the command line's figures and tables; a Dask
cluster of two worker processes gives the local table."""

import io
import json
import math

import pandas as pd
import pytest

import swingref
from conftest import REPO, run_cli

TYPICAL = REPO / "examples" / "typical.toml"
SWEEP_EXAMPLES = [REPO / "examples" / "sweep_stop_timing.toml",
                  REPO / "examples" / "sweep_envelope.toml"]


def cli_table(*args):
    result = run_cli("sweep", "-q", *args)
    assert result.returncode in (0, 3), result.stderr
    return pd.read_csv(io.StringIO(result.stdout), comment="#", float_precision="round_trip")


def same_figures(a, b):
    for key in a:
        x, y = a[key], b[key]
        if isinstance(x, float) and math.isnan(x):
            assert y is None or math.isnan(y), key
        elif x is None and y == "":  # a text that names nothing (the JSON's "")
            continue
        else:
            assert x == y, (key, x, y)


def test_summary_of_a_scenario_is_the_cli_summary(tmp_path):
    result = run_cli("run", TYPICAL, "-o", "/dev/null", "--limit", "aVel=0.99",
                     f"--summary={tmp_path / 's.json'}")
    assert result.returncode == 3, result.stderr
    cli = json.loads((tmp_path / "s.json").read_text())
    figures = swingref.summary(TYPICAL, limits={"aVel": 0.99})
    assert list(figures) == list(swingref.SUMMARY_FIELDS) == list(cli)
    same_figures(figures, cli)
    assert figures["limitOutput"] == "aVel" and figures["limitStep"] > 0
    # Flags are bools, as in the JSON, and no broken limit is None, as in sweep().
    assert {k: type(v) for k, v in figures.items() if isinstance(cli[k], bool)} == \
        dict.fromkeys(["clamped", "restPlan", "limitExceeded"], bool)
    unbroken = swingref.summary(TYPICAL)
    assert unbroken["limitExceeded"] is False and unbroken["limitOutput"] is None


@pytest.mark.parametrize("scenario", [TYPICAL, None], ids=["typical", "default"])
def test_summary_of_a_trace_is_the_summary_of_its_run(scenario):
    run = swingref.summary(scenario)
    trace = swingref.summary(swingref.simulate(scenario, plan=True, state=True), sample_rate=100)
    # What the planner's inputs and rate give, and the plan changes, which a
    # trace summary does not count (-1).
    unknown = {"arcLength", "accel", "peakSpeed", "clamped", "rampTime", "periodSeconds",
               "planChanges"}
    same_figures({k: v for k, v in trace.items() if k not in unknown},
                 {k: v for k, v in run.items() if k not in unknown})
    assert trace["clamped"] is None
    assert (trace["planChanges"], run["planChanges"]) == (-1, 0)
    with pytest.raises(ValueError, match="state=True"):
        swingref.summary(swingref.simulate(scenario))


@pytest.mark.parametrize("every", [1, 10])
def test_summary_of_a_trace_kept_every_nth_step_counts_steps_not_rows(tmp_path, every):
    out = tmp_path / "trace.csv"
    result = run_cli("run", "--state", "--every", str(every), "-q", "-o", out)
    assert result.returncode == 0, result.stderr
    trace = swingref.summary(swingref.read_trace(out))
    run = swingref.summary(None)
    assert trace["steps"] == run["steps"] == 9000
    for key in ("firstSwing", "firstHold", "lastIdle"):
        assert run[key] <= trace[key] < run[key] + every, (key, trace[key], run[key])
    # A stall is seen from the step after the first kept row of it to the last.
    assert 0 <= run["longestStill"] - trace["longestStill"] < 2 * every
    assert trace["longestStillSeconds"] == trace["longestStill"] / 100


@pytest.mark.parametrize("example", SWEEP_EXAMPLES, ids=lambda p: p.stem)
def test_every_sweep_example_is_the_cli_table(example):
    table = swingref.sweep(example)
    pd.testing.assert_frame_equal(table, cli_table(example), check_dtype=False)
    assert table.attrs["vary"] and table.attrs["runs"] == len(table)
    assert table.attrs["part"] == (1, 1) and table.attrs["version"] == swingref.__version__


def test_vary_as_values_or_text_and_failed_runs():
    as_lists = swingref.sweep(TYPICAL, vary={"planner.swingAngle": [20.0, 30.5],
                                             "executor.runCmd[1][0]": [0, 3000]})
    as_text = swingref.sweep(TYPICAL, vary=["planner.swingAngle=20.0,30.5",
                                            "executor.runCmd[1][0]=0,3000"], jobs=2)
    pd.testing.assert_frame_equal(as_lists, as_text)
    cli = cli_table(TYPICAL, "--vary", "planner.swingAngle=20.0,30.5",
                    "--vary", "executor.runCmd[1][0]=0,3000")
    pd.testing.assert_frame_equal(as_lists, cli, check_dtype=False)
    failed = as_lists[as_lists["error"].notna()]
    assert list(failed["executor.runCmd[1][0]"]) == [0, 0]
    assert failed["digest"].isna().all()


def test_refusals():
    with pytest.raises(swingref.SweepError, match="without force=True"):
        swingref.sweep(TYPICAL, vary={"steps": "1:2000000:1"})
    with pytest.raises(swingref.SweepError, match="nothing to vary"):
        swingref.sweep(TYPICAL)
    with pytest.raises(TypeError):
        swingref.sweep(TYPICAL, vary={"steps": ["x"]})
    # Before any run, naming the variation, locally and before any task is sent.
    with pytest.raises(swingref.SweepError, match=r"^vary planner\.swingAngel=10:20:1: "
                       r"planner\.swingAngel: unknown key; did you mean planner\.swingAngle\?"):
        swingref.sweep(TYPICAL, vary={"planner.swingAngel": "10:20:1"}, client=object())
    with pytest.raises(swingref.SweepError, match="module path .*: not a directory"):
        swingref.sweep(TYPICAL, vary={"steps": [10]}, module_path=["/nonexistent"])
    # jobs as the command line's -j takes it, and messages in sweep()'s own words.
    for jobs in (10**6, 0, -1, 2.0, True):
        with pytest.raises(swingref.SweepError, match=r"^jobs=.*: a sweep takes 1 to 1024 workers, "
                           r"or None for one per usable CPU"):
            swingref.sweep(TYPICAL, vary={"steps": [10]}, jobs=jobs)
    with pytest.raises(swingref.SweepError, match=r"nothing to vary: give vary=\{KEY: VALUES\}"):
        swingref.sweep(TYPICAL)
    with pytest.raises(swingref.SweepError, match=r"allowed without force=True$"):
        swingref.sweep(TYPICAL, vary={"planner.swingAngle": "0:2000000:1"})
    with pytest.raises(swingref.SweepError, match=r"^zip=True: every list needs as many values"):
        swingref.sweep(TYPICAL, vary={"planner.swingAngle": [1, 2], "steps": [10]}, zip=True)
    with pytest.raises(swingref.SweepError, match="every run failed; the first: .*steps must "
                       "increase strictly"):
        swingref.sweep(TYPICAL, vary={"executor.runCmd[1][0]": [0]})


@pytest.mark.filterwarnings("ignore:1 of 1 runs")  # steps=10 reaches no stop
def test_rows_of_varied_limits_and_relative_module_paths(monkeypatch):
    table = swingref.sweep(TYPICAL, vary={"limits.aPos": [1, 100]})
    assert list(table["limitExceeded"]) == [1, 0]
    assert list(table.columns).count("steps") == 1
    with pytest.warns(UserWarning, match="2 of 2 runs: .*typical.toml: executor.runCmd.1.: step 3000 is never"):
        steps = swingref.sweep(TYPICAL, vary={"steps": [100, 200]})
    assert list(steps.columns).count("steps") == 1 and list(steps["steps"]) == [100, 200]
    monkeypatch.chdir(swingref._swingref.module_directory().parent)
    relative = [swingref._swingref.module_directory().name]
    assert list(swingref.sweep(TYPICAL, vary={"steps": [10]}, module_path=relative,
                               jobs=64)["digest"]) == list(swingref.sweep(
                                   TYPICAL, vary={"steps": [10]})["digest"])


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # tornado, inside distributed
def test_a_dask_cluster_of_two_worker_processes_gives_the_local_table(monkeypatch, tmp_path):
    distributed = pytest.importorskip("distributed")
    monkeypatch.setattr(swingref._sweep, "RUNS_PER_TASK", 40)  # several tasks per worker
    example = SWEEP_EXAMPLES[0]
    # Every server of the cluster on loopback, its dashboards too (Debian's
    # distributed 2022.12 starts them on all interfaces even when given None).
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                  worker_dashboard_address="127.0.0.1:0") as cluster, \
            distributed.Client(cluster) as client:
        table = swingref.sweep(example, client=client)
        workers = client.run(lambda: True)
        # Into a file as the tasks complete, in grid order: the command line's
        # bytes; resumed from what a killed client left, the same.
        cli = tmp_path / "cli.csv"
        assert run_cli("sweep", "-q", example, "-o", cli).returncode == 0
        out = tmp_path / "cluster.csv"
        assert swingref.sweep(example, client=client, output=out, runs_per_task=7) == str(out)
        assert out.read_bytes() == cli.read_bytes()
        whole = cli.read_bytes()
        (tmp_path / "again.csv.partial").write_bytes(whole[:whole.index(b"\n", len(whole) // 2)
                                                          + 1])
        swingref.sweep(example, client=client, output=tmp_path / "again.csv", resume=True)
        assert (tmp_path / "again.csv").read_bytes() == whole
        assert not (tmp_path / "again.csv.partial").exists()
    assert len(workers) == 2
    pd.testing.assert_frame_equal(table, swingref.sweep(example))


def test_plot_of_a_sweep(tmp_path):
    import os
    import subprocess
    import sys
    from conftest import PACKAGE_DIR

    def plot(*args):
        env = dict(os.environ, PYTHONPATH=str(PACKAGE_DIR.parent))
        return subprocess.run([sys.executable, "-m", "swingref.plot", *map(str, args)],
                              capture_output=True, text=True, env=env)

    results = tmp_path / "envelope.csv"
    assert run_cli("sweep", "-q", SWEEP_EXAMPLES[1], "--limit", "aVel=1.5", "-o",
                   results).returncode == 3
    heat = plot("--sweep", results, "--x", "planner.swingAngle", "--y", "planner.speedLimit",
                "--metric", "aVelPeak", "-o", tmp_path / "heat.png")
    assert heat.returncode == 0, heat.stderr
    assert (tmp_path / "heat.png").read_bytes()[:4] == b"\x89PNG"
    two_keys = plot("--sweep", results, "--x", "planner.swingAngle", "-o", tmp_path / "l.svg")
    assert two_keys.returncode == 2 and "give it as --y" in two_keys.stderr
    stops = tmp_path / "stops.csv"
    assert run_cli("sweep", "-q", SWEEP_EXAMPLES[0], "-o", stops).returncode == 0
    line = plot("--sweep", stops, "--x", "executor.runCmd[1][0]", "--metric", "lastIdle",
                "--limit", "9000", "-o", tmp_path / "line.svg")
    assert line.returncode == 0, line.stderr
    assert b"<svg" in (tmp_path / "line.svg").read_bytes()
    # A MAT-file's results draw alike; a step figure's -1 ("never") is no colour.
    mat = tmp_path / "envelope.mat"
    assert run_cli("sweep", "-q", SWEEP_EXAMPLES[1], "-o", mat).returncode == 0
    never = plot("--sweep", mat, "--x", "planner.swingAngle", "--y", "planner.speedLimit",
                 "--metric", "firstHold", "-o", tmp_path / "never.png")
    assert never.returncode == 0, never.stderr
    bad = plot("--sweep", results, "--x", "planner.swingAngle", "--metric", "speed",
               "-o", tmp_path / "bad.png")
    assert bad.returncode == 2 and "'speed' is not a column" in bad.stderr
    assert not (tmp_path / "bad.png").exists()


def test_mat_results_hold_the_table_as_numbers_and_text(tmp_path):
    import shutil
    import subprocess

    scipy_io = pytest.importorskip("scipy.io")
    vary = ["planner.swingAngle=0,30", "executor.runCmd[1][0]=0,3000"]
    args = [a for v in vary for a in ("--vary", v)]
    # A base whose text is not ASCII: its provenance still reads back.
    base = tmp_path / "base.toml"
    base.write_text("# Schwingung \u00fcber 30\u00b0\n" + open(TYPICAL, encoding="utf-8").read(),
                    encoding="utf-8")
    assert run_cli("sweep", "-q", base, *args, "-o", tmp_path / "r.mat").returncode == 0
    mat = scipy_io.loadmat(tmp_path / "r.mat", uint16_codec="utf-16-le")
    table = swingref.sweep(base, vary=vary)
    assert list(mat["planner_swingAngle"].ravel()) == list(table["planner.swingAngle"])
    assert list(mat["failed"].ravel()) == [1, 0, 1, 0]
    ok = table["error"].isna().to_numpy()
    for name in ("aVelPeak", "lastIdle", "longestStillSeconds", "aFinalPos"):
        assert list(mat[name].ravel()[ok]) == list(table[name][ok]), name
    assert (mat["endState"].ravel()[ok] == 0).all()  # idle
    causes = str(mat["restCauseNames"][0]).split(",")
    assert [causes[int(c)] if c >= 0 else None for c in mat["restCause"].ravel()[ok]] == \
        ["noArc", None]
    # The digest and the failed runs' messages as text, a row each.
    assert [d.strip() or None for d in mat["digest"]] == list(table["digest"])
    assert [m.rstrip() for m in mat["errorText"]] == list(table["error"][~ok])
    assert str(mat["provenance_baseText"][0]).startswith("# Schwingung \u00fcber 30\u00b0\n")
    back = swingref.read_sweep(tmp_path / "r.mat")
    pd.testing.assert_frame_equal(back, table, check_dtype=False)
    if shutil.which("octave") is None:
        return
    script = (f"r = load('{tmp_path / 'r.mat'}'); printf('%s|', r.digest(2, :), "
              "strtrim(r.errorText(1, :))); printf('%d %d|', size(r.errorText));")
    octave = subprocess.run(["octave", "--no-gui", "--norc", "--quiet", "--eval", script],
                            capture_output=True, text=True)
    assert octave.returncode == 0, octave.stderr
    assert octave.stdout == f"{table['digest'][1]}|{table['error'][0]}|2 {mat['errorText'].dtype.itemsize // 4}|"


def test_parts_provenance_and_results_read_back(tmp_path):
    example = SWEEP_EXAMPLES[1]
    whole = swingref.sweep(example, limits={"aVel": 1.5})
    halves = [swingref.sweep(example, limits={"aVel": 1.5}, part=p) for p in ((1, 2), "2/2")]
    assert halves[1].attrs["part"] == (2, 2) and halves[1].attrs["first_run"] == 100
    pd.testing.assert_frame_equal(pd.concat(halves, ignore_index=True), whole)
    assert whole.attrs["limits"] == ["aVel=1.5"] and "swingAngle" in whole.attrs["base_text"]
    for name in ("r.csv", "r.mat"):
        assert run_cli("sweep", "-q", example, "--limit", "aVel=1.5", "-o",
                       tmp_path / name).returncode == 3
        back = swingref.read_sweep(tmp_path / name)
        assert back.attrs["vary"] == whole.attrs["vary"]
        assert back.attrs["runs"] == 200 and back.attrs["limits"] == ["aVel=1.5"]
        assert list(back.columns) == list(whole.columns), name
        for column in ("planner.swingAngle", "aVelPeak", "endState", "digest", "limitOutput"):
            assert list(back[column].where(back[column].notna(), None)) == \
                list(whole[column].where(whole[column].notna(), None)), (name, column)
    # Parts written to MAT-files join into the whole study's file.
    halves = [tmp_path / "h1.mat", tmp_path / "h2.mat"]
    for k, half in enumerate(halves, 1):
        swingref.sweep(example, limits={"aVel": 1.5}, part=(k, 2), output=half)
    assert run_cli("sweep-merge", *halves, "-o", tmp_path / "joined.mat").returncode == 0
    assert (tmp_path / "joined.mat").read_bytes() == (tmp_path / "r.mat").read_bytes()
    with pytest.raises(swingref.SweepError, match="must be K/N"):
        swingref.sweep(example, part=(3, 2))


def test_output_files_resume_and_ctrl_c(tmp_path):
    import os
    import signal
    import threading
    import time

    example = SWEEP_EXAMPLES[0]
    for name in ("r.csv", "r.mat"):
        assert run_cli("sweep", "-q", example, "-o", tmp_path / f"cli-{name}").returncode == 0
        assert swingref.sweep(example, output=tmp_path / name, jobs=2) == str(tmp_path / name)
        assert (tmp_path / name).read_bytes() == (tmp_path / f"cli-{name}").read_bytes(), name
    with pytest.raises(swingref.SweepError, match="resume=True takes up the rows of output"):
        swingref.sweep(example, resume=True)

    # Ctrl-C: stopped within a second, the rows done kept.
    long = {"planner.swingAngle": "10:60:0.01", "steps": [40000]}
    for output in (None, tmp_path / "stopped.csv"):
        timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        started = time.monotonic()
        with pytest.raises(swingref.SweepInterrupted) as stopped:
            swingref.sweep(TYPICAL, vary=long, jobs=2, output=output)
        assert time.monotonic() - started < 3  # about 0.6 s; loaded machines are slower
        timer.join()
        if output is None:
            assert 0 < len(stopped.value.table) < 5001
            assert stopped.value.table.attrs["incomplete"][1] == 5001
        else:
            done = swingref.read_sweep(output)
            assert 0 < done.attrs["incomplete"][0] == len(done) < 5001
