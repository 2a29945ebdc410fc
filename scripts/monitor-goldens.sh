#!/usr/bin/env bash
# Rewrites the golden pictures of the sensor level monitor, the AD converter and analog monitors,
# the DCON check and the test-image settings dialog (tests/data/ui/svctool/monitor/) from the
# current headless renders. Run it only when a change of the pictures is meant, and look at them
# before committing: the tests compare every pixel.
#   scripts/monitor-goldens.sh [build directory, default build/test]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/test}"
cmake --build "$build" -j 2 --target test_svctool
mkdir -p "$root/tests/data/ui/svctool/monitor"
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" "$build/tests/svctool/test_svctool" \
  --gtest_filter='SensorMonitor.EachScanIsDrawn*:TestImageSettings.LooksAsItsGolden*:ADConMonitor.LooksAsItsGolden*:DconCheck.LooksAsItsGolden*:AnalogMonitor.LooksAsItsGolden*'
git -C "$root" status --short -- tests/data/ui/svctool/monitor
