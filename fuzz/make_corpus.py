#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The targets read their input through libFuzzer's FuzzedDataProvider, which
takes integers and doubles from the end of the input, most significant byte
first. Encoder mirrors those calls in the order each target makes them, so a
seed spells out a meaningful case: the worked plans, the usual command
timelines, garbage plans and commands. The scenario seeds are the examples.
"""
import math
import pathlib
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent
NAN = float("nan")
INF = float("inf")

# fuzz/fuzz_common.h kEdgeValues, fuzz/fuzz_executor.cpp tables.
EDGE = [0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 0.49999999999999994, 0.9, 1.5, 2.0, 12.5, -12.5,
        30.0, 100.0, 100.9, 5336.0, 2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0,
        4294967296.0, 1e300, -1e300, 1.7976931348623157e308, 2.2250738585072014e-308, 5e-324,
        -5e-324, INF, -INF, NAN, -NAN]
RUN_CMDS = [0.0, 1.0, 0.0, 1.0, -0.0, 2.0, -1.0, 0.5, 0.9999, 1.5, 1e12]
REPOSITION_CMDS = [0.0, 1.0, 0.0, 1.0, -0.0, 0.5, 2.0, 1.0000000000000002]
ANGLES = [0.0, -0.0, 30.0, 45.0, 60.0, 90.0, 120.0, -120.0, 180.0, 360.0, 1e6]
RATES = [1.0, 2.0, 10.0, 20.0, 50.0, 99.9, 100.0, 100.5, 1000.0]
FROZEN_RATES = [0.0, 0.5, -5.0]
WORKED_PLANS = [(30, 1, 2, 100), (30, 5, 2, 100), (30, 100, 2, 100), (10, 0.5, 1, 50),
                (30, 1, 8, 20), (30, 0.1, 5.5, 100), (1, 4, 6, 1000), (90, 20, 50, 10)]


class Encoder:
    def __init__(self):
        self.consumed = []  # bytes in the order the provider takes them

    def integral(self, value, lo, hi):
        span, r = hi - lo, value - lo
        assert 0 <= r <= span
        n = 0
        while n < 8 and (span >> (8 * n)) > 0:
            n += 1
        for i in reversed(range(n)):
            self.consumed.append((r >> (8 * i)) & 0xFF)

    def boolean(self, b):
        self.integral(1 if b else 0, 0, 255)

    def raw(self, x):
        self.integral(struct.unpack("<Q", struct.pack("<d", x))[0], 0, 2**64 - 1)

    def in_range(self, x, lo, hi):
        self.integral(round((x - lo) / (hi - lo) * (2**64 - 1)), 0, 2**64 - 1)

    def pick(self, table, x):
        index = next(i for i, v in enumerate(table) if struct.pack("<d", v) == struct.pack("<d", x))
        self.integral(index, 0, len(table) - 1)

    def any_double(self, x):
        if any(struct.pack("<d", v) == struct.pack("<d", x) for v in EDGE):
            self.integral(0, 0, 3)
            self.pick(EDGE, x)
        elif x == int(x) and -100 <= x <= 10000:
            self.integral(1, 0, 3)
            self.integral(int(x), -100, 10000)
        else:
            self.integral(2, 0, 3)
            self.raw(x)

    def data(self):
        return bytes(reversed(self.consumed))


def write(target, name, data):
    d = ROOT / "corpus" / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data)


def plan_seeds():
    cases = {
        "typical": (30, 1, 2, 100), "clamped": (30, 5, 2, 100), "unclamped": (30, 100, 2, 100),
        "fast": (45, 2, 3, 1000), "small": (1, 4, 6, 1000), "slow": (10, 0.5, 1, 50),
        "exact_half": (30, 1, 8, 100), "clamp_boundary": (30, 5.116633539732439, 2, 100),
        "below_boundary": (30, 5.1166335397324385, 2, 100), "recomputed": (30, 0.1, 5.5, 100),
        "signs": (-30, -1, -2, 100.9), "rate_below_one": (30, 1, 2, 0.9),
        "negative_rate": (30, 1, 8, -100), "zero_angle": (0, 1, 2, 100),
        "zero_accel": (30, 1, 0, 100), "zero_speed": (30, 0, 2, 100), "nan": (NAN, 1, 2, 100),
        "huge_rate": (30, 1, 2, 2147483648.0), "subnormal": (5e-324, 5e-324, 5e-324, 63),
        "half_sample_ramps": (0.000634867324, 0.5, 10000, 1000),
    }
    for name, values in cases.items():
        e = Encoder()
        for x in values:
            e.any_double(x)
        write("fuzz_plan", name, e.data())


def planner_block_seeds():
    def seed(name, steps, before=0.0):
        e = Encoder()
        e.any_double(before)  # work vector before the start
        e.any_double(before)  # outputs before the start
        for inputs in steps:
            mask = sum(1 << i for i, x in enumerate(inputs) if x is not None)
            e.integral(mask, 0, 255)
            for x in inputs:
                if x is not None:
                    e.any_double(x)
        write("fuzz_planner_block", name, e.data())

    seed("zeros_write_nothing", [(0.0, 0.0, 0.0, 100.0), (-0.0, 0.0, -0.0, None)], before=9.0)
    seed("rate_alone_keeps_plan", [(30.0, 1.0, 2.0, 100.0), (None,) * 4, (None, None, None, 200.0),
                                   (-30.0, None, None, None)])
    seed("nan_remakes", [(NAN, 1.0, 2.0, 100.0), (None,) * 4, (30.0, None, None, None)])


def executor_seed(name, plan, segments, valid=True):
    """plan: (angle, speed, accel, rate) for a valid plan, or 16 values for a
    garbage one; segments: (steps, runCmd, repositionCmd, angle, rate[, plan])."""
    e = Encoder()
    e.boolean(valid)

    def encode_plan(p):
        if valid and p in WORKED_PLANS:
            e.boolean(True)
            e.integral(WORKED_PLANS.index(p), 0, len(WORKED_PLANS) - 1)
        elif valid:
            angle, speed, accel, rate = p
            e.boolean(False)
            e.in_range(angle, -180.0, 180.0)
            e.in_range(speed, 0.05, 20.0)
            e.in_range(accel, 0.1, 50.0)
            e.boolean(True)
            e.pick(RATES, rate)
        else:
            e.integral(2, 0, 2)
            for x in p:
                e.any_double(x)

    encode_plan(plan)
    for seg in segments:
        steps, run, reposition, angle, rate = seg[:5]
        e.integral(steps, 1, 2048)
        if valid:
            e.pick(RUN_CMDS, run)
            e.pick(REPOSITION_CMDS, reposition)
            if angle in ANGLES:
                e.boolean(True)
                e.pick(ANGLES, angle)
            else:
                e.boolean(False)
                e.in_range(angle, -720.0, 720.0)
            if rate in FROZEN_RATES:
                e.integral(0, 0, 7)
                e.pick(FROZEN_RATES, rate)
            elif rate in RATES:
                e.integral(3, 0, 7)
                e.pick(RATES, rate)
            else:
                e.integral(1, 0, 7)
                e.integral(int(rate), 1, 1000)
        else:
            for x in (run, reposition, angle):
                e.any_double(x)
            e.boolean(True)
            e.any_double(rate)
        if len(seg) > 5:
            e.integral(0, 0, 7)
            encode_plan(seg[5])
        else:
            e.integral(1, 0, 7)
    write("fuzz_executor", name, e.data())


def executor_seeds():
    typical = (30, 1, 2, 100)
    executor_seed("typical_run", typical,
                  [(2048, 1, 0, 0, 100), (952, 1, 0, 0, 100), (2048, 0, 0, 0, 100),
                   (2048, 0, 0, 0, 100)])
    executor_seed("reposition_and_hold", typical,
                  [(400, 0, 1, 60, 100), (400, 0, 1, 120, 100), (400, 0, 1, -120, 100),
                   (800, 0, 0, -120, 100)])
    executor_seed("reposition_during_swing", typical,
                  [(2048, 1, 0, 45, 100), (952, 1, 0, 45, 100), (2048, 1, 1, 45, 100),
                   (2048, 1, 1, 45, 100)])
    executor_seed("reposition_raised_during_stop", typical,
                  [(2048, 1, 0, 30, 100), (1952, 1, 0, 30, 100), (1361, 0, 0, 30, 100),
                   (1, 0, 1, 30, 100), (2048, 0, 0, 30, 100)])
    executor_seed("rate_changes", typical,
                  [(500, 1, 0, 0, 100), (500, 1, 0, 0, 20), (10, 1, 0, 0, 0.0),
                   (500, 1, 0, 0, 1000), (2048, 0, 0, 0, 50)])
    executor_seed("odd_commands", typical,
                  [(20, 2, 0, 0, 100), (20, 0.5, 0.5, 0, 100), (2048, 1, 0, 0, 100),
                   (20, 1, 1.0000000000000002, 0, 100), (2048, 0, 0, 0, 100)])
    executor_seed("plan_change_during_run", typical,
                  [(1000, 1, 0, 0, 100, (45, 2, 3, 100)), (2048, 0, 0, 0, 100),
                   (2048, 1, 0, 0, 1000)])
    garbage = [NAN, -5.0, 1e300, -1e300, 2147483648.0, 0.0, 1.0, -1.0,
               INF, -INF, 5336.0, 0.5, NAN, 100.0, -0.0, 12.5]
    executor_seed("garbage_plan", garbage,
                  [(2048, 1, 0, 0, 100), (100, NAN, 1.0, NAN, NAN), (2048, 0, 1.0, 60, 100),
                   (500, 0, 0, 0, 2147483647.0)], valid=False)


def scenario_seeds():
    examples = ROOT.parent / "examples"
    for f in sorted(examples.glob("*.toml")):
        write("fuzz_scenario", f.stem, f.read_bytes())
    write("fuzz_scenario", "constant_plan", b"""sampleRate = 100
steps = 10
[executor]
runCmd = [[0, 1], [5, 0.0]]
targetAngle = -1e300
[executor.plan]
swingBreaks = [0, 50, 2618, 2718, 5286, 5336]
swingAccels = [-2, 0, 2, 0, -2, 0]
strokeBreaks = [0, 50, 1309, 1359]
""")
    # Inputs the fuzzer found the TOML parser's undefined behaviour with.
    write("fuzz_scenario", "found_non_ascii_key", b"  \xd2\x8e")
    write("fuzz_scenario", "found_date_time_comment",
          b"\nsampRrr50zcr.suou=0000-12-1[ 0#\xef\xba\xbft\x08\x000-")
    # A key of 50000 dotted parts: the parser's recursion overflowed the stack.
    write("fuzz_scenario", "deep_dotted_key",
          b"sampleRate=100\nsteps=1\n" + b".".join([b"a"] * 50000) + b" = 1\n")
    write("fuzz_scenario", "odd_values", b"""sampleRate = 1e-300
steps = 0
[planner]
sfunction = "KELM_2"
swingAngle = nan
speedLimit = -inf
rampAccel = [[0, 1], [9223372036854775807, 2]]
""")


if __name__ == "__main__":
    shutil.rmtree(ROOT / "corpus", ignore_errors=True)
    plan_seeds()
    planner_block_seeds()
    executor_seeds()
    scenario_seeds()
