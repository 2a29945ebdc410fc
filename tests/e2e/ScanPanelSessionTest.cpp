// The maker's scan panel library in an application's session: placed in the shared-files folder,
// it is loaded by the driver the application opens through DivOrod with the simulated M-470, the
// started driver makes the panel, and the panel shows the settings the driver pushed.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/folders/Folders.h"
#include "platform/library/Library.h"
#include "platform/Sanitizers.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/FontFiles.h"
#include "platform/ui/window/Render.h"
#include "tests/e2e/DialogSession.h"
#include "tests/e2e/DriverXvfbSession.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/ScriptMeeting.h"
#include "tests/support/TestFixtures.h"
#include "tests/support/Xvfb.h"

namespace e2e {
namespace {

using platform::ui::DialogScript;
using platform::ui::HWND;

class ScanPanelSession : public DialogSession {
 protected:
  void BeforeLoad() override {
    drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_VEDAVAVI").c_str(), "vedavavi.dll");
    DialogScript script;
    script.Call([meeting = m_Meeting](HWND) { meeting->WaitOpenAnsweringSends(); });
    script.Render(m_Rendered);
    script.Call([meeting = m_Meeting](HWND) { meeting->Done(); });
    platform::ui::RegisterDialogScript("NORMALDIALOG", script);
  }

  std::shared_ptr<m470test::ScriptMeeting> m_Meeting = std::make_shared<m470test::ScriptMeeting>();
  std::string m_Rendered = (platform::folders::TempDir() / "scan-panel.png").string();
};

TEST_F(ScanPanelSession, TheStartedDriverMakesThePanelAndShowsWhatItPushes) {
  // The library the driver loaded, from the same place.
  platform::library::LoadResult loaded = platform::library::Library::Load("Shared Files", "vedavavi.dll");
  ASSERT_TRUE(loaded) << loaded.Error();
  platform::library::Library library = loaded.Take();
  auto* window = library.Resolve<intptr_t(int32_t)>("GetWindowHandle");
  ASSERT_NE(window, nullptr);
  auto* show = library.Resolve<int32_t(intptr_t, int32_t)>("ShowPanel");
  ASSERT_NE(show, nullptr);
  ASSERT_NE(window(1), 0) << "the started driver made the panel";
  EXPECT_EQ(show(window(1), 1), 1);
  m_Meeting->Open();
  ASSERT_TRUE(m_Meeting->WaitDone());
  const std::string difference = m470test::CompareWithGolden(m_Rendered, "vedavavi-scan-panel.png");
  EXPECT_EQ(difference, "");
}

// The painting and font libraries: a process that draws nothing maps none of them.
constexpr const char* kPaintingLibraries[] = {"libm470_ui_paint.so", "libcairo.so", "libpango-1.0.so",
                                              "libpangocairo-1.0.so", "libpangoft2-1.0.so", "libfontconfig.so",
                                              "libfreetype.so", "libharfbuzz.so"};

// The first painting library the process maps; empty when none (or the map cannot be read).
std::string MappedPaintingLibrary() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    for (const char* library : kPaintingLibraries)
      if (name.rfind(library, 0) == 0) return name;
  }
  return {};
}

#if !M470_ADDRESS_SANITIZER
// The driver library's pages this process has written, in KB: its own copies of them (Anonymous in
// its mappings; a file just written is dirty in the page cache, so Private_Dirty would count pages
// never written here). The loader writes every page of relocated tables and vtables at the start,
// and the driver its data. -1 when the map cannot be read.
long DriverLibraryWrittenKilobytes() {
  std::ifstream smaps("/proc/self/smaps");
  if (!smaps) return -1;
  std::string line;
  bool driver = false;
  long written = 0;
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    const bool field = colon != std::string::npos && line.find(' ') > colon;
    if (!field) {
      driver = line.size() >= 11 && line.compare(line.size() - 11, 11, "/libM470.so") == 0;
    } else if (driver && line.rfind("Anonymous:", 0) == 0) {
      written += std::strtol(line.c_str() + colon + 1, nullptr, 10);
    }
  }
  return written;
}

// The catalogue's rows keep their rarely set rules beside them and the library holds only what it
// reaches: the pages written at the start stay below this (they were over 400 KB).
constexpr long kMostDriverWrittenKilobytes = 360;
#endif

// An application opens the driver with the panel library in its place and starts it (the driver
// makes the panel, hidden), then starts a page with nothing in the feeder. With `scannerChosen` it
// names the scanner before the start, as isis-scan does; else the driver asks for one (the
// chooser's headless answer). 0, or the step that went wrong.
int StartWithAnEmptyFeeder(bool scannerChosen) {
  // Nor at the program's start, the platform library loaded: else the check below checks nothing.
  if (!MappedPaintingLibrary().empty()) return 20;
  Dv1HostReset();
  m470test::TestSysroot root;
  root.InstallStage();
  drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_VEDAVAVI").c_str(), "vedavavi.dll");
  platform::ui::SetHeadless();
  {
    isis::IsisHost host;
    if (host.Load() != 0) return 1;
    if (host.Open() < 0) return 2;
    if (host.LinkNextModule() != 0) return 3;
    if (scannerChosen && host.Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(ISIS_TAG_CONFIG_1),
                                   reinterpret_cast<intptr_t>("Tarvo M-470 on STI - 0000")) != 0) {
      return 15;
    }
    if (host.Send(ZIZ_DRV_SDRIVER) < 0) return 4;
    platform::library::LoadResult loaded = platform::library::Library::Load("Shared Files", "vedavavi.dll");
    if (!loaded) return 5;
    platform::library::Library library = loaded.Take();
    auto* window = library.Resolve<intptr_t(int32_t)>("GetWindowHandle");
    if (!window || window(1) == 0) return 6;
    if (host.Send(ZIZ_DRV_SPAGE) != IsisErrorResult(ZIZ_ERR_NOPAGE, isis::IsisHost::kDriverModuleId)) return 7;
    // The panel that was never shown needed neither the font machinery nor pixels.
    if (platform::ui::gdi::FontsBroughtUp()) return 8;
    if (platform::ui::WindowPixelsMade() != 0) return 9;
    // Nor the painting library, nor the libraries it draws with.
    if (!MappedPaintingLibrary().empty()) return 10;
    // Nor, with no chooser shown, the driver's dialog templates and texts: no dialog asked for them.
    const platform::ui::HINSTANCE driverModule = platform::ui::GetModuleHandleA("M470");
    if (!driverModule) return 11;
    if (scannerChosen && platform::ui::FindDialogTemplate(driverModule, "ABOUTDIALOG")) return 12;
#if !M470_ADDRESS_SANITIZER
    // Not under the address sanitizer, which puts room around every table.
    const long written = DriverLibraryWrittenKilobytes();
    if (written < 0) return 13;
    if (written > kMostDriverWrittenKilobytes) return 14;
#endif
    host.Unload();
  }
  Dv1HostReset();
  return 0;
}

// A fresh process, as a program that scans meets it.
TEST(ScanPanelStart, AHiddenPanelAndAnEmptyFeederBringUpNoFontsNoWindowPixelsAndNoPaintingLibrary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(StartWithAnEmptyFeeder(false)), ::testing::ExitedWithCode(0), "");
}

// The same with the scanner named before the start: no dialog is shown, so none is made ready.
TEST(ScanPanelStart, WithTheScannerChosenNoDialogOfTheDriverIsMadeReady) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(StartWithAnEmptyFeeder(true)), ::testing::ExitedWithCode(0), "");
}

// ---- The panel in a real window under Xvfb ----

constexpr uint16_t kScanSideTag = ISIS_TAG_SCAN_TYPE;
constexpr uint16_t kPrescanTag = 1807;

class ScanPanelXvfb : public DriverXvfbSession {
 protected:
  // The driver started with the maker's panel library in its place: the started driver makes the
  // panel, shown here as while it waits for the person.
  HWND OpenWithPanel() {
    Dv1HostReset();
    m_Root.InstallStage();
    drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_VEDAVAVI").c_str(), "vedavavi.dll");
    EXPECT_EQ(m_Host.Load(), 0) << m_Host.LastError();
    m_Loaded = true;
    EXPECT_GE(m_Host.Open(), 0);
    EXPECT_EQ(m_Host.LinkNextModule(), 0);
    // The device chosen before, so that the driver asks for none.
    const auto setscan = platform::folders::AppData() / "ISIS Drivers" / "setscan.ini";
    std::filesystem::create_directories(setscan.parent_path());
    EXPECT_TRUE(platform::profile::WriteString(setscan, "M470", "Model", "Tarvo M-470"));
    EXPECT_TRUE(platform::profile::WriteString(setscan, "M470", "Connection", "None"));
    EXPECT_GE(m_Host.Send(ZIZ_DRV_SDRIVER), 0);
    platform::library::LoadResult loaded = platform::library::Library::Load("Shared Files", "vedavavi.dll");
    if (!loaded) {
      ADD_FAILURE() << loaded.Error();
      return nullptr;
    }
    m_Library = std::make_unique<platform::library::Library>(loaded.Take());
    auto* window = m_Library->Resolve<intptr_t(int32_t)>("GetWindowHandle");
    auto* show = m_Library->Resolve<int32_t(intptr_t, int32_t)>("ShowPanel");
    if (!window || !show || !window(1)) {
      ADD_FAILURE() << "the started driver made no panel";
      return nullptr;
    }
    show(window(1), 1);
    return reinterpret_cast<HWND>(window(1));
  }
  void TearDown() override {
    DriverXvfbSession::TearDown();
    m_Library.reset();
  }
  // The panel's thread sends to the driver's windows on this thread: they are answered while the
  // test waits.
  void Idle() override {
    platform::ui::MSG msg{};
    while (platform::ui::PeekMessageA(&msg, nullptr, 0, 0, platform::ui::PM_REMOVE)) {
      platform::ui::TranslateMessage(&msg);
      platform::ui::DispatchMessageA(&msg);
    }
  }
  std::unique_ptr<platform::library::Library> m_Library;
};

TEST_F(ScanPanelXvfb, EachAltKeyOfTheLabelsReachesItsControl) {
  if (!UnderXvfb()) return;
  ASSERT_STREQ(platform::ui::Backend().Name(), "sdl");
  HWND panel = OpenWithPanel();
  ASSERT_NE(panel, nullptr);
  const std::string title = platform::ui::GetWindowTextString(panel);
  const int32_t brightness = GetLong(ISIS_TAG_BRIGHTNESS), contrast = GetLong(ISIS_TAG_CONTRAST);
  const int32_t side = GetLong(kScanSideTag), prescan = GetLong(kPrescanTag);
  ASSERT_GE(brightness, 0);
  ASSERT_GE(contrast, 0);
  // The person: Alt+C and End (contrast to the right), Alt+B and Home (brightness to the left),
  // Alt+S and End (the last scanning side), Alt+N (prescan switched).
  std::thread person([&] {
    const unsigned long window = m470test::XWaitForWindow(title, 60);
    if (!window) {
      ADD_FAILURE() << "the panel \"" << title << "\" never showed";
      return;
    }
    m470test::XFocusWindow(window);
    for (const char* key : {"alt+c", "End", "alt+b", "Home", "alt+s", "End", "alt+n"}) m470test::XKey(key);
  });
  EXPECT_TRUE(WaitUntil([&] {
    return GetLong(ISIS_TAG_CONTRAST) > contrast && GetLong(ISIS_TAG_BRIGHTNESS) < brightness &&
           GetLong(kPrescanTag) != prescan;
  })) << "contrast " << GetLong(ISIS_TAG_CONTRAST) << " (was " << contrast << "), brightness "
      << GetLong(ISIS_TAG_BRIGHTNESS) << " (was " << brightness << "), prescan " << GetLong(kPrescanTag) << " (was "
      << prescan << ")";
  person.join();
  EXPECT_NE(GetLong(kScanSideTag), side) << "Alt+S and End chose another scanning side";
}

}  // namespace
}  // namespace e2e
