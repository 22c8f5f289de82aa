#!/usr/bin/env bash
# The checks of a packed FMU that need no importer:
#   check_fmu.sh FMU_FILE 3|2 SCHEMA_DIR
# - the archive is a valid zip (unzip -t);
# - its modelDescription.xml validates against the standard's schema (read
#   from SCHEMA_DIR, the shared copy of the FMI schemas, never copied here);
#   where that copy is not on the machine, every other check still runs and
#   the script exits 77, which CTest reports as skipped, naming what is missing;
# - its Linux binary exports the FMI functions of its version and nothing
#   else (nm -D), needs no libstdc++ (linked in), and installs no signal
#   handler (imports neither signal nor sigaction).
set -euo pipefail
fmu=$1 version=$2 schemas=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
missing=
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; status=1; }

unzip -tq "$fmu" >/dev/null && ok "unzip -t $fmu" || fail "unzip -t $fmu"
unzip -q "$fmu" -d "$work"
if [ "$version" = 3 ]; then
  schema=$schemas/fmi3/fmi3ModelDescription.xsd platform=x86_64-linux prefix=fmi3
else
  schema=$schemas/fmi2/fmi2ModelDescription.xsd platform=linux64 prefix=fmi2
fi
if [ ! -f "$schema" ]; then
  echo "SKIP schema $schema not found: modelDescription.xml not validated (the FMI schemas are read from ../shared/fmi, or -DSWINGREF_FMI_SCHEMAS=DIR)"
  missing=yes
elif xmllint --noout --schema "$schema" "$work/modelDescription.xml" 2>"$work/xmllint.log"; then
  ok "modelDescription.xml validates against $(basename "$schema")"
else
  cat "$work/xmllint.log"
  fail "modelDescription.xml does not validate against $schema"
fi
binaries=("$work"/binaries/$platform/*.so)
[ ${#binaries[@]} -eq 1 ] && [ -f "${binaries[0]}" ] && ok "one binary in binaries/$platform" ||
  fail "binaries/$platform holds ${#binaries[@]} binaries"
binary=${binaries[0]}
others=$(nm -D --defined-only "$binary" | awk '{print $NF}' | grep -v "^$prefix" || true)
count=$(nm -D --defined-only "$binary" | awk '{print $NF}' | grep -c "^$prefix" || true)
[ -z "$others" ] && [ "$count" -gt 20 ] && ok "nm -D: $count exports, all $prefix*" ||
  fail "nm -D: exports other than $prefix*: $others"
readelf -d "$binary" | grep -q 'libstdc++' && fail "needs libstdc++.so" || ok "libstdc++ linked in"
nm -D --undefined-only "$binary" | grep -qwE 'signal|sigaction|__sysv_signal' &&
  fail "imports signal or sigaction" || ok "no signal handler installed"
for f in KELM.mexa64 RUDA.mexa64 libmx.so libmex.so; do
  [ -f "$work/resources/$f" ] && ok "resources/$f" || fail "resources/$f missing"
done
[ $status -eq 0 ] && [ -n "$missing" ] && exit 77
exit $status
