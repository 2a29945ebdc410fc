#!/usr/bin/env bash
# Rewrites the golden pictures of the service tool's checker wizard pages (tests/data/ui/checker/)
# from the current headless render. Run it only when a change of the pictures is meant, and look at
# them before committing: the test compares every pixel with these files.
#   scripts/checker-goldens.sh [build directory, default build/test]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/test}"
cmake --build "$build" -j 2 --target test_svctool
mkdir -p "$root/tests/data/ui/checker"
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/svctool/test_svctool" --gtest_filter='CheckerWizardTest.ThePagesLookAsTheirGoldens'
git -C "$root" status --short -- tests/data/ui/checker
