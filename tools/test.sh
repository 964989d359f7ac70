#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a normal build,
# one under AddressSanitizer and UndefinedBehaviorSanitizer, the web build in
# a headless browser, and the fuzzers' short runs. Every stage runs even when an earlier one failed; the end is a
# line per stage and a total, and the exit status is non-zero if anything
# failed.
#   tools/test.sh            every stage
#   tools/test.sh STAGE...   only these (normal, sanitized, web, fuzz)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/tools/deps.sh" test || exit 1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0

# What a stage found: it sets these (a stage that does not counts as one
# check, passed or failed by its exit status). Skipped cases are neither.
passed=0
failed=0
skipped=0

# cmake_ctest SOURCE BUILD_DIR TIMEOUT [CMAKE_ARGS...]: configure, build and
# run CTest there, counting its tests. A failed configure or build counts as
# one failure.
cmake_ctest() {
  local source=$1 dir=$2 timeout=$3
  shift 3
  local log="$dir/test-stage.log"
  if ! cmake -S "$source" -B "$dir" "$@" >/dev/null; then
    echo "configure failed: $dir"; failed=1; return 1
  fi
  if ! cmake --build "$dir" --parallel "$jobs"; then
    echo "build failed: $dir"; failed=1; return 1
  fi
  (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --timeout "$timeout") 2>&1 | tee "$log"
  local status=$?
  # "100% tests passed, 0 tests failed out of 142"
  local summary
  summary=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    failed=1; return 1
  fi
  local total bad
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
  # Skipped cases ("Not Run" or "Skipped" in CTest's list) count as neither.
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\((Skipped|Not Run|Disabled)\)' "$log")
  passed=$((total - bad - skipped))
  failed=$bad
  [ "$status" -eq 0 ] && [ "$bad" -eq 0 ]
}

# ---- The stages: to add one, write stage_NAME and list NAME in STAGES. ----

stage_normal() {
  cmake_ctest "$root" "$root/build" 900 -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

stage_sanitized() {
  cmake_ctest "$root" "$root/build-asan" 900 -DCMAKE_BUILD_TYPE=Debug -DGLIMMERPATH_SANITIZE=ON
}

# The web build in headless Chromium and Firefox ESR, checked against the desktop build; its
# runner ends with "web: N passed, N failed, N skipped".
stage_web() {
  local log
  log=$(mktemp)
  bash "$root/tests/web/run.sh" "$root/build" 2>&1 | tee "$log"
  local status=$? counts
  counts=$(grep -E '^web: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
  rm -f "$log"
  if [ -n "$counts" ]; then
    passed=$(sed -E 's/^web: ([0-9]+) passed.*/\1/' <<<"$counts")
    failed=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$counts")
    [[ $counts =~ ([0-9]+)\ skipped ]] && skipped=${BASH_REMATCH[1]}
  fi
  [ "$status" -eq 0 ]
}

# A short run of each fuzzer (tools/fuzz, built with clang): a fixed seed and
# number of inputs over the committed seeds, the same inputs on every machine,
# nothing written into the tree (tools/fuzz/fuzz_one.sh). A finding ends with
# its input's path and the command that runs it again. The long runs are
# tools/fuzz/run.sh (docs/sturdiness.md).
stage_fuzz() {
  cmake_ctest "$root/tools/fuzz" "$root/build-fuzz" 300 \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
}

STAGES=(normal sanitized web fuzz)
if [ $# -gt 0 ]; then
  for name in "$@"; do
    if [ "$(type -t "stage_$name")" != function ]; then
      echo "tools/test.sh: no stage \"$name\" (the stages: ${STAGES[*]})" >&2
      exit 2
    fi
  done
  STAGES=("$@")
fi

# A whole number, or empty when the text is none.
count_of() { [[ $1 =~ ^[0-9]+$ ]] && echo "$((10#$1))"; }

# ---- Running them ----------------------------------------------------------

# Each stage runs in a subshell of its own, so that nothing in one (an exit,
# an unset name under set -u) can end the run before its closing line; its
# counts come back through a file.
counts_file=$(mktemp)
trap 'rm -f "$counts_file"' EXIT
summary=()
all_passed=0
all_failed=0
for name in "${STAGES[@]}"; do
  echo "== $name"
  start=$SECONDS
  : >"$counts_file"
  (
    passed=0 failed=0 skipped=0
    "stage_$name"
    status=$?
    printf '%s\n' "$passed" "$failed" "$skipped" >"$counts_file"
    exit "$status"
  )
  stage_status=$?
  passed='' failed='' skipped=''
  { read -r passed && read -r failed && read -r skipped; } <"$counts_file"
  # Counts a stage could not give (it ended early, a cut-off log) are no counts.
  passed=$(count_of "$passed") || passed=0
  failed=$(count_of "$failed") || failed=1
  skipped=$(count_of "$skipped") || skipped=0
  if [ "$stage_status" -eq 0 ] && [ "$failed" -eq 0 ]; then
    [ "$passed" -eq 0 ] && passed=1
    verdict=ok
  else
    [ "$failed" -eq 0 ] && failed=1
    verdict=FAILED
  fi
  all_passed=$((all_passed + passed))
  all_failed=$((all_failed + failed))
  summary+=("$(printf '%-10s %-6s %5d passed, %3d failed, %3d skipped, %4d s' \
    "$name" "$verdict" "$passed" "$failed" "$skipped" $((SECONDS - start)))")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
echo "$all_passed passed, $all_failed failed"
if [ "$all_failed" -eq 0 ]; then exit 0; fi
exit 1
