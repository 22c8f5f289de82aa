"""simulate() gives the command line's trace: the same columns, bit for bit."""

import math
import os
import re
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import swingref
from conftest import EXAMPLES, PACKAGE_DIR, REPO, assert_same_trace, cli_trace

TYPICAL = REPO / "examples" / "typical.toml"


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda p: p.stem)
def test_every_example_is_the_cli_trace_bit_for_bit(example):
    trace = swingref.simulate(str(example), plan=True, state=True)
    assert_same_trace(trace, cli_trace(example, "--plan", "--state"), nan_is_nan=True)


def test_the_default_scenario_is_the_cli_default():
    assert_same_trace(swingref.simulate(state=True), cli_trace(None, "--state"))
    assert swingref.default_scenario().startswith("#")


def test_nan_infinity_and_negative_zero_come_through(odd_scenario):
    name, file = odd_scenario
    trace = swingref.simulate(file, plan=True, state=True)
    assert_same_trace(trace, cli_trace(file, "--plan", "--state"), nan_is_nan=True)
    values = np.concatenate([v for k, v in trace.items() if k != "step"])
    # Each fixture tests only what its trace holds.
    if name == "infinite_plan":
        assert np.isinf(values).any()
    else:
        assert np.isnan(values).any()
        assert (np.signbit(values) & (values == 0)).any()


@pytest.mark.parametrize("flags", [(), ("--plan",), ("--state",)], ids=["plain", "plan", "state"])
def test_column_groups_are_the_cli_columns(flags):
    trace = swingref.simulate(TYPICAL, plan="--plan" in flags, state="--state" in flags)
    assert_same_trace(trace, cli_trace(TYPICAL, *flags))


def test_column_types_and_lengths():
    trace = swingref.simulate(TYPICAL, plan=True, state=True)
    assert len(trace) == 8 + 16 + 22 + 21
    assert trace["step"].dtype == np.int64
    assert all(v.dtype == np.float64 for k, v in trace.items() if k != "step")
    assert {len(v) for v in trace.values()} == {7000}
    assert list(trace["step"][:3]) == [0, 1, 2]


def test_the_lead_in_ends_at_plus_arc():
    # As a user types it, from the top of the repository.
    code = "import swingref; print(swingref.simulate('examples/typical.toml')['aPos'][1359])"
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_DIR.parent))
    result = subprocess.run([sys.executable, "-c", code], cwd=REPO, env=env,
                            capture_output=True, text=True)
    assert (result.returncode, result.stdout, result.stderr) == (0, "13.089999999999772\n", "")


def test_zero_steps_give_empty_columns():
    trace = swingref.simulate("sampleRate = 100\nsteps = 0\n", state=True)
    assert len(trace) == 8 + 43
    assert all(len(v) == 0 for v in trace.values())


TYPICAL_DICT = {
    "sampleRate": 100,
    "steps": 7000,
    "planner": {"swingAngle": 30, "speedLimit": 1, "rampAccel": 2},
    "executor": {"runCmd": [[0, 1], [3000, 0]]},
}


@pytest.mark.parametrize("form", [
    lambda: str(TYPICAL),
    lambda: TYPICAL,
    lambda: os.path.relpath(TYPICAL),
    lambda: TYPICAL.read_text(),
    lambda: TYPICAL_DICT,
    lambda: {**TYPICAL_DICT, "planner": {"swingAngle": np.float32(30.0), "speedLimit": 1.0,
                                         "rampAccel": np.int64(2)},
             "executor": {"runCmd": np.array([[0, 1], [3000, 0]])}},
], ids=["str path", "Path", "relative path", "TOML text", "dict", "dict of NumPy values"])
def test_every_form_of_a_scenario_gives_the_same_trace(form):
    expected = swingref.simulate(TYPICAL, state=True)
    assert_same_trace(swingref.simulate(form(), state=True), expected)


def test_a_dict_plan_reaches_the_plan_inputs_bit_for_bit():
    plan = {
        "swingBreaks": [0.1, -0.0, 5e-324, 1e308, math.inf, 7],
        "swingAccels": [-0.0, 0.1 + 0.2, 2.5e-310, -1.7976931348623157e308, -math.inf, 1 / 3],
        "strokeBreaks": [0, np.float32(0.1), 2**53 + 1, -0.0],
    }
    trace = swingref.simulate({"sampleRate": 10, "steps": 3, "executor": {"plan": plan}},
                              plan=True)
    for name, values in plan.items():
        for i, value in enumerate(values):
            expected = np.full(3, float(value))
            got = trace[f"{name}{i}"]
            assert (got.view(np.uint64) == expected.view(np.uint64)).all(), (name, i, got[0])


@pytest.mark.parametrize("value, text", [
    (0.1, "0.1"),
    (-0.0, "-0.0"),
    (1e300, "1e+300"),
    (5e-324, "5e-324"),
    (math.nan, "nan"),
    (-math.nan, "-nan"),
    (math.inf, "inf"),
    (-math.inf, "-inf"),
    (7, "7"),
    (-(2**63), "-9223372036854775808"),
    (True, "true"),
    (np.bool_(False), "false"),
    (np.float32(0.1), "0.10000000149011612"),
    (np.int32(-3), "-3"),
    ("RUDA", '"RUDA"'),
    ('a"b\\c\n\t\x01\x7f', '"a\\"b\\\\c\\n\\t\\u0001\\u007F"'),
    ([[0, 1], [3000, 0.5]], "[[0, 1], [3000, 0.5]]"),
    (np.array([[0, 1], [20, -1]]), "[[0, 1], [20, -1]]"),
    ((), "[]"),
])
def test_dict_values_as_toml(value, text):
    assert swingref.scenario_toml({"k": value}) == f"k = {text}\n"


def test_dict_tables_and_keys_as_toml():
    text = swingref.scenario_toml({
        "steps": 1, "executor": {"runCmd": 1, "plan": {"swingBreaks": [0] * 6}},
        "sampleRate": 100, "odd key": 1})
    assert text == ("steps = 1\nsampleRate = 100\n\"odd key\" = 1\n\n[executor]\nrunCmd = 1\n\n"
                    "[executor.plan]\nswingBreaks = [0, 0, 0, 0, 0, 0]\n")


@pytest.mark.parametrize("scenario, where", [
    ({"sampleRate": None}, "sampleRate"),
    ({"executor": {"runCmd": [[0, {"x": 1}]]}}, "executor.runCmd[0][1]"),
    ({"executor": {1: 2}}, "executor"),
])
def test_values_toml_cannot_hold_are_type_errors(scenario, where):
    with pytest.raises(TypeError, match=r"^" + re.escape(where)):
        swingref.scenario_toml(scenario)


def test_a_scenario_of_another_type_is_a_type_error():
    with pytest.raises(TypeError):
        swingref.simulate(b"sampleRate = 1")


LONG_RUNS = {
    "simulate": "swingref.simulate(LONG)",
    "Model.run": "swingref.Model(LONG).run()",
}


@pytest.mark.parametrize("call", LONG_RUNS.values(), ids=LONG_RUNS.keys())
def test_ctrl_c_interrupts_a_long_run(call):
    # A process of its own, interrupted from outside as a terminal would.
    code = f"""if True:
        import swingref
        LONG = {{"sampleRate": 100, "steps": 20_000_000, "executor": {{"runCmd": 1}},
                "planner": {{"swingAngle": 30, "speedLimit": 1, "rampAccel": 2}}}}
        print("ready", flush=True)
        try:
            {call}
            print("completed")
        except KeyboardInterrupt:
            print("interrupted")
    """
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_DIR.parent))
    child = subprocess.Popen([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE,
                             text=True)
    try:
        assert child.stdout.readline() == "ready\n"
        time.sleep(0.3)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
    assert (child.returncode, out) == (0, "interrupted\n")


def test_signal_steps_from_a_numpy_array_of_pairs_are_steps():
    # NumPy makes every element of [[0, 1], [5, 0.5]] a float.
    points = np.array([[0, 1], [5, 0.5]])
    trace = swingref.simulate({"sampleRate": 100, "steps": 10,
                               "executor": {"runCmd": points}}, state=True)
    reference = swingref.simulate("sampleRate = 100\nsteps = 10\n[executor]\n"
                                  "runCmd = [[0, 1], [5, 0.5]]\n", state=True)
    for name in reference:
        assert np.array_equal(trace[name], reference[name]), name
    with pytest.raises(swingref.ScenarioError, match=r"runCmd\[1\]\[0\]: step must be an integer"):
        swingref.simulate({"sampleRate": 100, "steps": 10,
                           "executor": {"runCmd": np.array([[0, 1], [5.5, 0.5]])}})
