#!/usr/bin/env bash
# The importer test's cases: for each scenario in examples/, NAME.case (its
# rate and length, from fmu_cases), NAME_in.csv (the FMU's inputs as an
# importer's input file) and NAME.csv (the trace of `swingref run --plan`,
# the reference the FMU must reproduce bit for bit).
#   make_cases.sh SWINGREF FMU_CASES EXAMPLES_DIR OUT_DIR
set -euo pipefail
swingref=$1 cases=$2 examples=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
for scenario in "$examples"/*.toml; do
  name=$(basename "$scenario" .toml)
  "$cases" "$scenario" "$out/${name}_in.csv" >"$out/$name.case"
  "$swingref" run "$scenario" --plan -q -o "$out/$name.csv"
done
ls "$out"/*.case | wc -l
