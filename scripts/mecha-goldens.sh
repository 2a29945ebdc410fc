#!/usr/bin/env bash
# Rewrites the golden picture of the service tool's mechanics dialog (tests/data/ui/mecha/) from
# the current headless render. Run it only when a change of the picture is meant, and look at it
# before committing: the test compares every pixel with this file.
#   scripts/mecha-goldens.sh [build directory, default build/test]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/test}"
cmake --build "$build" -j 2 --target test_svctool
mkdir -p "$root/tests/data/ui/mecha"
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/svctool/test_svctool" --gtest_filter='MotorDlgTest.LooksAsItsGolden'
git -C "$root" status --short -- tests/data/ui/mecha
