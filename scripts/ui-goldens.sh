#!/usr/bin/env bash
# Rewrites the golden pictures of the window system's tests (tests/data/ui/) from the current
# headless renders. Run it only when a change of the pictures is meant, and look at them before
# committing: the tests compare every pixel with these files.
#   scripts/ui-goldens.sh [build directory, default build/test]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/test}"
cmake --build "$build" -j 3 --target test_ui test_e2e test_driver test_makerlibs test_isisscan test_svctool \
  test_eventservice test_propertypage
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/ui/test_ui" --gtest_filter='SampleDialogTest.RendersAsItsGolden'
# The driver's dialogs, opened through DivOrod with the simulated M-470.
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/e2e/test_e2e" --gtest_filter='DriverDialogs.EachDialogLooksAsItsGolden:DriverSettingsSheet.EachPageAndPushDialogLooksAsItsGolden:DriverSettingsSheet.TheBrightnessPageDrawsTheGammaCurveAndTheMouseEditsIt:DialogCallbacks.TheMoreSheetAndItsPagesLookAsTheirGoldens:ModelessSheetSession.TheTwainPagesLookAsTheirGoldens:PageSizeStoreSession.EachDialogLooksAsItsGolden:ScanPanelSession.TheStartedDriverMakesThePanelAndShowsWhatItPushes'
# The framework's slider, list, link and colour controls with the status pictures.
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/driver/test_driver" --gtest_filter='ControlsPicture.LooksAsItsGolden:DialogDecoration.TheExtendedDialogsLookAsTheirGoldens'
# The dialog library's colour and gamma dialogs.
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/makerlibs/test_makerlibs" --gtest_filter='DeriziDialogs.EachDialogLooksAsItsGolden'
# The scan panel waiting for a sheet in isis-scan's batch, and its pre-scan view.
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/isisscan/test_isisscan" --gtest_filter='ScanPanelFeed.EachSheetLaidInWaitsForStartAndStopEndsTheBatch:ScanPrescan.StartScansThePrescannedSheetFromTheBufferWithoutASecondFeed'
# The service tool's own windows.
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/svctool/test_svctool" --gtest_filter='MainDialog.EachLevelSeesItsButtons:MainDialog.TheDeviceLineShowsProductSerialAndTotal:ArrivalWait.ADeviceBackAtThreeSecondsIsConnectedAtSeven:WaitDialog.ReturnsTheOperationsResultOrMinusOneAfterShowingItsError:StartDialogs.*'
# The plug-in's maintenance warnings and the property page.
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/eventservice/test_eventservice" --gtest_filter='MessengerTest.TheWarningsLookAsTheirGoldens'
M470_UI_WRITE_GOLDENS=1 M470_UI_GOLDEN_DIR="$root/tests/data/ui" \
  "$build/tests/propertypage/test_propertypage" --gtest_filter='PageHost.ThePageLooksAsItsTemplateSays:PageHost.WithoutTheDeviceThePageShowsUnknownAndOffersNoReset'
git -C "$root" status --short -- tests/data/ui
