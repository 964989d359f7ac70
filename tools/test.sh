#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build, and one under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/tools/deps.sh" test

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/support/lsan.supp:print_suppressions=0

for variant in build build-asan; do
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$variant" = build-asan ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DGLIMMERPATH_SANITIZE=ON)
  echo "== $variant"
  cmake -S "$root" -B "$root/$variant" "${flags[@]}" >/dev/null
  cmake --build "$root/$variant" --parallel "$jobs"
  (cd "$root/$variant" && ctest --output-on-failure --parallel "$jobs" --timeout 900)
done

# The web build in headless Chromium, checked against the desktop build.
bash "$root/tests/web/run.sh" "$root/build"

# A short bounded run of each fuzzer (tools/fuzz, built with clang); the
# long runs are tools/fuzz/run.sh (docs/sturdiness.md).
echo "== build-fuzz"
cmake -S "$root/tools/fuzz" -B "$root/build-fuzz" -DCMAKE_C_COMPILER=clang-14 \
      -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$root/build-fuzz" --parallel "$jobs"
(cd "$root/build-fuzz" && ctest --output-on-failure --parallel "$jobs" --timeout 300)
