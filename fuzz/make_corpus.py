#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The targets read their input through libFuzzer's FuzzedDataProvider, which
takes integers and doubles from the end of the input, most significant byte
first. Encoder mirrors those calls in the order each target makes them, so a
seed spells out a meaningful case: the worked plans, the usual command
timelines, garbage plans and commands. The scenario seeds are the examples.

The names of the model's inputs, outputs and columns are the interface
table's, read from the built Python package (PYTHONPATH=build/python, or the
build/ of this tree):

    PYTHONPATH=build/python /usr/bin/python3 fuzz/make_corpus.py
"""
import io
import math
import pathlib
import shutil
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent
try:
    import swingref
except ImportError:
    sys.path.insert(0, str(ROOT.parent / "build" / "python"))
    import swingref

# The interface's names: each axis's outputs (acceleration, velocity,
# position), the trace's columns, the model's rate, the plan's vectors, and
# the inputs of each block in port order by their scenario keys, dotted
# (as a sweep varies them) and within their block's table.
A_ACC, A_VEL, A_POS = swingref.AXIS_OUTPUTS["A"]
B_ACC, B_VEL, B_POS = swingref.AXIS_OUTPUTS["B"]
COLUMNS = [swingref.STEP_COLUMN, swingref.TIME_COLUMN, *swingref.OUTPUT_NAMES]
RATE = swingref.MODEL_RATE
BREAKS, ACCELS, STROKE = swingref.PLAN_OUTPUTS
ANGLE_KEY, SPEED_KEY, ACCEL_KEY, _ = (swingref.INPUT_KEYS[n] for n in swingref.BLOCK_INPUTS["planner"])
RUN_KEY, REPOSITION_KEY, TARGET_KEY, _ = (swingref.INPUT_KEYS[n]
                                          for n in swingref.BLOCK_INPUTS["executor"])
ANGLE, SPEED, ACCEL, RUN, TARGET = (key.split(".", 1)[1] for key in
                                    (ANGLE_KEY, SPEED_KEY, ACCEL_KEY, RUN_KEY, TARGET_KEY))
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
GENERATED = ["fuzz_plan", "fuzz_planner_block", "fuzz_executor", "fuzz_scenario", "fuzz_sweep_grid",
             "fuzz_summary", "fuzz_trace_file"]
WORKED_PLANS = [(30, 1, 2, 100), (30, 5, 2, 100), (30, 100, 2, 100), (10, 0.5, 1, 50),
                (30, 1, 8, 20), (30, 0.1, 5.5, 100), (1, 4, 6, 1000), (90, 20, 50, 10)]


class Encoder:
    def __init__(self):
        self.consumed = []  # bytes in the order the provider takes them
        self.front = []  # strings, which the provider takes from the front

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

    def string(self, text):
        """ConsumeRandomLengthString's text, from the front: a backslash is
        doubled, and a backslash and another byte end the string."""
        self.front.extend(text.replace(b"\\", b"\\\\") + b"\\;")

    def data(self):
        return bytes(self.front) + bytes(reversed(self.consumed))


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
    garbage one; segments: (steps, run command, reposition command, angle,
    rate[, plan])."""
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
    write("fuzz_scenario", "constant_plan", f"""{RATE} = 100
steps = 10
[executor]
{RUN} = [[0, 1], [5, 0.0]]
{TARGET} = -1e300
[executor.plan]
{BREAKS} = [0, 50, 2618, 2718, 5286, 5336]
{ACCELS} = [-2, 0, 2, 0, -2, 0]
{STROKE} = [0, 50, 1309, 1359]
""".encode())
    # Inputs the fuzzer found the TOML parser's undefined behaviour with.
    write("fuzz_scenario", "found_non_ascii_key", b"  \xd2\x8e")
    write("fuzz_scenario", "found_date_time_comment",
          b"\nsampRrr50zcr.suou=0000-12-1[ 0#\xef\xba\xbft\x08\x000-")
    # UTF-8 where the parser only copies it (comments, strings) and where it
    # would classify it (past a backslash, after a date with a lone digit).
    write("fuzz_scenario", "utf8_text",
          f"# swing 30\u00b0, ramps in lu/s\u00b2\n{RATE} = 100 # \u00b0\nsteps = 3\n"
          "[executor]\nsfunction = 'RUD\u00c4'\ns = \"\"\"a\\\n\u00b0\"\"\"\n"
          "x = 1979-05-27 0#t\u00e9\n".encode())
    # A key of 50000 dotted parts: the parser's recursion overflowed the stack.
    write("fuzz_scenario", "deep_dotted_key",
          f"{RATE}=100\nsteps=1\n".encode() + b".".join([b"a"] * 50000) + b" = 1\n")
    write("fuzz_scenario", "limits_and_sweep", f"""{RATE} = 100
steps = 400
[planner]
{ANGLE} = [[0, 30], [200, 45]]
{SPEED} = 1
{ACCEL} = 2
[executor]
{RUN} = [[0, 1], [300, 0]]
[limits]
{A_VEL} = 1.2
{B_POS} = 0
{A_ACC} = inf
[sweep]
vary = ["{ANGLE_KEY}=10:90:10", "{RUN_KEY}[1][0]=100,200,300"]
zip = false
""".encode())
    write("fuzz_scenario", "bad_limits_and_sweep", f"""{RATE} = 100
steps = 1
[limits]
{A_VEL} = -1
{B_VEL} = nan
cPos = "x"
[sweep]
vary = "{ANGLE_KEY}=1,2"
zip = 1
other = 2
""".encode())
    write("fuzz_scenario", "odd_values", f"""{RATE} = 1e-300
steps = 0
[planner]
sfunction = "KELM_2"
{ANGLE} = nan
{SPEED} = -inf
{ACCEL} = [[0, 1], [9223372036854775807, 2]]
""".encode())


def sweep_grid_seeds():
    """Lines of --vary texts (and --zip, --force), then "%%" and the base scenario."""
    seeds = {
        "range_and_list": f"{ANGLE_KEY}=10:90:10\n{RUN_KEY}[1][0]=100,200,300\n",
        "decimal_range": f"{SPEED_KEY}=0.1:0.3:0.1\n{TARGET_KEY}=-1.5:1.5:0.25\n",
        "zip": f"--zip\n{ANGLE_KEY}=10,20,30\n{ACCEL_KEY}=1:3:1\n",
        "descending_exponent": f"{SPEED_KEY}=1e1:1e-1:-5e-1\nsteps=1,2,nan\n",
        "huge_forced": f"--force\n{ANGLE_KEY}=0:9000000000000000:1\n{RATE}=1:1000:1\n",
        "too_many_runs": f"{ANGLE_KEY}=0:2000000:1\n",
        # Found: a trillion steps counted values beyond STOP.
        "found_trillion_steps": f"--force\n{ANGLE_KEY}=0:1000000000000:1\nsteps=0:1e12:1\n",
        "bad_texts": f"=1\nplanner.x=\n{ANGLE_KEY}=1:2\nsteps=1:2:0\nsteps=1,a\n",
        "repeated_key": "steps=1,2\nsteps=3\n",
        "signal_points": f"{RUN_KEY}[0][1]=0,1\n{RUN_KEY}[5][0]=1\n"
                         f"{REPOSITION_KEY}[0][0]=1\nexecutor.plan.{BREAKS}[2]=1\n",
        "new_tables": f"executor.plan.{BREAKS}=1\nlimits.{A_VEL}=1,2\nsweep.zip=1\n",
        "sweep_table": f"steps=5:15:5\n%%\n{RATE} = 100\nsteps = 20\n[executor]\n"
                       f"{RUN} = [[0, 1], [10, 0]]\n[sweep]\nvary = [\"steps=10,20\", "
                       f"\"{RUN_KEY}[1][0]=2:8:3\", \"{RATE}=50,100\"]\nzip = true\n",
        "plan_scenario": f"executor.plan.{ACCELS}[1]=-1,0,1\n%%\n{RATE} = 100\nsteps = 3\n"
                         f"[executor.plan]\n{BREAKS} = [0, 50, 2618, 2718, 5286, 5336]\n"
                         f"{ACCELS} = [-2, 0, 2, 0, -2, 0]\n{STROKE} = [0, 50, 1309, 1359]\n",
    }
    for name, text in seeds.items():
        write("fuzz_sweep_grid", name, text.encode())
    # A key of more parts than any scenario key (a million overflowed the
    # stack): refused before its tables are made.
    write("fuzz_sweep_grid", "deep_key", b"a" + b".a" * 999 + b"=1\n")


def summary_seeds():
    typical_plan = [0, 50, 2618, 2718, 5286, 5336, -2, 0, 2, 0, -2, 0, 0, 50, 1309, 1359]

    def seed(name, limits, rows, plan=typical_plan, planner=(30.0, 1.0, 2.0, 100.0),
             name_of_table=A_VEL.encode()):
        e = Encoder()
        e.integral(len(limits), 0, 6)
        for text in limits:
            e.string(text)
        e.string(name_of_table)
        e.pick([1.0, 3.0, 100.0, 2147483647.0], 100.0)
        for x in plan:
            e.any_double(float(x))
        for x in planner:
            e.any_double(x)
        e.boolean(planner is not None)
        e.integral(len(rows), 0, 400)
        for outputs, iw in rows:
            change = (1 if outputs is not None else 0) | (2 if iw is not None else 0)
            e.integral(change, 0, 255)
            for x in outputs or []:
                e.any_double(x)
            for x in iw or []:
                e.integral(x + 1, 0, 3)
        write("fuzz_summary", name, e.data())

    running = [0] * 22
    running[0] = running[1] = 1
    rows = [([0.0] * 6, None)] + [([2.0, 0.02 * i, 0.0001 * i * i, 0, 0, 0], running)
                                  for i in range(1, 40)]
    rows += [(None, None)] * 20 + [([0.0] * 6, [0] * 22)] * 5
    def limits(*texts):
        return [text.encode() for text in texts]

    seed("limits_broken", limits(f"{A_VEL}=0.5", f"{B_POS}=0", f"{A_ACC}=inf"), rows)
    seed("bad_limit_texts", limits(A_VEL, "=1", "cVel=1", f"{A_VEL}=-1", f"{A_VEL}=nan",
                                   f"{A_VEL}=1x"),
         rows[:10], name_of_table=b"zz")
    seed("nan_outputs", limits(f"{A_POS}=1e300"), [([NAN, -NAN, INF, -INF, -0.0, 5e-324], running)] * 3
         + [([NAN] * 6, [0] * 22)], planner=(NAN, 0.0, 0.0, 0.5))


def trace_file_seeds():
    """The first byte names the file: even .csv, odd .mat."""
    csv = (b"# swingref 1.0\n# scenario: typical.toml\n" + ",".join(COLUMNS).encode() + b"\n"
           b"0,0,-2,-0.02,-0.0001,0,0,0\n1,0.01,-2,-0.04,-0.0004,0,0,0\n"
           b"2,0.02,nan,inf,-inf,-0,5e-324,1.7976931348623157e+308\n")
    write("fuzz_trace_file", "csv_with_comments", b"\x00" + csv)
    write("fuzz_trace_file", "csv_ragged", b"\x00step,t\n0,0\n1\n2,0.02,3\n")
    write("fuzz_trace_file", "csv_header_only", b"\x00#\nstep\n")
    # CRLF, blanks around fields, and a row at the longest a line may be
    # (4288 bytes, blanks and all), so the bound is reached from the seeds.
    write("fuzz_trace_file", "csv_crlf_blanks", b"\x00 step ,\tt\r\n0 , 0\r\n1,+0.01\r\n")
    write("fuzz_trace_file", "csv_longest_line", b"\x00t\n" + b" " * 4287 + b"1\n2\n")
    try:
        import numpy
        import scipy.io
    except ImportError:
        return
    def savemat(data, **options):
        out = io.BytesIO()
        scipy.io.savemat(out, data, **options)
        mat = bytearray(out.getvalue())
        if options.get("format") != "4":  # the header's text carries the time of writing
            mat[:116] = b"MATLAB 5.0 MAT-file, seed".ljust(116)
        return bytes(mat)

    columns = {"step": numpy.arange(3.0).reshape(3, 1), A_POS: numpy.array([[0.0], [-1e-4], [NAN]]),
               "iw0": numpy.array([[0], [-7], [2 ** 31 - 1]], dtype=numpy.int32),
               "provenance_version": "swingref 1.0"}
    for name, options in {"mat5": {}, "mat5_compressed": {"do_compression": True},
                          "mat4": {"format": "4"}}.items():
        data = dict(columns)
        if options.get("format") == "4":
            del data["provenance_version"]
        write("fuzz_trace_file", name, b"\x01" + savemat(data, **options))
    # The fuzzer found matio allocating whatever a damaged header claims: here
    # the first column's dimensions, after the header, its tag and its flags.
    damaged = bytearray(savemat({"step": numpy.arange(3.0).reshape(3, 1)}))
    struct.pack_into("<ii", damaged, 160, 0x7FFFFFFF, 0x7FFFFFFF)
    write("fuzz_trace_file", "found_huge_dims", b"\x01" + bytes(damaged))
    # Found as well: a cell array of 2^30 cells, and a compressed column whose
    # dimensions claim 2^30 rows (matio read 2^30 rows of whatever it found).
    def element(kind, data):
        return struct.pack("<II", kind, len(data)) + data

    def pad(data):
        return data + bytes(-len(data) % 8)

    def matrix(name, array_class, dims, data=element(9, struct.pack("<3d", 1, 2, 3))):
        return element(14, element(6, struct.pack("<II", array_class, 0))
                       + pad(element(5, struct.pack("<%dI" % len(dims), *dims)))
                       + pad(element(1, name)) + data)

    header = b"MATLAB 5.0 MAT-file, seed".ljust(116) + bytes(8) + b"\x00\x01IM"
    write("fuzz_trace_file", "found_cells", b"\x01" + header + matrix(b"c", 1, [1 << 30, 1]))
    import zlib
    write("fuzz_trace_file", "found_compressed_dims",
          b"\x01" + header + element(15, zlib.compress(matrix(A_POS.encode(), 6, [1 << 30, 1]))))
    # A small data element claiming 65282 bytes, and a version 4 header whose
    # name length matio read in the other byte order.
    write("fuzz_trace_file", "found_small_element",
          b"\x01" + header + matrix(b"provenance_version", 4, [1, 12],
                                     struct.pack("<I", 0xFF020010) + b"swin"))
    # matio reads a data tag even past the end of its variable.
    write("fuzz_trace_file", "found_data_past_the_end",
          b"\x01" + header + matrix(A_POS.encode(), 6, [3, 1], b"") + struct.pack("<I", 0xFF020010) + b"swin")
    # Headers matio takes for version 4 and sizes wrongly: a version 5 header
    # of version 0x0001, and a sparse version 4 matrix of 2^28 rows.
    write("fuzz_trace_file", "found_v5_version_1",
          b"\x01" + header[:124] + b"\x00\x01MI" + matrix(A_POS.encode(), 6, [3, 1]))
    write("fuzz_trace_file", "found_v4_sparse",
          b"\x01" + struct.pack("<5I", 2, 1 << 28, 0, 0, 5) + A_POS.encode() + b"\x00" + struct.pack("<3d", 1, 2, 3))
    # Flags of 10 bytes (matio reads 8 and the dimensions where it expects
    # them), and text data of type 0, which matio sized as 2^64 - 9 MB.
    write("fuzz_trace_file", "found_long_flags",
          b"\x01" + header + element(14, pad(element(6, struct.pack("<II", 6, 0) + b"xx"))
                                     + pad(element(5, struct.pack("<II", 3, 1)))
                                     + pad(element(1, A_POS.encode())) + element(9, struct.pack("<3d", 1, 2, 3))))
    write("fuzz_trace_file", "found_untyped_data",
          b"\x01" + header + matrix(A_POS.encode(), 4, [1, 12], element(0, b"swingref 1.0")))
    write("fuzz_trace_file", "found_v4_byte_order",
          b"\x01" + struct.pack(">5I", 1, 0, 0, 0, 105) + bytes(311))
    odd = {"step": numpy.arange(3.0), "ints": numpy.arange(3, dtype=numpy.int32),
           "cube": numpy.zeros((2, 2, 2)), "complex": numpy.array([1j, 2]),
           "cell": numpy.array([[1.0], "x"], dtype=object), "short": numpy.arange(2.0)}
    for name, value in odd.items():
        write("fuzz_trace_file", "mat5_" + name,
              b"\x01" + savemat({"step": numpy.arange(3.0).reshape(3, 1), name: value}))


if __name__ == "__main__":
    # fuzz_fmi3's seeds are kept by hand: only the generated corpora are remade.
    for target in GENERATED:
        shutil.rmtree(ROOT / "corpus" / target, ignore_errors=True)
    plan_seeds()
    planner_block_seeds()
    executor_seeds()
    scenario_seeds()
    sweep_grid_seeds()
    summary_seeds()
    trace_file_seeds()
