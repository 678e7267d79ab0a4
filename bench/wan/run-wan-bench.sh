#!/usr/bin/env bash
# The large WAN cases, three runs each: 50, 100 and 200 workstations at 80 ms round trip, the last
# for 10 minutes with 1% loss. Give other sizes or times as arguments to bench_wan instead.
#   bench/wan/run-wan-bench.sh [BUILD_FOLDER]     (default build/release, else build/debug)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${1:-}
if [ -z "$BUILD" ]; then
  if [ -x "$ROOT/build/release/bin/bench_wan" ]; then BUILD="$ROOT/build/release"; else BUILD="$ROOT/build/debug"; fi
fi
BENCH="$BUILD/bin/bench_wan"
[ -x "$BENCH" ] || { echo "run-wan-bench: $BENCH is not built" >&2; exit 2; }
cases=(
  "--workstations 50 --rtt 80 --seconds 120"
  "--workstations 100 --rtt 80 --seconds 120"
  "--workstations 200 --rtt 80 --loss 1 --seconds 600"
)
status=0
for case in "${cases[@]}"; do
  for run in 1 2 3; do
    echo "== bench_wan $case (run $run of 3)"
    # shellcheck disable=SC2086
    "$BENCH" $case || status=1
  done
done
exit $status
