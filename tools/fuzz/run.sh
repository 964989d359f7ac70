#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each of them for SECONDS (default
# 600), all at once, each from its committed seeds plus what earlier runs
# found (kept in BUILD/work/NAME/corpus), with the limits of fuzz_one.sh.
# Prints one line of figures per fuzzer; inputs that crash, leak, time out or
# ask for too much memory are left in BUILD/work/NAME/artifacts, and the end
# of BUILD/work/NAME/log says how to run one again.
#   tools/fuzz/run.sh [SECONDS] [BUILD] [NAME...]   BUILD defaults to build-fuzz,
#                                                   the NAMEs to every fuzzer
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-600}
build=$(realpath -m "${2:-$root/build-fuzz}")
targets=(fuzz_map_play fuzz_save fuzz_save_scan fuzz_replay_script fuzz_image fuzz_font fuzz_sound)
[ $# -gt 2 ] && targets=("${@:3}")

cmake -S "$root/tools/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang-14 \
      -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null

pids=()
for t in "${targets[@]}"; do
  work=$build/work/$t
  mkdir -p "$work"
  bash "$root/tools/fuzz/fuzz_one.sh" "$build" "$t" "$seconds" >"$work/log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

printf '%-20s %12s %9s %7s %9s %8s %9s\n' fuzzer executions exec/s cov features corpus findings
for t in "${targets[@]}"; do
  work=$build/work/$t
  log=$work/log
  stat() { grep -m1 "^stat::$1:" "$log" | awk '{print $2}'; }
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  printf '%-20s %12s %9s %7s %9s %8s %9s\n' "$t" "$(stat number_of_executed_units)" \
      "$(stat average_exec_per_sec)" "${cov:-?}" "${ft:-?}" "$(ls "$work/corpus" | wc -l)" \
      "$(ls "$work/artifacts" | wc -l)"
done
exit $status
