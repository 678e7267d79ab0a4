#!/usr/bin/env bash
# The large WAN cases, three runs each, one at a time: 200 workstations for 10 minutes at 80 ms
# round trip with 1% loss, then 50 (with the lossy Copiar) and 100 workstations for 2 minutes at
# 80 ms; then the link-cut and server-restart cases (the namespace tests of tests/wan), three runs.
# Each run's output goes to LOG_FOLDER/<case>-<run>.log as well.
#   bench/wan/run-wan-bench.sh [BUILD_FOLDER [LOG_FOLDER]]  (default build/release, else build/debug;
#                                                           logs in a new temporary folder)
# Give other sizes or times as arguments to bench_wan instead.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${1:-}
if [ -z "$BUILD" ]; then
  if [ -x "$ROOT/build/release/bin/bench_wan" ]; then BUILD="$ROOT/build/release"; else BUILD="$ROOT/build/debug"; fi
fi
LOGS=${2:-$(mktemp -d "${TMPDIR:-/tmp}/quenza-wan-bench-XXXXXX")}
mkdir -p "$LOGS"
BENCH="$BUILD/bin/bench_wan"
TESTS=$(find "$BUILD" -name wan_tests -type f -perm -u+x | head -n 1)
[ -x "$BENCH" ] || { echo "run-wan-bench: $BENCH is not built" >&2; exit 2; }
echo "run-wan-bench: $BENCH, logs in $LOGS"
cases=(
  "w200-loss1-600s:--workstations 200 --rtt 80 --loss 1 --seconds 600"
  "w50-120s-copiar:--workstations 50 --rtt 80 --seconds 120 --copiar"
  "w100-120s:--workstations 100 --rtt 80 --seconds 120"
)
status=0
for entry in "${cases[@]}"; do
  name=${entry%%:*}
  arguments=${entry#*:}
  for run in 1 2 3; do
    echo "== bench_wan $arguments (run $run of 3)"
    # shellcheck disable=SC2086
    "$BENCH" $arguments 2>&1 | tee "$LOGS/$name-$run.log" || status=1
  done
done
if [ -n "$TESTS" ]; then
  for run in 1 2 3; do
    echo "== link cut and server restart (run $run of 3)"
    QT_QPA_PLATFORM=offscreen "$TESTS" --gtest_filter='WanFaultTest.*' 2>&1 | tee "$LOGS/faults-$run.log" |
      grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' || status=1
  done
else
  echo "run-wan-bench: wan_tests is not built in $BUILD: no link-cut or restart runs" >&2
fi
exit $status
