#!/usr/bin/env bash
# Runs one fuzzer from its committed seeds with the options every run of it
# shares: the memory limits, the time limit of one input, the sanitizers'.
#   fuzz_one.sh BUILD NAME              the test run (ctest, CI): a fixed seed
#                                       and number of inputs over the seeds
#                                       alone, so every machine runs the same
#                                       inputs; nothing is kept
#   fuzz_one.sh BUILD NAME SECONDS      a long run (tools/fuzz/run.sh): what it
#                                       finds is kept in BUILD/work/NAME/corpus
# Whatever fails (a crash, a leak, an input over a memory or time limit)
# leaves its input in BUILD/work/NAME/artifacts, and the last lines say which
# file it is and the command that runs it again.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "$1")
name=$2
seconds=${3:-}
binary=$build/$name
seeds=$root/tools/fuzz/corpus/$name
[ -x "$binary" ] || { echo "fuzz_one.sh: no fuzzer $binary (build tools/fuzz first)" >&2; exit 2; }

# The whole process may reach 2 GB (the sanitizer's quarantine alone keeps
# 256 MB, and a long run's corpus grows), so a bound is told by the largest
# single allocation instead: no sound may decode to more than 2 MB, and the
# decoders' own tables stay far below 64 MB.
rss_mb=2048
malloc_mb=2048
[ "$name" = fuzz_sound ] && malloc_mb=64

# Inputs in the test run: each fuzzer about 12 s on one core of a laptop,
# so that the seven stay a minute or two on two cores.
case $name in
  fuzz_map_play)      runs=2000 ;;
  fuzz_save)          runs=10000 ;;
  fuzz_save_scan)     runs=200000 ;;
  fuzz_replay_script) runs=400000 ;;
  fuzz_image)         runs=60000 ;;
  fuzz_font)          runs=3000 ;;
  fuzz_sound)         runs=5000 ;;
  *) echo "fuzz_one.sh: no test run set for $name" >&2; exit 2 ;;
esac

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
limits=(-rss_limit_mb=$rss_mb -malloc_limit_mb=$malloc_mb -timeout=20)

work=$build/work/$name
artifacts=$work/artifacts
if [ -n "$seconds" ]; then
  corpus=$work/corpus
  mkdir -p "$corpus" "$artifacts"
  run=(-max_total_time="$seconds")
else
  # A fresh scratch folder takes what the run finds, so the next run starts
  # from the committed seeds again and nothing is written into the tree.
  # Reloading the corpus (what another process wrote) and tracing compared
  # values (pointers among them) would make two runs differ.
  corpus=$work/test-corpus
  artifacts=$work/test-artifacts
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  run=(-seed=1 -runs="$runs" -reload=0 -use_cmp=0)
fi

# Where a buffer lands still steers a few fuzzers' mutations (the replay
# script's), so the test run goes without address randomization where the
# machine allows that (a container's seccomp may not).
fixed_addresses=()
if [ -z "$seconds" ]; then
  if setarch -R true 2>/dev/null; then
    fixed_addresses=(setarch -R)
  else
    echo "== addresses are randomized here: $name's inputs may differ from other machines'"
  fi
fi

"${fixed_addresses[@]}" "$binary" "${run[@]}" "${limits[@]}" -print_final_stats=1 -close_fd_mask=3 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds"
status=$?
if [ "$status" -ne 0 ]; then
  echo "== $name failed (status $status)"
  found=0
  for input in "$artifacts"/*; do
    [ -f "$input" ] || continue
    found=1
    echo "== the input: $input"
    echo "== run it again: ASAN_OPTIONS=$ASAN_OPTIONS UBSAN_OPTIONS=$UBSAN_OPTIONS $binary ${limits[*]} $input"
  done
  [ "$found" -eq 1 ] || echo "== no input was kept; the fuzzer's own lines above say why"
fi
exit "$status"
