// isis-scan with the maker's scan panel installed and panel feeding: the driver waits at the panel
// for each sheet; the person lays it in and presses Start, or Stop to end the batch; a brightness
// raised on the panel during the wait reaches the sheet. Headless, in this process, with the simulated M-470; a script on the panel's thread plays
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

// isis-scan's line: gray pages at 150 dpi with panel feeding, into the folder.
std::vector<std::string> GrayPages(const fs::path& out) {
  return {"--mode", "gray", "--resolution", "150", "--set", "4193=2", "-o", (out / "page-%03d.tif").string()};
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

  scantest::InProcessDevice m_Device{""};
};

TEST_F(ScanPanelFeed, EachSheetLaidInWaitsForStartAndStopEndsTheBatch) {
  const fs::path out = m_Device.Root() / "out";
  fs::create_directory(out);
  const auto sheet = m470sim::scan::ParseTraySheets(kSheet, 1);
  ASSERT_TRUE(sheet && sheet->size() == 1);
  const auto layIn = [this, &sheet](HWND) { m_Device.Device().LoadSheet(sheet->front()); };
  DialogScript person;
  UntilWaiting(person, true).Call(layIn).Click(vedavavi::kStart);
  UntilWaiting(person, false);
  UntilWaiting(person, true).Call(layIn).Click(vedavavi::kStart);
  UntilWaiting(person, false);
  UntilWaiting(person, true).Click(vedavavi::kStop);
  RegisterDialogScript("NORMALDIALOG", person);
  const scantest::InProcessDevice::Run run = m_Device.RunIsisScan(GrayPages(out));
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  EXPECT_EQ(scantest::Names(out).size(), 2u) << run.out;
  EXPECT_EQ(m_Device.Device().SheetsInTray(), 0u);
}

TEST_F(ScanPanelFeed, ABrightnessRaisedOnThePanelDuringTheWaitReachesTheSheet) {
  const auto sheet = m470sim::scan::ParseTraySheets(kSheet, 1);
  ASSERT_TRUE(sheet && sheet->size() == 1);
  const auto layIn = [this, &sheet](HWND) { m_Device.Device().LoadSheet(sheet->front()); };
  std::vector<double> means;
  for (const bool raise : {false, true}) {
    SCOPED_TRACE(raise ? "raised" : "as set");
    const fs::path out = m_Device.Root() / (raise ? "raised" : "as-set");
    fs::create_directory(out);
    DialogScript person;
    UntilWaiting(person, true).Call(layIn);
    if (raise) person.Click(vedavavi::kBrightnessValue).Key(VK_END);
    person.Click(vedavavi::kStart);
    UntilWaiting(person, false);
    UntilWaiting(person, true).Click(vedavavi::kStop);
    RegisterDialogScript("NORMALDIALOG", person);
    const scantest::InProcessDevice::Run run = m_Device.RunIsisScan(GrayPages(out));
    EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
    const std::vector<std::string> names = scantest::Names(out);
    ASSERT_EQ(names.size(), 1u) << run.out;
    const scantest::ReadBack page = scantest::ReadImage(out / names[0]);
    ASSERT_TRUE(page.ok) << page.problem;
    means.push_back(Mean(page));
  }
  EXPECT_GT(means[1], means[0] + 10) << "the same sheet, brighter with the panel's change";
}

}  // namespace
