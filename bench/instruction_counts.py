"""The per-step benchmarks counted in instructions (swingref_instruction_counts
under callgrind), beside the times of the same run: for each, the
instructions a step, those of them in the blocks' own code (the logic's step
function or the modules' routines; "-" where the step function is inlined into
the benchmark), what it is held against and the ratio of both, in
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


# The blocks' own code: the logic's step functions and a module's S-function
# routines, entered from the rest (the benchmark's loop, the harness, the host).
BLOCK = re.compile(r"^(swingref::(executorStep|plannerStep|computeSwingPlan)\(|mdl[A-Z]\w*\()")


def dump(path):
    """A callgrind dump's trigger, its total and the instructions in calls
    entering the blocks' code from outside it."""
    names, caller, callee, entering = {}, "", "", False
    trigger, total, inside = None, 0, 0
    for line in open(path):
        if line.startswith("desc: Trigger: Client Request: "):
            trigger = line.split(": ", 2)[2].strip().split()[-1]
        elif line.startswith("totals:"):
            total = int(line.split()[1])
        elif line.startswith(("fn=", "cfn=")):
            key, _, rest = line.partition("=")
            ident, _, name = rest.strip().partition(" ")
            if name:
                names[ident] = name
            if key == "fn":
                caller = names.get(ident, "")
            else:
                callee = names.get(ident, "")
        elif line.startswith("calls="):
            entering = bool(BLOCK.match(callee)) and not BLOCK.match(caller)
        elif entering and line[:1].isdigit() or entering and line[:1] in "+-*":
            inside += int(line.split()[-1])
            entering = False
    return trigger, total, inside


def main():
    build = sys.argv[1]
    results = sys.argv[2] if len(sys.argv) > 2 else None
    pattern = re.compile(sys.argv[3] if len(sys.argv) > 3 else ".")
    counter = os.path.join(build, "bin", "swingref_instruction_counts")
    listed = subprocess.run([counter, "--list"], check=True, capture_output=True, text=True)
    against = dict(line.split() for line in listed.stdout.splitlines())
    chosen = [name for name in against if pattern.search(name)]
    if not chosen:
        return
    print("\ninstructions a step (callgrind, the benchmarks' own bodies and setups)")
    if shutil.which("valgrind") is None:
        print("  skipped: valgrind is not installed (scripts/setup installs it)")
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
        if "Unrecognised instruction" in run.stderr:
            print("  skipped: valgrind cannot run an instruction of this build (AVX-512, as "
                  "-march=native makes here, is beyond it); count a build without it")
            return
        if run.returncode != 0:
            said = [l for l in run.stderr.splitlines() if l.strip()]
            print("  skipped: callgrind failed (%s)" % (said[-1] if said else run.returncode))
            return
        steps = {line.split()[0]: int(line.split()[1]) for line in run.stdout.splitlines()}
        total, inside = {}, {}
        for path in glob.glob(os.path.join(scratch, "counts.*")):
            name, count, blocks = dump(path)
            if name:
                total[name], inside[name] = count, blocks
    per_step = {n: total[n] / steps[n] for n in steps if n in total}
    in_blocks = {n: inside[n] / steps[n] for n in steps if n in inside}
    median = medians(results)
    # blocks: of a step's instructions, those in the logic's step function or
    # in the modules' routines, so that the rest is the loop, the harness or the host.
    print("  %-36s %10s %8s  %-42s %10s %7s %7s" % ("benchmark", "instr", "blocks", "held against",
                                                    "instr", "ratio", "time"))
    for name in chosen:
        if name not in per_step or against[name] == "floor":
            continue
        parts = [p for p in against[name].split("+") if p != "-"]
        line = "  %-36s %10.2f %8s" % (name, per_step[name],
                                        "%.2f" % in_blocks[name] if in_blocks.get(name) else "-")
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
