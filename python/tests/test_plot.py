"""The plot command, the trace reader and the phases it shades."""

import os
import re
import struct
import subprocess
import sys

import numpy as np
import pytest

import swingref
import swingref.plot
from conftest import EXAMPLES, PACKAGE_DIR, REPO, assert_same_trace, run_cli
from swingref._phases import spans

DEFAULT = REPO / "examples" / "default.toml"
TYPICAL = REPO / "examples" / "typical.toml"
PNG_SIZE = (1600, 900)


def plot(*args):
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_DIR.parent))
    return subprocess.run([sys.executable, "-m", "swingref.plot", *map(str, args)],
                          capture_output=True, text=True, env=env)


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


@pytest.fixture(scope="module")
def default_csv(tmp_path_factory):
    path = tmp_path_factory.mktemp("traces") / "default.csv"
    result = run_cli("run", DEFAULT, "--plan", "--state", "-o", path)
    assert result.returncode == 0, result.stderr
    return path


def test_a_csv_trace_gives_a_png_of_the_expected_size(tmp_path, default_csv):
    out = tmp_path / "default.png"
    result = plot(default_csv, "-o", out)
    assert result.returncode == 0, result.stderr
    assert png_size(out) == PNG_SIZE
    assert os.listdir(tmp_path) == ["default.png"]  # no temporary left beside it


@pytest.mark.parametrize("source, name, magic", [
    (TYPICAL, "typical.svg", b"<?xml"),
    (None, "default.pdf", b"%PDF-"),
], ids=["scenario to svg", "default scenario to pdf"])
def test_scenarios_and_other_formats(tmp_path, source, name, magic):
    out = tmp_path / name
    result = plot(*([] if source is None else [source]), "-o", out)
    assert result.returncode == 0, result.stderr
    assert out.read_bytes().startswith(magic)


def test_an_existing_picture_is_replaced_keeping_its_mode(tmp_path):
    out = tmp_path / "keep.png"
    out.write_text("old")
    out.chmod(0o640)
    trace = swingref.simulate(TYPICAL)
    swingref.plot.save(swingref.plot.figure(trace, "typical"), out)
    assert png_size(out) == PNG_SIZE
    assert (out.stat().st_mode & 0o777) == 0o640
    assert os.listdir(tmp_path) == ["keep.png"]


def write_csv(path, header, rows):
    path.write_text(",".join(header) + "\n" + "".join(",".join(r) + "\n" for r in rows))
    return path


@pytest.mark.parametrize("make_input, output, status, message", [
    (lambda d: TYPICAL, "out.jpg", 2, "format comes from its extension"),
    (lambda d: d / "missing.csv", "out.png", 2, "missing.csv: No such file or directory"),
    (lambda d: write_csv(d / "short.csv", ["step", "t"], [["0", "0"]]), "out.png", 2,
     "the trace has none of the outputs aAcc, aVel, aPos, bAcc, bVel, bPos: nothing to draw"),
    (lambda d: write_csv(d / "empty.csv", ["step", "t", "aPos"], []), "out.png", 2,
     "empty.csv has no rows to draw"),
    (lambda d: write_csv(d / "ragged.csv", ["step", "t"], [["0"]]), "out.png", 2,
     "ragged.csv:2: 1 values, the header has 2 columns"),
    (lambda d: write_csv(d / "text.csv", ["step", "t"], [["0", "x"]]), "out.png", 2,
     "text.csv:2: t: not a number: 'x'"),
    (lambda d: TYPICAL, "no/such/dir/out.png", 1, "cannot write"),
], ids=["format", "missing input", "no outputs", "no rows", "ragged row", "not a number",
        "unwritable output"])
def test_failures_give_a_message_a_status_and_no_file(tmp_path, capsys, make_input, output,
                                                      status, message):
    source = make_input(tmp_path)
    before = set(os.listdir(tmp_path))
    assert swingref.plot.main([str(source), "-o", str(tmp_path / output)]) == status
    stderr = capsys.readouterr().err
    assert stderr.startswith("swingref.plot: error: ")
    assert message in stderr
    assert set(os.listdir(tmp_path)) == before


def test_a_broken_scenario_gives_the_scenario_message(tmp_path):
    source = tmp_path / "broken.toml"
    source.write_text("sampleRate = 100\nsteps = 10\nstep = 3\n")
    result = plot(source, "-o", tmp_path / "out.png")
    assert result.returncode == 2
    assert result.stderr == f"swingref.plot: error: {source}:3:1: step: unknown key\n"
    assert not (tmp_path / "out.png").exists()


def test_a_csv_trace_reads_back_as_simulate_gives_it(default_csv):
    expected = swingref.simulate(DEFAULT, plan=True, state=True)
    assert_same_trace(swingref.read_trace(default_csv), expected, nan_is_nan=True)


def test_a_mat_trace_reads_back_and_plots(tmp_path):
    scipy_io = pytest.importorskip("scipy.io")
    trace = swingref.simulate(DEFAULT, plan=True, state=True)
    mat = tmp_path / "default.mat"
    scipy_io.savemat(mat, {k: v.astype(np.float64).reshape(-1, 1) for k, v in trace.items()})
    assert_same_trace(swingref.read_trace(mat), trace)
    result = plot(mat, "-o", tmp_path / "default.png")
    assert result.returncode == 0, result.stderr
    assert png_size(tmp_path / "default.png") == PNG_SIZE


@pytest.mark.parametrize("flags, title", [
    ({"plan": True}, "plan: A = 2, peak speed 1, ramps 50 samples, stroke 1359 samples, "
                     "period 5336 samples (53.36 s), swing amplitude \u00b113.09 (\u2248 30\u00b0)"),
    ({"state": True}, "plan: A = 2,"),
    ({}, "no plan columns in the trace"),
])
def test_the_title_names_the_plan(flags, title):
    fig = swingref.plot.figure(swingref.simulate(TYPICAL, **flags), "typical")
    text = "\n".join(t.get_text() for t in fig.texts)  # the title is the figure's text
    assert title in text
    assert "typical, 7000 steps at 100 samples/s (70 s)" in text


def test_each_plan_run_is_named_and_marked():
    trace = swingref.simulate(REPO / "examples" / "plan_change_during_run.toml", state=True)
    found = swingref.plot.latched_plans(trace)
    amplitudes = [round(swingref.plot.amplitude(p, 100.0), 2) for p in found]
    assert amplitudes == [13.09, 19.63]


# The phase an axis's event in the timeline begins: a move is a return, and a
# move's end leaves the axis idle, from the block's "return started" to its
# "idle". A reposition taken at idle or as the second axis begins the move
# that is its next event in the same step.
AXIS_EVENT_PHASES = [
    ("lead-in", "lead-in", "lead-in"), ("swing", "swing", "swing"),
    ("stop taken at ", "lead-out", "lead-out"), ("reposition taken first", "lead-out", "lead-out"),
    ("lead-out ended", "idle", "idle"), ("move start", "move", "return"),
    ("move end", "hold", "idle"),
]
TIMELINE_LINE = re.compile(r"step\s+(\d+)\s+t \S+ s\s+(?:([AB]) )?(.*)")


def phases_of_timeline(path, steps):
    """{'A': codes, 'B': codes} as a golden timeline of tests/goldens/ has them."""
    codes = {axis: np.full(steps, swingref.PHASES.index("idle")) for axis in "AB"}
    returning = False
    for line in path.read_text().splitlines():
        step, axis, event = TIMELINE_LINE.fullmatch(line).groups()
        if axis is None:
            returning = {"return started": True, "idle": False}.get(event, returning)
            continue
        for start, phase, phase_returning in AXIS_EVENT_PHASES:
            if event.startswith(start):
                code = swingref.PHASES.index(phase_returning if returning else phase)
                codes[axis][int(step):] = code
    return codes


@pytest.fixture(scope="module")
def example_phases():
    return {p.stem: swingref.phases(swingref.simulate(p, state=True)) for p in EXAMPLES}


@pytest.mark.parametrize("example", [p.stem for p in EXAMPLES])
def test_phases_are_those_of_the_examples_timelines(example_phases, example):
    found = example_phases[example]
    steps = len(found["A"])
    expected = phases_of_timeline(REPO / "tests" / "goldens" / f"{example}.events.txt", steps)
    for axis in "AB":
        differ = np.flatnonzero(found[axis] != expected[axis])
        assert len(differ) == 0, (
            f"axis {axis} from step {differ[0]}: {swingref.PHASES[found[axis][differ[0]]]}, "
            f"the timeline says {swingref.PHASES[expected[axis][differ[0]]]}")


def test_no_phases_without_state_columns():
    assert swingref.phases(swingref.simulate(TYPICAL, plan=True)) is None


def title_of(fig):
    return "\n".join(t.get_text() for t in fig.texts)


def test_the_title_counts_steps_not_rows(tmp_path):
    every = tmp_path / "every.csv"
    assert run_cli("run", TYPICAL, "--every", "10", "-o", every).returncode == 0
    fig = swingref.plot.figure(swingref.read_trace(every), "every.csv")
    assert "every.csv, 7000 steps at 100 samples/s (70 s)" in title_of(fig)


def test_the_path_legend_sits_above_the_panel_clear_of_the_swing_square():
    fig = swingref.plot.figure(swingref.simulate(TYPICAL, plan=True), "typical")
    fig.canvas.draw()
    path = fig.axes[4]
    legend = path.get_legend().get_window_extent()
    panel = path.get_window_extent()
    assert legend.y0 >= panel.y1 - 1
    strip = fig.axes[0].get_window_extent()
    assert panel.y1 >= strip.y1 - 0.05 * fig.bbox.height  # pinned to the top, not floating low


def synthetic(rows):
    t = np.arange(rows) / 100.0
    trace = {"step": np.arange(rows, dtype=np.int64), "t": t}
    for name in swingref.OUTPUT_NAMES:
        trace[name] = np.sin(t)
    trace["aPos"][rows // 3] = 50.0  # a one-sample spike must survive the thinning
    return trace


def test_long_traces_are_thinned_for_drawing_keeping_every_extreme():
    trace = synthetic(1_000_000)
    fig = swingref.plot.figure(trace, "long")
    for ax in fig.axes[1:4]:
        for line in ax.get_lines()[:2]:
            assert len(line.get_xdata()) <= swingref.plot.DRAWN_POINTS + 2
    drawn = fig.axes[1].get_lines()[0].get_ydata()
    assert drawn.max() == 50.0 and drawn.min() == trace["aPos"].min()
    segments = fig.axes[4].collections[0].get_segments()
    assert len(segments) <= swingref.plot.PATH_POINTS + 1


def test_a_csv_is_read_for_the_columns_a_picture_needs(default_csv):
    trace = swingref.read_trace(default_csv, columns=swingref.plot._needed)
    assert {"step", "t", "aPos", "iw21", "swingBreaks5"} <= trace.keys()
    assert len(trace) < len(swingref.read_trace(default_csv))


def test_from_to_draws_a_window_and_compare_overlays_a_second_trace(tmp_path, capsys):
    other = tmp_path / "other.csv"
    assert run_cli("run", REPO / "examples" / "stop_at_plus_arc.toml", "-o", other).returncode == 0
    out = tmp_path / "window.png"
    assert swingref.plot.main([str(TYPICAL), "-o", str(out), "--from", "10", "--to", "20",
                               "--compare", str(other)]) == 0, capsys.readouterr().err
    assert png_size(out) == PNG_SIZE
    trace = swingref.plot.window(swingref.simulate(TYPICAL), 10, 20)
    assert trace["t"][0] == 10 and trace["t"][-1] == 20
    fig = swingref.plot.figure(trace, "typical",
                               swingref.plot.window(swingref.read_trace(other), 10, 20),
                               "other.csv")
    assert "1001 steps at 100 samples/s (10.01 s from 10 s)" in title_of(fig)
    labels = [line.get_label() for line in fig.axes[1].get_lines()]
    assert "axis A, other.csv" in labels and "axis B, other.csv" in labels
    assert fig.axes[3].get_xlim() == (10.0, 20.0)
    assert swingref.plot.main([str(TYPICAL), "-o", str(out), "--from", "20", "--to", "10"]) == 2
    assert "--from 20 is not before --to 10" in capsys.readouterr().err


def test_provenance_is_skipped_by_the_reader(tmp_path):
    marked, mat = tmp_path / "marked.csv", tmp_path / "marked.mat"
    assert run_cli("run", TYPICAL, "--provenance", "-o", marked).returncode == 0
    assert marked.read_text().startswith("# swingref ")
    expected = swingref.simulate(TYPICAL)
    assert_same_trace(swingref.read_trace(marked), expected)
    assert run_cli("run", TYPICAL, "-o", mat).returncode == 0
    assert_same_trace(swingref.read_trace(mat), expected)


def test_a_trace_of_some_columns_draws_their_panels_and_names_the_others(tmp_path):
    # The README's own example.
    few = tmp_path / "c.csv"
    assert run_cli("run", TYPICAL, "--columns", "t,aPos,bPos", "-o", few).returncode == 0
    assert swingref.plot.main([str(few), "-o", str(tmp_path / "c.png")]) == 0
    fig = swingref.plot.figure(swingref.read_trace(few), "c.csv")
    assert "c.csv, 7000 steps at 100 samples/s (70 s)" in title_of(fig)
    assert "not in the trace, so not drawn: aAcc, aVel, bAcc, bVel" in title_of(fig)
    pos, vel, acc, path = fig.axes[1:5]
    assert len(pos.get_lines()) >= 2 and len(path.collections) == 1
    assert [t.get_text() for t in vel.texts] == ["no aVel or bVel column in the trace"]
    assert [t.get_text() for t in acc.texts] == ["no aAcc or bAcc column in the trace"]


def test_a_scenario_is_run_reduced_to_the_rows_drawn_keeping_extremes_and_phase_changes():
    text = ("sampleRate = 100\nsteps = 300000\n[planner]\nswingAngle = [[0, 30], [90000, 20]]\n"
            "speedLimit = 1\nrampAccel = 2\n[executor]\n"
            "runCmd = [[0, 1], [100000, 0], [120000, 1]]\n")
    full = swingref.simulate(text, plan=True, state=True)
    reduced = swingref.plot.run_reduced(text)
    assert len(reduced["t"]) < 0.1 * len(full["t"])
    assert reduced.row_period == 0.01
    for name in swingref.OUTPUT_NAMES:
        assert reduced[name].max() == full[name].max() and reduced[name].min() == full[name].min()
    # Every change of phase lands on the same step, and the plans run are the same.
    whole, kept = swingref.phases(full), swingref.phases(reduced)
    for axis in "AB":
        starts = [(full["step"][a], code) for a, _, code in spans(whole[axis])]
        assert [(reduced["step"][a], code) for a, _, code in spans(kept[axis])] == starts
    assert swingref.plot.plans(reduced) == swingref.plot.plans(full)
    # A window is reduced on its own steps.
    window = swingref.plot.run_reduced(text, 1000, 1010)
    assert window["step"][0] == 100000 and window["step"][-1] == 101000


def test_compare_shows_both_traces_whole_with_its_legend_below_the_time_axis():
    fig = swingref.plot.figure(swingref.simulate(TYPICAL), "typical.toml",
                               swingref.simulate(REPO / "examples" / "stop_at_plus_arc.toml"),
                               "stop.toml")
    assert fig.axes[3].get_xlim() == (0.0, 94.99)
    assert [t.get_text() for t in fig.legends[0].get_texts()][:2] == ["axis A",
                                                                      "axis A, stop.toml"]
    assert fig.axes[0].get_legend() is None or "axis A" not in [
        t.get_text() for t in fig.axes[0].get_legend().get_texts()]


def test_window_and_memory_failures_say_what_happened(tmp_path, capsys, monkeypatch):
    out = str(tmp_path / "out.png")
    assert swingref.plot.main([str(TYPICAL), "-o", out, "--from", "1000"]) == 2
    assert "swingref.plot: error: --from 1000 holds no rows of typical.toml" in \
        capsys.readouterr().err

    def exhausted(*args):
        raise MemoryError()
    monkeypatch.setattr(swingref.plot, "load", exhausted)
    assert swingref.plot.main([str(TYPICAL), "-o", out]) == 1
    assert capsys.readouterr().err.startswith("swingref.plot: error: out of memory")
    assert not os.path.exists(out)


def test_the_sweep_plot_names_the_limit_it_draws(tmp_path):
    from swingref.sweep_plot import sweep_figure
    table = swingref.sweep(REPO / "examples" / "sweep_envelope.toml")
    fig = sweep_figure(table, "planner.swingAngle", "aVelPeak", "planner.speedLimit", 1.5)
    labels = [t.get_text() for t in fig.axes[0].get_legend().get_texts()]
    assert "aVelPeak = 1.5 (--limit)" in labels
