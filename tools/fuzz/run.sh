#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each of them for SECONDS (default
# 600), all at once, each from its committed seeds plus what earlier runs
# found (kept in BUILD/work/NAME/corpus). Prints one line of figures per
# fuzzer; inputs that crash, leak, time out or ask for too much memory are
# left in BUILD/work/NAME/artifacts.
#   tools/fuzz/run.sh [SECONDS] [BUILD]      BUILD defaults to build-fuzz
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-600}
build=$(realpath -m "${2:-$root/build-fuzz}")
targets=(fuzz_map_play fuzz_save fuzz_save_scan fuzz_replay_script fuzz_image fuzz_font fuzz_sound)

cmake -S "$root/tools/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang-14 \
      -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in "${targets[@]}"; do
  work=$build/work/$t
  mkdir -p "$work/corpus" "$work/artifacts"
  # As in CMakeLists.txt: a seed of fuzz_sound decodes to 635 MB in one buffer
  # unless refused, so no single allocation there may pass 256 MB.
  malloc_limit=2048
  [ "$t" = fuzz_sound ] && malloc_limit=256
  "$build/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb="$malloc_limit" \
      -timeout=20 -print_final_stats=1 \
      -close_fd_mask=3 -artifact_prefix="$work/artifacts/" \
      "$work/corpus" "$root/tools/fuzz/corpus/$t" >"$work/log" 2>&1 &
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
