#!/usr/bin/env bash
# tools/test.sh's ending over stand-in stages, in a scratch copy whose
# tools/deps.sh installs nothing: the closing line "N passed, N failed" is the
# last thing it prints and its exit status says whether anything failed, also
# when a stage's counts are garbled or missing, a stage exits or stops on an
# unset name, or a stage is unknown.
#   tests/suite/check_test_sh.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: check_test_sh.sh SOURCE_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tools"
cp "$source_dir/tools/test.sh" "$scratch/tools/test.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$scratch/tools/deps.sh"

# Stand-in stages, handed to tools/test.sh as exported functions.
stage_fine() { passed=4; failed=0; }
stage_broken() { return 1; }
stage_counted() { passed=3; failed=2; return 1; }
stage_garbled() { passed="12 tests"; failed=""; }
stage_quiet() { :; }
stage_exits() { passed=7; exit 0; }
stage_unset() { echo "$no_such_name"; }
stage_skips() { passed=5; failed=0; skipped=2; }
export -f stage_fine stage_broken stage_counted stage_garbled stage_quiet stage_exits \
  stage_unset stage_skips

# stages | the closing line | the exit status
cases=(
  "fine|4 passed, 0 failed|0"
  "fine broken|4 passed, 1 failed|1"
  "counted fine|7 passed, 2 failed|1"
  "garbled|0 passed, 1 failed|1"
  "quiet|1 passed, 0 failed|0"
  "exits fine|4 passed, 1 failed|1"
  "unset fine|4 passed, 1 failed|1"
  "skips|5 passed, 0 failed|0"
)
bad=0
for c in "${cases[@]}"; do
  IFS='|' read -r stages closing want_status <<<"$c"
  # shellcheck disable=SC2086  # the stages are words
  out=$(bash "$scratch/tools/test.sh" $stages 2>&1)
  status=$?
  last=$(tail -n 1 <<<"$out")
  if [ "$last" != "$closing" ] || [ "$status" != "$want_status" ]; then
    echo "FAILED: stages \"$stages\": last line \"$last\", status $status;" \
         "want \"$closing\", status $want_status. All it printed:"
    printf '%s\n' "$out" | sed 's/^/    /'
    bad=1
  else
    echo "ok: stages \"$stages\": \"$last\", status $status"
  fi
done

# A stage that is not one: a usage error, and no stage runs.
out=$(bash "$scratch/tools/test.sh" fine nope 2>&1)
status=$?
if [ "$status" != 2 ] || grep -q '^== fine' <<<"$out" || ! grep -q 'no stage "nope"' <<<"$out"; then
  echo "FAILED: an unknown stage gave status $status and printed:"
  printf '%s\n' "$out" | sed 's/^/    /'
  bad=1
else
  echo "ok: an unknown stage is refused with status 2"
fi
exit "$bad"
