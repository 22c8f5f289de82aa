"""plan() gives the plan and the figures `swingref plan` prints, bit for bit."""

import math
import struct

import pytest

import swingref
from conftest import run_cli


def cli_plan(*inputs):
    result = run_cli("plan", *inputs)
    assert result.returncode == 0, result.stderr
    table = {}
    for line in result.stdout.splitlines():
        label, value = line[:14].strip(), line[14:]
        table[label] = value
    return table


def bits(x):
    return struct.pack("<d", x)


def same(x, y):
    return bits(x) == bits(y) or (math.isnan(x) and math.isnan(y))


@pytest.mark.parametrize("inputs", [
    ("30", "1", "2", "100"),     # the typical run: the speed limit shortens the ramps
    ("30", "10", "2", "100"),    # not clamped
    ("-45", "-1", "-2", "100.9"),  # magnitudes, truncated rate
    ("0", "1", "2", "100"),      # the rest plan
    ("nan", "1", "2", "100"),
    ("30", "inf", "2", "1000"),
    ("1e-300", "1", "2", "100"),
], ids=lambda v: " ".join(v))
def test_plan_is_the_cli_plan(inputs):
    table = cli_plan(*inputs)
    p = swingref.plan(*map(float, inputs))
    for name in ("swingAngle", "speedLimit", "rampAccel", "sampleRate", "arcLength", "rampTime",
                 "peakSpeed"):
        assert same(getattr(p, name), float(table[name])), name
    assert same(p.accel, float(table["A"]))
    for name in ("swingBreaks", "swingAccels", "strokeBreaks"):
        values = getattr(p, name)
        assert all(same(a, float(b)) for a, b in zip(values, table[name].split(), strict=True)), name
    samples, _, seconds = table["period"].partition(" samples, ")
    assert same(p.periodSamples, float(samples.removesuffix(" samples")))
    if not p.restPlan:  # a rest plan's period is given in samples only
        assert same(p.periodSeconds, float(seconds.removesuffix(" s")))
    assert (p.cycleMid, p.bStartCount) == (int(table["cycleMid"]), int(table["bStartCount"]))
    assert p.clamped == (table["clamped"] == "yes")
    assert p.restPlan == table.get("note", "").startswith("rest plan")
    # The cause is the planner's: a name where the CLI prints it in words.
    assert (p.restCause is not None) == p.restPlan


def test_the_typical_plan():
    p = swingref.plan(30, 1, 2, 100)
    assert p.swingBreaks == (0, 50, 2618, 2718, 5286, 5336)
    assert p.swingAccels == (-2, 0, 2, 0, -2, 0)
    assert p.strokeBreaks == (0, 50, 1309, 1359)
    assert (p.cycleMid, p.bStartCount, p.clamped, p.restPlan) == (2668, 1334, True, False)
