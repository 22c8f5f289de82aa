"""The local Python sweep against `swingref sweep` at the same job count.

    python3 bench/python_sweep.py BUILD_DIR [RUNS] [JOBS] [REPETITIONS]

The same study of RUNS (default 100,000) short runs on JOBS (4) threads:
`swingref sweep -o FILE.csv` as a whole process, then `swingref.sweep()` into
a DataFrame and into the same file, each the first call of a fresh process
(its `import swingref` before the clock starts) and a call of a process that
has made one already (warm). Best of REPETITIONS (3) each, the kinds taken in
turn so that a change in the machine's load falls on all of them; prints each
wall time (with the CPU time of all its threads) and its ratio to the
command line's (target <= 1.1).
"""

import os
import resource
import subprocess
import sys
import tempfile
import time



def base_scenario(swingref):
    """The study's base, keyed by the interface's names as the package has them."""
    angle, speed, accel, _ = (swingref.INPUT_KEYS[n] for n in swingref.BLOCK_INPUTS["planner"])
    run = swingref.INPUT_KEYS[swingref.BLOCK_INPUTS["executor"][0]]
    within = [key.split(".", 1)[1] for key in (angle, speed, accel, run)]
    text = ("%s = 100\nsteps = 1000\n[planner]\n%s = 30\n%s = 1\n%s = 2\n[executor]\n"
            "%s = [[0, 1], [500, 0]]\n" % (swingref.MODEL_RATE, *within))
    return text, angle, speed

# One process: the calls of one kind ("frame" or "file"), each timed alone.
CHILD = """
import sys, time
import swingref
base, out, jobs, kind, calls = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
vary = sys.argv[6:]
for _ in range(calls):
    start, cpu = time.perf_counter(), time.process_time()
    swingref.sweep(base, vary=vary, jobs=jobs, progress=False,
                   output=out if kind == "file" else None)
    print(time.perf_counter() - start, time.process_time() - cpu)
"""


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    repetitions = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    sys.path.insert(0, os.path.join(build, "python"))
    import swingref
    base_text, angle, speed = base_scenario(swingref)
    angles = 100
    speeds = max(1, runs // angles)
    vary = ["%s=1:%d:1" % (angle, angles),
            "%s=0.01:%s:0.01" % (speed, repr(round(speeds * 0.01, 2)))]
    swingref = os.path.join(build, "bin", "swingref")
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    python = "/usr/bin/python3"
    with tempfile.TemporaryDirectory() as scratch:
        base = os.path.join(scratch, "base.toml")
        with open(base, "w") as f:
            f.write(base_text)
        cli_out, py_out = os.path.join(scratch, "cli.csv"), os.path.join(scratch, "py.csv")
        cli_args = [swingref, "sweep", "-q", base, "-j", str(jobs), "-o", cli_out]
        for v in vary:
            cli_args += ["--vary", v]

        def child(kind, calls):
            got = subprocess.run([python, "-c", CHILD, base, py_out, str(jobs), kind, str(calls),
                                  *vary], env=env, check=True, capture_output=True, text=True)
            return [tuple(map(float, line.split())) for line in got.stdout.splitlines()]

        times = {"cli": [], "frame fresh": [], "file fresh": [], "frame warm": [],
                 "file warm": []}
        for _ in range(repetitions):
            start, cpu = time.perf_counter(), children_cpu()
            subprocess.run(cli_args, check=True)
            times["cli"].append((time.perf_counter() - start, children_cpu() - cpu))
            times["frame fresh"] += child("frame", 1)
            times["file fresh"] += child("file", 1)
            times["frame warm"] += child("frame", 2)[1:]
            times["file warm"] += child("file", 2)[1:]
        same = open(cli_out, "rb").read() == open(py_out, "rb").read()
        start = time.perf_counter()
        subprocess.run([python, "-c", "import swingref"], env=env, check=True)
        imported = time.perf_counter() - start
    cli, cli_cpu = min(times["cli"])
    print("Python sweep against swingref sweep, %d runs of 1,000 steps, %d jobs (best of %d; "
          "load %s)" % (speeds * angles, jobs, repetitions,
                        open("/proc/loadavg").read().split()[0]))
    print("  %-34s %7.3f s wall %7.3f s CPU" % ("swingref sweep -o FILE.csv", cli, cli_cpu))
    said = {"frame fresh": "sweep() to a DataFrame, first call", "frame warm": "sweep() to a "
            "DataFrame, warm", "file fresh": "sweep(output=FILE), first call",
            "file warm": "sweep(output=FILE), warm"}
    for kind in ("frame fresh", "frame warm", "file fresh", "file warm"):
        wall, cpu = min(times[kind])
        print("  %-34s %7.3f s wall %7.3f s CPU  %.3f x the CLI's wall (target <= 1.1) %s"
              % (said[kind], wall, cpu, wall / cli, "ok" if wall <= 1.1 * cli else "MISS"))
    print("  the file is the CLI's byte for byte: %s; python3 -c 'import swingref' takes %.3f s "
          "(before a first call's clock starts)" % ("yes" if same else "NO", imported))

if __name__ == "__main__":
    main()
