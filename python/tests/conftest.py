"""Shared helpers: the command line to compare with, and exact comparisons."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import swingref

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = sorted((REPO / "examples").glob("*.toml"))
PACKAGE_DIR = Path(swingref.__file__).resolve().parent
# CTest names the program; by hand, it is the build's bin/ beside python/.
CLI = Path(os.environ.get("SWINGREF_CLI") or PACKAGE_DIR.parents[1] / "bin" / "swingref")
ERROR_PREFIX = "swingref: error: "

# Small models whose traces hold NaN, infinities and -0.0. The first plans
# for a NaN angle and a negative zero, moves B down onto the circle (zero
# accelerations of a negative move are -0.0) and in hold takes up a NaN
# angle; the second runs a constant plan of infinite accelerations.
ODD_SCENARIOS = {
    "nan_and_negative_zero": """\
sampleRate = 100
steps = 700

[planner]
swingAngle = [[0, nan], [10, -0.0], [20, 30]]
speedLimit = 1
rampAccel = 2

[executor]
repositionCmd = [[0, 1], [400, 0]]
targetAngle = [[0, -120], [300, nan]]
""",
    "infinite_plan": """\
sampleRate = 100
steps = 200
[executor]
runCmd = 1
[executor.plan]
swingBreaks = [0, 5, 20, 25, 40, 45]
swingAccels = [-inf, 0, inf, 0, -inf, 0]
strokeBreaks = [0, 5, 10, 15]
""",
}


def run_cli(*args):
    return subprocess.run([str(CLI), *map(str, args)], capture_output=True, text=True)


def parse_csv(text):
    """Column name -> NumPy array, numbers read with Python's float (exact for
    shortest round-trip text); step as int64."""
    lines = text.splitlines()
    header = lines[0].split(",")
    rows = [line.split(",") for line in lines[1:]]
    columns = {}
    for i, name in enumerate(header):
        if name == "step":
            columns[name] = np.array([int(r[i]) for r in rows], dtype=np.int64)
        else:
            columns[name] = np.array([float(r[i]) for r in rows], dtype=np.float64)
    return columns


def cli_trace(scenario=None, *flags):
    args = ["run", *flags] + ([] if scenario is None else [scenario])
    result = run_cli(*args)
    assert result.returncode == 0, result.stderr
    return parse_csv(result.stdout)


def cli_error(*args):
    """(exit status, the message after the program's prefix) of a failing command."""
    result = run_cli(*args)
    assert result.returncode != 0, "the command succeeded"
    assert result.stderr.startswith(ERROR_PREFIX), result.stderr
    return result.returncode, result.stderr[len(ERROR_PREFIX):].rstrip("\n")


def first_difference(actual, expected, nan_is_nan=False):
    """Index of the first element whose bits differ, or None. With nan_is_nan
    any NaN matches any NaN (text carries neither sign nor payload of a NaN)."""
    actual = np.asarray(actual)
    expected = np.asarray(expected)
    if actual.shape != expected.shape:
        return "shape"
    if actual.dtype.kind == "i" or expected.dtype.kind == "i":
        differ = actual != expected
    else:
        differ = actual.astype(np.float64).view(np.uint64) != \
            expected.astype(np.float64).view(np.uint64)
        if nan_is_nan:
            differ &= ~(np.isnan(actual) & np.isnan(expected))
    where = np.flatnonzero(differ)
    return int(where[0]) if len(where) else None


def assert_same_trace(actual, expected, nan_is_nan=False):
    assert list(actual) == list(expected)
    for name in expected:
        at = first_difference(actual[name], expected[name], nan_is_nan)
        assert at is None, f"{name} differs at row {at}"


@pytest.fixture(scope="session", params=sorted(ODD_SCENARIOS))
def odd_scenario(request, tmp_path_factory):
    """(name, file) of each odd-valued scenario."""
    path = tmp_path_factory.mktemp("scenarios") / f"{request.param}.toml"
    path.write_text(ODD_SCENARIOS[request.param])
    return request.param, path
