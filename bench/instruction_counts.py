"""The per-step benchmarks counted in instructions (swingref_instruction_counts
under callgrind), beside the times of the same run: for each, the
instructions a step, what it is held against and the ratio of both, in
instructions and in median time.

    python3 bench/instruction_counts.py BUILD_DIR [RESULTS_JSON [FILTER]]

FILTER, a regular expression as the benchmarks' own, picks the benchmarks; the
floors they are held against are counted with them.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def medians(results):
    """Median times in ns by run name, or {} when there are none."""
    if not results or not os.path.exists(results):
        return {}
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    runs = json.load(open(results)).get("benchmarks", [])
    median = {r["run_name"]: r["real_time"] * scale[r["time_unit"]]
              for r in runs if r.get("aggregate_name") == "median"}
    if not median:  # a single repetition has no aggregates
        median = {r["run_name"]: r["real_time"] * scale[r["time_unit"]]
                  for r in runs if r.get("run_type") == "iteration"}
    return median


def main():
    build = sys.argv[1]
    results = sys.argv[2] if len(sys.argv) > 2 else None
    pattern = re.compile(sys.argv[3] if len(sys.argv) > 3 else ".")
    counter = os.path.join(build, "bin", "swingref_instruction_counts")
    print("\ninstructions a step (callgrind, the benchmarks' own bodies and setups)")
    if shutil.which("valgrind") is None:
        print("  skipped: valgrind is not installed (scripts/setup installs it)")
        return
    listed = subprocess.run([counter, "--list"], check=True, capture_output=True, text=True)
    against = dict(line.split() for line in listed.stdout.splitlines())
    chosen = [name for name in against if pattern.search(name)]
    if not chosen:
        return
    wanted = set(chosen)
    for name in chosen:
        wanted.update(part for part in against[name].split("+") if part in against)
    with tempfile.TemporaryDirectory() as scratch:
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--collect-atstart=no",
             "--callgrind-out-file=" + os.path.join(scratch, "counts"), counter]
            + [name for name in against if name in wanted],
            capture_output=True, text=True)
        if run.returncode != 0:
            said = [l for l in run.stderr.splitlines() if l.strip()]
            print("  skipped: callgrind failed (%s)" % (said[-1] if said else run.returncode))
            return
        steps = {line.split()[0]: int(line.split()[1]) for line in run.stdout.splitlines()}
        total = {}
        for dump in glob.glob(os.path.join(scratch, "counts.*")):
            text = open(dump).read()
            name = re.search(r"^desc: Trigger: Client Request: (\S+)$", text, re.M)
            count = re.search(r"^totals: (\d+)", text, re.M)
            if name and count:
                total[name.group(1)] = int(count.group(1))
    per_step = {n: total[n] / steps[n] for n in steps if n in total}
    median = medians(results)
    print("  %-36s %10s  %-42s %10s %7s %7s" % ("benchmark", "instr", "held against", "instr",
                                               "ratio", "time"))
    for name in chosen:
        if name not in per_step or against[name] == "floor":
            continue
        parts = [p for p in against[name].split("+") if p != "-"]
        line = "  %-36s %10.2f" % (name, per_step[name])
        if parts and all(p in per_step for p in parts):
            floor = sum(per_step[p] for p in parts)
            line += "  %-42s %10.2f %7.3f" % (against[name], floor, per_step[name] / floor)
            if name in median and all(p in median for p in parts):
                line += " %7.3f" % (median[name] / sum(median[p] for p in parts))
            if len(parts) > 1:
                line += "  (adds %.2f)" % (per_step[name] - floor)
        print(line)


if __name__ == "__main__":
    main()
