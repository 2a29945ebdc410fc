#!/usr/bin/env bash
# Rewrites the golden picture of the service tool's factory tool (tests/data/ui/factory/) from the
# current headless render. Run it only when a change of the picture is meant, and look at it
# before committing: the test compares every pixel with this file.
#   scripts/factory-goldens.sh [build directory, default build/test]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/test}"
cmake --build "$build" -j 2 --target test_svctool
mkdir -p "$root/tests/data/ui/factory"
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/svctool/test_svctool" --gtest_filter='FactoryWindow.LooksAsItsGolden'
git -C "$root" status --short -- tests/data/ui/factory
