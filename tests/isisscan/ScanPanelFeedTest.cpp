// isis-scan with the maker's scan panel installed and panel feeding: the driver waits at the panel
// for each sheet; the person lays it in and presses Start, or Stop to end the batch; a brightness
// raised on the panel during the wait reaches the sheet. Headless, in this process, with the simulated M-470; a script on the panel's thread plays
// the person.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <utility>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "host/isisscan/ScanLoop.h"
#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/library/Library.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "simulator/scan/TraySheets.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessDevice.h"
#include "tests/host/IsisScanRun.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/TestSysroot.h"
#include "tests/support/Xvfb.h"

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

// The staged panel library into the sysroot's shared files, where an installed system has it.
void PlacePanelLibrary() {
  drivertest::PlaceMakerLibrary(
      (m470test::TestSysroot::StageDir() / "Program Files/Tarvo Electronics/Shared Files/libvedavavi.so").c_str(),
      "vedavavi.dll");
}

// A step that waits, answering what the driver sends the panel meanwhile, until the driver says
// it waits for the person (or, with false, until it no longer does).
DialogScript& UntilWaiting(DialogScript& script, bool waiting) {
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

// A step that answers what the driver sends the panel until its status line reads the text.
DialogScript& UntilStatus(DialogScript& script, std::string text) {
  return script.Call([text = std::move(text)](HWND panel) {
    for (;;) {
      char status[128] = "";
      GetDlgItemTextA(panel, vedavavi::kStatusLine, status, sizeof status);
      if (text == status) return;
      MSG message{};
      if (GetMessageA(&message, nullptr, 0, 0) <= 0) return;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  });
}

class ScanPanelFeed : public testing::Test {
 protected:
  ScanPanelFeed() {
    PlacePanelLibrary();
  }

  scantest::InProcessDevice m_Device{""};
};

TEST_F(ScanPanelFeed, EachSheetLaidInWaitsForStartAndStopEndsTheBatch) {
  const fs::path out = m_Device.Root() / "out";
  fs::create_directory(out);
  const auto sheet = m470sim::scan::ParseTraySheets(kSheet, 1);
  ASSERT_TRUE(sheet && sheet->size() == 1);
  const auto layIn = [this, &sheet](HWND) { m_Device.Device().LoadSheet(sheet->front()); };
  const std::string waiting = (m_Device.Root() / "panel-waiting.png").string();
  const std::string scanning = (m_Device.Root() / "panel-scanning.png").string();
  DialogScript person;
  UntilWaiting(person, true).Render(waiting).Call(layIn).Click(vedavavi::kStart);
  UntilStatus(person, "Scanning...").Render(scanning);
  UntilWaiting(person, false);
  UntilWaiting(person, true).Call(layIn).Click(vedavavi::kStart);
  UntilWaiting(person, false);
  UntilWaiting(person, true).Click(vedavavi::kStop);
  RegisterDialogScript("NORMALDIALOG", person);
  const scantest::InProcessDevice::Run run = m_Device.RunIsisScan(GrayPages(out));
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  EXPECT_NE(run.out.find("2 sides, "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("; the batch ended: Stop was pressed at the scanner\n"), std::string::npos) << run.out;
  EXPECT_EQ(scantest::Names(out).size(), 2u) << run.out;
  EXPECT_EQ(m_Device.Device().SheetsInTray(), 0u);
  EXPECT_EQ(m470test::CompareWithGolden(waiting, "vedavavi-scan-panel-waiting.png"), "");
  EXPECT_EQ(m470test::CompareWithGolden(scanning, "vedavavi-scan-panel-scanning.png"), "");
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

// The sample sheet's gray wedge (its three whole steps) where an A6 window holds the 90 x 130 mm
// sheet, centred across the feeder, its leading edge the window's top.
constexpr const char* kWedgeSheet = "colour,back=colour,paper=90x130";
constexpr double kWedgeLeftMm = 7.5 + 22, kWedgeRightMm = 7.5 + 78, kWedgeTopMm = 42, kWedgeBottomMm = 48;

double WedgeMean(const scantest::ReadBack& page, double dpi) {
  const auto px = [dpi](double mm) { return static_cast<uint32_t>(mm * dpi / 25.4); };
  double sum = 0;
  uint64_t n = 0;
  for (uint32_t y = px(kWedgeTopMm); y < px(kWedgeBottomMm) && y < page.length; ++y) {
    for (uint32_t x = px(kWedgeLeftMm); x < px(kWedgeRightMm) && x < page.width; ++x, ++n) sum += page.At(x, y);
  }
  return n ? sum / static_cast<double>(n) : -1;
}

// Stop pressed as soon as the sheet leaves the wait, while it is scanned: the batch ends after that
// sheet instead of waiting for the next one.
TEST_F(ScanPanelFeed, AStopPressedWhileTheSheetIsScannedEndsTheBatchAfterIt) {
  const fs::path out = m_Device.Root() / "out";
  fs::create_directory(out);
  const auto sheet = m470sim::scan::ParseTraySheets(kSheet, 1);
  ASSERT_TRUE(sheet && sheet->size() == 1);
  DialogScript person;
  UntilWaiting(person, true).Call([this, &sheet](HWND) { m_Device.Device().LoadSheet(sheet->front()); });
  person.Click(vedavavi::kStart);
  UntilWaiting(person, false).Click(vedavavi::kStop);
  RegisterDialogScript("NORMALDIALOG", person);
  const scantest::InProcessDevice::Run run = m_Device.RunIsisScan(GrayPages(out));
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  EXPECT_EQ(scantest::Names(out).size(), 1u) << run.out;
}

// Stop pressed while the panel waits for the batch's first sheet on an empty tray: the person
// ended the batch, which is said as such, not as an empty feeder; the next batch scans as usual.
TEST_F(ScanPanelFeed, AStopBeforeTheFirstSheetIsThePersonsStopNotAnEmptyFeeder) {
  const fs::path out = m_Device.Root() / "out";
  fs::create_directory(out);
  DialogScript person;
  UntilWaiting(person, true).Click(vedavavi::kStop);
  RegisterDialogScript("NORMALDIALOG", person);
  const scantest::InProcessDevice::Run stopped = m_Device.RunIsisScan(GrayPages(out));
  EXPECT_EQ(stopped.exitCode, isisscan::kExitCancelled) << stopped.out;
  EXPECT_NE(stopped.out.find("the batch ended: Stop was pressed at the scanner, nothing scanned\n"), std::string::npos)
      << stopped.out;
  EXPECT_EQ(stopped.out.find("the feeder is empty"), std::string::npos) << stopped.out;
  EXPECT_EQ(scantest::Names(out).size(), 0u) << stopped.out;

  const auto sheet = m470sim::scan::ParseTraySheets(kSheet, 1);
  ASSERT_TRUE(sheet && sheet->size() == 1);
  DialogScript next;
  UntilWaiting(next, true).Call([this, &sheet](HWND) { m_Device.Device().LoadSheet(sheet->front()); });
  next.Click(vedavavi::kStart);
  UntilWaiting(next, false);
  UntilWaiting(next, true).Click(vedavavi::kStop);
  RegisterDialogScript("NORMALDIALOG", next);
  const scantest::InProcessDevice::Run scanned = m_Device.RunIsisScan(GrayPages(out));
  EXPECT_EQ(scanned.exitCode, isisscan::kExitOk) << scanned.out;
  EXPECT_EQ(scantest::Names(out).size(), 1u) << scanned.out;
  EXPECT_EQ(m_Device.Device().SheetsInTray(), 0u);
}

// The application's cancel (isis-scan's Ctrl-C) while the panel waits for a sheet ends the wait and
// the batch, as cancelled.
TEST_F(ScanPanelFeed, TheApplicationsCancelEndsTheWait) {
  const fs::path out = m_Device.Root() / "out";
  fs::create_directory(out);
  DialogScript person;
  UntilWaiting(person, true).Call([](HWND) { isisscan::g_StopRequested = true; });
  RegisterDialogScript("NORMALDIALOG", person);
  const scantest::InProcessDevice::Run run = m_Device.RunIsisScan(GrayPages(out));
  isisscan::g_StopRequested = false;
  EXPECT_EQ(run.exitCode, isisscan::kExitCancelled) << run.out;
  EXPECT_EQ(scantest::Names(out).size(), 0u) << run.out;
}

// One batch of two sheets: between them the person raises the brightness on the panel, and the
// second sheet (each of its sides in duplex) comes out brighter than the first.
TEST_F(ScanPanelFeed, ABrightnessRaisedBetweenTwoPagesOfOneBatchBrightensTheNextPage) {
  struct Case {
    const char* sides;
    size_t sidesPerSheet;
  };
  constexpr Case kCases[] = {{.sides = "--simplex", .sidesPerSheet = 1}, {.sides = "--duplex", .sidesPerSheet = 2}};
  const auto sheet = m470sim::scan::ParseTraySheets(kWedgeSheet, 1);
  ASSERT_TRUE(sheet && sheet->size() == 1);
  const auto layIn = [this, &sheet](HWND) { m_Device.Device().LoadSheet(sheet->front()); };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sides);
    const fs::path out = m_Device.Root() / (std::string("batch") + c.sides);
    fs::create_directories(out);
    DialogScript person;
    UntilWaiting(person, true).Call(layIn).Click(vedavavi::kStart);
    UntilWaiting(person, false);
    UntilWaiting(person, true).Click(vedavavi::kBrightnessValue).Key(VK_END).Call(layIn).Click(vedavavi::kStart);
    UntilWaiting(person, false);
    UntilWaiting(person, true).Click(vedavavi::kStop);
    RegisterDialogScript("NORMALDIALOG", person);
    std::vector<std::string> args = GrayPages(out);
    for (const char* arg : {"--page-size", "A6", c.sides}) args.emplace_back(arg);
    const scantest::InProcessDevice::Run run = m_Device.RunIsisScan(args);
    EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
    const std::vector<std::string> names = scantest::Names(out);
    ASSERT_EQ(names.size(), 2 * c.sidesPerSheet) << run.out;
    for (size_t side = 0; side < c.sidesPerSheet; ++side) {
      SCOPED_TRACE(side == 0 ? "front" : "back");
      const scantest::ReadBack first = scantest::ReadImage(out / names[side]);
      const scantest::ReadBack second = scantest::ReadImage(out / names[c.sidesPerSheet + side]);
      ASSERT_TRUE(first.ok && second.ok) << first.problem << second.problem;
      EXPECT_GT(WedgeMean(second, 150), WedgeMean(first, 150) + 20) << "the second sheet follows the panel";
    }
  }
}

// ---- a real panel under Xvfb, isis-scan run as a program ----

class ScanPanelFeedXvfb : public m470test::XvfbTest {
 protected:
  // Far above an honest batch of one sheet: a program still running then waits for a key it lost.
  static constexpr int kGuardSeconds = 90;
};

TEST_F(ScanPanelFeedXvfb, APersonPressesStartOnTheRealPanelAndTheSheetIsScanned) {
  if (!InXvfbProcess()) {
    // Headless: the scanner's name and where Start and Stop lie on the waiting panel.
    scantest::InProcessDevice device("");
    PlacePanelLibrary();
    const std::string caption = device.SheetCaption();
    RECT panel{};
    POINT start{};
    POINT stop{};
    std::string title;
    DialogScript person;
    UntilWaiting(person, true).Call([&](HWND window) {
      GetWindowRect(window, &panel);
      title = GetWindowTextString(window);
      for (auto [id, at] : {std::pair{vedavavi::kStart, &start}, std::pair{vedavavi::kStop, &stop}}) {
        RECT r{};
        GetWindowRect(GetDlgItem(window, id), &r);
        *at = {(r.left + r.right) / 2 - panel.left, (r.top + r.bottom) / 2 - panel.top};
      }
    }).Click(vedavavi::kStop);
    RegisterDialogScript("NORMALDIALOG", person);
    const fs::path out = device.Root() / "out";
    fs::create_directory(out);
    const scantest::InProcessDevice::Run run = device.RunIsisScan(GrayPages(out));
    ASSERT_EQ(run.exitCode, isisscan::kExitCancelled) << "Stop before any sheet: " << run.out;
    const std::string prefix = "Properties for ";
    ASSERT_TRUE(caption.starts_with(prefix)) << caption;
    std::ofstream places(SharedFile("places.txt"));
    places << caption.substr(prefix.size()) << '\n' << title << '\n' << start.x << ' ' << start.y << ' ' << stop.x
           << ' ' << stop.y << '\n';
  }
  if (!UnderXvfb()) return;

  std::ifstream places(SharedFile("places.txt"));
  std::string device;
  std::string title;
  POINT start{};
  POINT stop{};
  std::getline(places, device);
  std::getline(places, title);
  places >> start.x >> start.y >> stop.x >> stop.y;
  ASSERT_TRUE(places) << "the headless run found the panel";
  m470test::TestSysroot root;
  root.InstallStage();
  PlacePanelLibrary();
  const fs::path out = root.Root() / "out";
  fs::create_directory(out);
  simtest::SimulatorProgram simulator;
  ASSERT_TRUE(simulator.Start());
  ASSERT_EQ(simtest::RunSimulator({"--clear-tray"}).exitCode, 0);
  std::vector<std::string> args = {"--device", device};
  for (const std::string& arg : GrayPages(out)) args.push_back(arg);
  isistest::IsisScanProcess program(args);
  ASSERT_TRUE(program.Started());
  const unsigned long window = m470test::XWaitForWindow(title);
  if (!window) {
    ADD_FAILURE() << "the panel \"" << title << "\" never showed; isis-scan said: " << program.Stop().out;
    return;
  }
  RECT shown{};
  ASSERT_TRUE(m470test::XWindowRect(window, &shown));
  ASSERT_EQ(simtest::RunSimulator({std::string("--load=") + kSheet}).exitCode, 0);
  m470test::XClick(shown.left + start.x, shown.top + start.y);
  EXPECT_TRUE(WaitUntil([&] { return scantest::Names(out).size() == 1; })) << "the sheet laid in is scanned";
  // Pressed while the sheet may still be in the scan: the batch ends after it all the same.
  m470test::XClick(shown.left + stop.x, shown.top + stop.y);
  const isistest::ProgramRun run = program.Finish(kGuardSeconds);
  EXPECT_EQ(run.exitCode, isisscan::kExitOk) << run.out;
  EXPECT_EQ(scantest::Names(out).size(), 1u) << run.out;
}

}  // namespace
