#!/usr/bin/env bash
# Runs one part of the asset check (images, font, sounds or selftest) for
# CTest: exit 0 passed, 1 failed, 77 skipped (a tool the check needs is missing).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
if [ ! -x "$python" ]; then
  echo "SKIPPED: $python is missing, the assets cannot be rebuilt"
  exit 77
fi
exec "$python" "$here/check_assets.py" "$@"
