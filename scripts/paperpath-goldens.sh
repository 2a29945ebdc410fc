#!/usr/bin/env bash
# Rewrites the golden pictures of the service tool's paper path calibration dialogs (tests/data/ui/service/)
# from the current headless renders. Run it only when a change of the pictures is meant, and look
# at them before committing: the tests compare every pixel with these files.
#   scripts/service-goldens.sh [build directory, default build/test]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/test}"
cmake --build "$build" -j 2 --target test_svctool
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/svctool/test_svctool" --gtest_filter='PaperPathDialogs.EachDialogLooksAsItsGolden'
git -C "$root" status --short -- tests/data/ui/service
