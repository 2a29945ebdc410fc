// isis-scan with the maker's scan panel installed and panel feeding: the sheets in the feeder are
// scanned, then the driver waits at the panel; the person lays the next sheet in, raises the
// brightness on the panel and presses Start, and that sheet comes out brighter; Stop ends the
// batch. Headless, in this process, with the simulated M-470; a script on the panel's thread plays
// the person.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/library/Library.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "simulator/scan/TraySheets.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessDevice.h"
#include "tests/support/TestSysroot.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

constexpr const char* kSheet = "text,paper=a6";
constexpr uint32_t kPanelWaiting = 4;  // the state the driver gives the panel while it waits

double Mean(const scantest::ReadBack& page) {
  if (page.pixels.empty()) return 0;
  return std::accumulate(page.pixels.begin(), page.pixels.end(), 0.0) / static_cast<double>(page.pixels.size());
}

class ScanPanelFeed : public testing::Test {
 protected:
  ScanPanelFeed() {
    drivertest::PlaceMakerLibrary(
        (m470test::TestSysroot::StageDir() / "Program Files/Tarvo Electronics/Shared Files/libvedavavi.so").c_str(),
        "vedavavi.dll");
  }

  // A step that waits, answering what the driver sends the panel meanwhile, until the driver says
  // it waits for the person (or, with false, until it no longer does).
  static DialogScript& UntilWaiting(DialogScript& script, bool waiting) {
    return script.Call([waiting](HWND panel) {
      platform::library::LoadResult loaded = platform::library::Library::Load("Shared Files", "vedavavi.dll");
      if (!loaded) return;
      platform::library::Library library = loaded.Take();
      auto* state = library.Resolve<uint32_t(intptr_t, int32_t)>("GetPanelState");
      while (state && ((state(reinterpret_cast<intptr_t>(panel), vedavavi::kStateItemState) & kPanelWaiting) != 0) !=
                          waiting) {
        MSG message{};
        if (GetMessageA(&message, nullptr, 0, 0) <= 0) return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    });
  }

  scantest::InProcessDevice m_Device{kSheet};
};

TEST_F(ScanPanelFeed, EachSheetLaidInWaitsForStartABrighterSettingReachesItAndStopEndsTheBatch) {
  const fs::path out = m_Device.Root() / "out";
  fs::create_directory(out);
  const auto sheet = m470sim::scan::ParseTraySheets(kSheet, 1);
  ASSERT_TRUE(sheet && sheet->size() == 1);
  DialogScript person;
  UntilWaiting(person, true);
  person.Call([this, &sheet](HWND) { m_Device.Device().LoadSheet(sheet->front()); })
      .Click(vedavavi::kBrightnessValue)
      .Key(VK_END)
      .Click(vedavavi::kStart);
  UntilWaiting(person, false);
  UntilWaiting(person, true);
  person.Click(vedavavi::kStop);
  RegisterDialogScript("NORMALDIALOG", person);

  const scantest::InProcessDevice::Run run =
      m_Device.RunIsisScan({"--mode", "gray", "--resolution", "150", "--set", "4193=2", "-o",
                            (out / "page-%03d.tif").string()});
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  const std::vector<std::string> names = scantest::Names(out);
  ASSERT_EQ(names.size(), 2u) << run.out;
  const scantest::ReadBack first = scantest::ReadImage(out / names[0]);
  const scantest::ReadBack second = scantest::ReadImage(out / names[1]);
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_GT(Mean(second), Mean(first) + 10) << "the same sheet, scanned brighter after the panel's change: " << Mean(first) << " then " << Mean(second);
  EXPECT_EQ(m_Device.Device().SheetsInTray(), 0u);
}

}  // namespace
