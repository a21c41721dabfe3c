#!/bin/sh
# Instruction counts of the default `vxfps match` room on City with and without its vehicles,
# measured in one run of bench_vehicle_match under callgrind (each match zeroes the counters
# before it and dumps them after it), and the extra share the vehicles cost (target: 10 %).
# Usage: bench/vehicles/vehicle_match_instructions.sh [build/release]
set -eu
build=${1:-build/release}
bench="$build/bin/bench_vehicle_match"
[ -x "$bench" ] || { echo "no $bench: build the target bench_vehicle_match first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed (Debian package valgrind)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "running both matches under callgrind (a few minutes)..." >&2
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "$bench" >"$out/bench.txt" 2>"$out/valgrind.txt" ||
  { cat "$out/valgrind.txt" >&2; exit 1; }
# The instructions of the dump named $1 (its "summary:" line; "totals:" in older formats).
count() {
  for file in "$out"/callgrind.out*; do
    if grep -q "^desc: Trigger: Client Request: $1\$" "$file"; then
      grep -E '^(summary|totals):' "$file" | head -n 1 | awk '{print $2}'
      return
    fi
  done
  echo "no callgrind dump named $1" >&2
  exit 1
}
with=$(count with-vehicles)
without=$(count without-vehicles)
grep -E 'DefaultRoomOnCity' "$out/bench.txt" >&2 || true
awk -v w="$with" -v n="$without" 'BEGIN {
  printf "instructions with vehicles:    %.0f\ninstructions without vehicles: %.0f\n", w, n
  printf "vehicles cost %+.1f %% (target: within 10 %%)\n", (w - n) * 100.0 / n
  exit (w - n) * 100.0 / n > 10 ? 1 : 0
}'
