// The scan panel's pre-scan in an application's batch: the installed driver through DivOrod with
// the simulated M-470 and the maker's panel library in the shared-files folder. A headless script
// works the pre-scan view on the panel's thread: the sheet is read once and shown, made again from
// the buffer while the brightness moves, and then scanned from the buffer, discharged, or left with
// the settings brought back; no way out leaves the settings file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Trackbar.h"
#include "tests/driver/MakerLibraryFixture.h"
#include "tests/isisscan/ImageReaders.h"
#include "tests/isisscan/InProcessScanner.h"
#include "tests/support/GoldenPictures.h"
#include "tests/support/TestFixtures.h"
#include "wire/SenseData.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::ui;

enum : uint16_t {
  kBitsPerSample = 258,
  kRecognizeDirection = 1840,
  kDeleteHole = 1891,
  kXResolution = 282,
  kYResolution = 283,
  kPreScan = 1807,
  kPrescanMode = 1806,
  kPhotometric = 262,
  kCompression = 259,
  kWindow = 1690,
  kScanType = 1300,
  kAutoSize = 1403,
  kWindowCountFront = 1708,
};
constexpr int32_t kCompressionJpeg = 6;
constexpr int32_t kScanTypeDuplex = 4;
constexpr int kBrighterSteps = 10;
constexpr double kSameLightness = 2.0;
constexpr uint8_t kOpRead = 0x28;
constexpr uint8_t kImageData = 0x00;
constexpr uint8_t kOpObjectPosition = 0x31;
// The pre-scan's cancel, as the application gets it.
constexpr int32_t kUserCancelled = -4526;

class ScanPrescan : public scantest::InProcessScanner {
 protected:
  void SetUp() override {
    SetHeadless();
    ResetDialogScripts();
    Dv1HostReset();
    m_Root.InstallStage();
    m_Simulator = std::make_unique<m470sim::Simulator>();
    StiHostSetAccess(m_Simulator.get());
    // The panel library where an installed system has it, before the driver is loaded.
    drivertest::PlaceMakerLibrary(m470test::FixturePath("FIXTURE_VEDAVAVI").c_str(), "vedavavi.dll");
    scantest::OpenAndStart(m_Host);
    // A small gray page: the view and the scan work on it whole.
    ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kBitsPerSample, 0), 8), 0);
    for (uint16_t tag : {kXResolution, kYResolution}) {
      IsisRational dpi{150, 1};
      ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_RATIONAL, IsisTagArgument(tag, 0), reinterpret_cast<intptr_t>(&dpi)), 0);
    }
    ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPrescanMode, 0), 1), 0);
    ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPreScan, 0), 1), 0);
    ASSERT_EQ(Long(kPreScan), 1) << "the pre-scan is offered beside the panel";
    Load("colour,sheets=2,paper=a6");
    Device().ClearReceived();
  }
  void TearDown() override {
    InProcessScanner::TearDown();
    ResetDialogScripts();
  }

  int32_t Long(uint16_t tag) {
    int32_t value = -1;
    const int32_t result = m_Host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(tag, 0), reinterpret_cast<intptr_t>(&value));
    return result < 0 ? result : value;
  }

  // The image data the device was asked for so far (READ of data type 0; the panel's reads are
  // of another type).
  size_t ImageReads() {
    size_t n = 0;
    for (const m470sim::ReceivedCommand& c : Device().Received()) {
      n += c.cdb.size() > 2 && c.cdb[0] == kOpRead && c.cdb[2] == kImageData;
    }
    return n;
  }

  // The settings the panel keeps from the user's first change until Start or Stop.
  static fs::path KeptFile() { return folders::TempDir() / "~M470_vedavavi.ini"; }
  // The panel's settings files in the temporary folder, with the lock files beside them; the
  // pre-scan's is named by the driver's profile.
  static std::vector<fs::path> SettingsFiles() {
    std::vector<fs::path> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folders::TempDir(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("~") && (name.ends_with("_vedavavi.ini") || name.ends_with("_vedavavi.ini.lock"))) {
        found.push_back(entry.path());
      }
    }
    return found;
  }
  // The pre-scan's settings file while it runs, else empty.
  static fs::path PrescanFile() {
    for (const fs::path& file : SettingsFiles()) {
      if (file != KeptFile() && file.extension() == ".ini") return file;
    }
    return {};
  }

  // The view as the script first saw it.
  fs::path ViewPicture() const { return m_Root.Root() / "prescan-view.png"; }

  // What the script saw on the view, on the panel's thread.
  struct Seen {
    std::string shown;        // the view's text after the first image
    size_t readsShown = 0;    // image reads when the view first showed the sheet
    size_t readsMoved = 0;    // and after the brightness moved there and back
    std::string movedShown;
    bool fileWhileRunning = false;
  };

  // The view's script: the sheet shown, the brightness moved one step and back (and then `brighter`
  // steps up), then the button. `kept` runs on the settings file before the button, once the view
  // was last made.
  void ScriptTheView(int button, std::function<void()> kept = {}, int brighter = 0) {
    DialogScript script;
    script
        .Call([this](HWND view) {
          char text[64] = "";
          GetDlgItemTextA(view, vedavavi::kPrescanView + 1, text, sizeof text);
          m_Seen.shown = text;
          m_Seen.readsShown = ImageReads();
          m_Seen.fileWhileRunning = !PrescanFile().empty();
        })
        .Render(ViewPicture().string())
        .Click(vedavavi::kBrightnessValue)
        .Key(VK_RIGHT)
        .Key(VK_LEFT);
    for (int i = 0; i < brighter; ++i) script.Key(VK_RIGHT);
    script
        .Call([this, kept](HWND view) {
          char text[64] = "";
          GetDlgItemTextA(view, vedavavi::kPrescanView + 1, text, sizeof text);
          m_Seen.movedShown = text;
          m_Seen.readsMoved = ImageReads();
          if (kept) kept();
        })
        .Click(button);
    RegisterDialogScript("PRESCANDIALOG", script);
  }

  Seen m_Seen;
};

TEST_F(ScanPrescan, StartScansThePrescannedSheetFromTheBufferWithoutASecondFeed) {
  ScriptTheView(IDOK);
  const ReadUntilFailure first = ReadPagesUntilFailure(1);
  EXPECT_EQ(first.failure, 0);
  EXPECT_EQ(first.whole, 1);
  EXPECT_NE(m_Seen.shown, "") << "the view shows the sheet's image";
  EXPECT_GT(m_Seen.readsShown, 0u) << "the sheet was read for the view";
  EXPECT_EQ(m_Seen.readsMoved, m_Seen.readsShown) << "the view is made again from the buffer";
  EXPECT_EQ(m_Seen.movedShown, m_Seen.shown);
  EXPECT_TRUE(m_Seen.fileWhileRunning) << "the settings are kept while the pre-scan runs";
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});
  EXPECT_EQ(ImageReads(), m_Seen.readsShown) << "the page came from the buffer";
  EXPECT_EQ(Device().SheetsInTray(), 1u) << "one sheet fed";
  EXPECT_EQ(m470test::CompareWithGolden(ViewPicture().string(), "vedavavi-prescan-view.png"), "")
      << "the view shows the sheet";
}

// The bytes of the next page the driver delivers; empty when it fails.
std::vector<uint8_t> NextPage(isis::IsisHost& host) {
  if (host.Send(ZIZ_DRV_SPAGE) < 0) return {};
  std::vector<uint8_t> page;
  std::vector<uint8_t> chunk(60 * 1024);
  int32_t n = 0;
  while ((n = host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(chunk.size()), reinterpret_cast<intptr_t>(chunk.data()))) >
         0) {
    page.insert(page.end(), chunk.begin(), chunk.begin() + n);
  }
  if (IsisErrorCode(n) != ZIZ_ERR_ENDZONE) return {};
  return page;
}

// The mean lightness of the next page the driver delivers (255 white), or -1 when it fails.
double NextPageLightness(isis::IsisHost& host) {
  const std::vector<uint8_t> page = NextPage(host);
  if (page.empty()) return -1;
  int32_t photometric = -1;
  host.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(kPhotometric, 0), reinterpret_cast<intptr_t>(&photometric));
  double sum = 0;
  for (const uint8_t v : page) sum += photometric == 0 ? 255 - v : v;
  return sum / static_cast<double>(page.size());
}

TEST_F(ScanPrescan, TheBrightnessChosenInTheViewReachesTheScannedSheet) {
  // The first sheet is made ten steps brighter in its view and started; the device had read it
  // before the change, so the driver brings it there from the buffer. The second sheet, alike,
  // is pre-scanned and started as it came: the device reads it at the chosen brightness.
  DialogScript brighter;
  brighter.Click(vedavavi::kBrightnessValue);
  for (int i = 0; i < kBrighterSteps; ++i) brighter.Key(VK_RIGHT);
  brighter.Click(IDOK);
  RegisterDialogScript("PRESCANDIALOG", brighter);
  const double first = NextPageLightness(m_Host);
  RegisterDialogScript("PRESCANDIALOG", DialogScript().Click(IDOK));
  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPreScan, 0), 1), 0);
  const double second = NextPageLightness(m_Host);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // Read as it was, the first sheet is about five levels darker on average.
  EXPECT_NEAR(first, second, kSameLightness);
}

TEST_F(ScanPrescan, CancelDischargesTheSheetAndTheBatchFails) {
  ScriptTheView(IDCANCEL);
  const ReadUntilFailure first = ReadPagesUntilFailure(1);
  EXPECT_EQ(first.whole, 0);
  EXPECT_EQ(first.failure, kUserCancelled);
  bool discharged = false;
  for (const m470sim::ReceivedCommand& c : Device().Received()) {
    discharged = discharged || (c.cdb.size() > 1 && c.cdb[0] == kOpObjectPosition && (c.cdb[1] & 0x07) == 0);
  }
  EXPECT_TRUE(discharged) << "OBJECT POSITION 0";
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});
}

// The device fails a command while the view of a black-and-white sheet is shown and the brightness
// then moves: the view cannot be made again, the pre-scan ends with that error, which fails the
// page, and its settings file is gone.
TEST_F(ScanPrescan, ADeviceErrorDuringThePrescanFailsThePageAndLeavesNoSettingsFile) {
  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kBitsPerSample, 0), 1), 0);
  DialogScript script;
  script
      .Call([this](HWND) {
        m_Seen.fileWhileRunning = !PrescanFile().empty();
        Device().InjectSense(wire::MakeSense(wire::kSenseHardwareError, 0x8001));
      })
      .Click(vedavavi::kBrightnessValue)
      .Key(VK_RIGHT);
  RegisterDialogScript("PRESCANDIALOG", script);
  const ReadUntilFailure first = ReadPagesUntilFailure(1);
  EXPECT_TRUE(m_Seen.fileWhileRunning) << "the settings are kept while the pre-scan runs";
  EXPECT_EQ(first.whole, 0);
  EXPECT_LT(first.failure, 0);
  EXPECT_NE(first.failure, kUserCancelled) << "the device's error, not a cancel";
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});

  // The sheet read before the error is the next page; the panel is free again: the pre-scan of
  // the sheet after it shows that sheet and delivers it.
  EXPECT_FALSE(NextPage(m_Host).empty()) << "the sheet read before the error";
  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPreScan, 0), 1), 0);
  m_Seen = {};
  ScriptTheView(IDOK);
  EXPECT_FALSE(NextPage(m_Host).empty()) << "the next sheet";
  EXPECT_NE(m_Seen.shown, "") << "the next view shows its sheet";
  EXPECT_EQ(Device().SheetsInTray(), 0u);
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});
}

// A link planted in place of the pre-scan's settings file while the view shows: the settings
// written when the view is made again replace the link and never reach the file it names, and the
// pre-scan's end takes the link's place away, not that file.
TEST_F(ScanPrescan, ALinkInPlaceOfTheSettingsFileIsNotFollowed) {
  const fs::path victim = m_Root.Root() / "victim.txt";
  { std::ofstream(victim) << "mine"; }
  fs::path planted;
  DialogScript script;
  script
      .Call([&](HWND) {
        planted = PrescanFile();
        if (planted.empty()) return;
        fs::remove(planted);
        fs::create_symlink(victim, planted);
      })
      .Click(vedavavi::kBrightnessValue)
      .Key(VK_RIGHT)
      .Click(IDOK);
  RegisterDialogScript("PRESCANDIALOG", script);
  EXPECT_FALSE(NextPage(m_Host).empty());
  ASSERT_FALSE(planted.empty()) << "the settings file exists while the view shows";
  std::ifstream in(victim);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "mine") << "written through the link";
  EXPECT_TRUE(fs::exists(victim));
  std::error_code error;
  EXPECT_FALSE(fs::exists(fs::symlink_status(planted, error))) << "the link is left behind";
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});
}

TEST_F(ScanPrescan, SettingsBackLeavesTheBatchGoingAndNoSettingsFile) {
  // The file holds the settings the view was last made with while the view shows.
  bool held = false;
  ScriptTheView(vedavavi::kPrescanSettingsBack, [&] {
    const fs::path file = PrescanFile();
    const std::vector<std::string> sections = profile::ReadSectionNames(file);
    held = sections.size() == 1 && profile::ReadString(file, sections[0], "ContrastManual(1)").has_value();
  });
  const ReadUntilFailure pages = ReadPagesUntilFailure(2);
  EXPECT_TRUE(held) << "the settings file holds the view's settings";
  EXPECT_EQ(pages.failure, 0);
  EXPECT_EQ(pages.whole, 2);
  EXPECT_EQ(m_Seen.readsMoved, m_Seen.readsShown);
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});
}

// The settings brought back from the view (brightness raised there) reach the sheet the device reads
// next; the sheet pre-scanned comes from the buffer as it was read.
TEST_F(ScanPrescan, SettingsBroughtBackReachTheNextSheetRead) {
  DialogScript brighter;
  brighter.Click(vedavavi::kBrightnessValue);
  for (int i = 0; i < kBrighterSteps; ++i) brighter.Key(VK_RIGHT);
  brighter.Click(vedavavi::kPrescanSettingsBack);
  RegisterDialogScript("PRESCANDIALOG", brighter);
  const double asRead = NextPageLightness(m_Host);
  const double next = NextPageLightness(m_Host);
  ASSERT_GE(asRead, 0);
  ASSERT_GE(next, 0);
  EXPECT_GT(next, asRead + kSameLightness) << "the next sheet is read at the brightness brought back";
}

// The settings the panel keeps from a change made there outlive a pre-scan: Stop on the panel
// afterwards still brings back the brightness from before the change, and then no file is left.
TEST_F(ScanPrescan, APrescanKeepsThePanelsKeptSettingsForStop) {
  // On the panel beside the first sheet's view, from the keyboard (the view may lie over it): the
  // brightness down to its lowest.
  int32_t before = -1;
  int32_t changed = -1;
  const auto slider = [](HWND view) {
    return static_cast<int32_t>(SendDlgItemMessageA(GetParent(view), vedavavi::kBrightnessValue, TBM_GETPOS, 0, 0));
  };
  RegisterDialogScript("PRESCANDIALOG", DialogScript()
                                            .Call([&](HWND view) {
                                              before = slider(view);
                                              SetFocus(GetDlgItem(GetParent(view), vedavavi::kBrightnessValue));
                                            })
                                            .Key(VK_HOME)
                                            .Call([&](HWND view) { changed = slider(view); })
                                            .Click(IDOK));
  ReadUntilFailure pages = ReadPagesUntilFailure(1);
  ASSERT_EQ(pages.whole, 1);
  ASSERT_NE(changed, before) << "the panel took the change";
  EXPECT_TRUE(fs::exists(KeptFile())) << "the kept settings outlive the pre-scan";

  // Stop on the panel beside the second sheet's view.
  int32_t stopped = -1;
  RegisterDialogScript("PRESCANDIALOG",
                       DialogScript()
                           .Call([](HWND view) { SetFocus(GetDlgItem(GetParent(view), vedavavi::kStop)); })
                           .Key(VK_SPACE)
                           .Call([&](HWND view) { stopped = slider(view); })
                           .Click(IDOK));
  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPreScan, 0), 1), 0);
  pages = ReadPagesUntilFailure(1);
  EXPECT_EQ(pages.whole, 1);
  EXPECT_EQ(stopped, before) << "Stop brought the brightness back";
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});
}

// The scanner's own Start, pressed while the view shows the sheet, scans it from the buffer.
TEST_F(ScanPrescan, TheScannersStartButtonScansTheSheetShownFromTheBuffer) {
  size_t readsShown = 0;
  RegisterDialogScript("PRESCANDIALOG", DialogScript().Call([&](HWND) {
    readsShown = ImageReads();
    ASSERT_TRUE(Device().PressButton(m470sim::PanelKey::Start));
  }));
  const ReadUntilFailure first = ReadPagesUntilFailure(1);
  EXPECT_EQ(first.failure, 0);
  EXPECT_EQ(first.whole, 1);
  EXPECT_GT(readsShown, 0u);
  EXPECT_EQ(ImageReads(), readsShown) << "the page came from the buffer";
  EXPECT_EQ(Device().SheetsInTray(), 1u) << "one sheet fed";
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});
}

// ---- Settings whose pages the pre-scan makes as the scan does ----

// The M-470 sends its pages uncompressed: no JPEG page comes to a pre-scan.
TEST_F(ScanPrescan, TheM470OffersNoJpegPageToPrescan) {
  m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kCompression, 0), kCompressionJpeg);
  EXPECT_NE(Long(kCompression), kCompressionJpeg);
}

struct ShownSetting {
  uint16_t tag;
  int32_t value;
};

struct PrescannedForm {
  const char* what;
  const char* sheet;  // one sheet, as the simulator's --load takes it
  std::vector<ShownSetting> settings;
  int brighter = 0;  // brightness steps up in the view, which the plain scan then has too
  // The pre-scan makes the page again from the sheet the device keeps, whose window the device
  // re-samples from the sheet it holds: the plain scan it equals keeps the sheet too (hole removal
  // of an unpunched sheet), and a plain scan that reads the sheet once is alike but for edges.
  bool fromKeptSheet = false;
  int pagesPerSheet = 1;  // one a window
};

// The share of bits two 1-bit pages of one size differ in, and how much more ink (set bits) one
// holds than the other, as a share of the ink.
struct BitDifference {
  double bits = 0;
  double ink = 0;
};
BitDifference BitsApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t differ = 0, inkA = 0, inkB = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    differ += static_cast<size_t>(__builtin_popcount(a[i] ^ b[i]));
    inkA += static_cast<size_t>(__builtin_popcount(a[i]));
    inkB += static_cast<size_t>(__builtin_popcount(b[i]));
  }
  const double all = 8.0 * static_cast<double>(std::max<size_t>(a.size(), 1));
  return {.bits = static_cast<double>(differ) / all,
          .ink = std::abs(static_cast<double>(inkA) - static_cast<double>(inkB)) /
                 static_cast<double>(std::max<size_t>(std::max(inkA, inkB), 1))};
}

class ScanPrescanForm : public ScanPrescan, public testing::WithParamInterface<PrescannedForm> {};

// Like sheets: the first pre-scanned and started, the second scanned plainly with the same
// settings. The first is shown, comes from the buffer without a second feed, and is the page the
// plain scan delivers.
TEST_P(ScanPrescanForm, TheSheetShownIsScannedFromTheBufferAsAPlainScanDeliversIt) {
  const PrescannedForm& c = GetParam();
  Device().ClearTray();
  for (int sheet = 0; sheet < (c.fromKeptSheet ? 3 : 2); ++sheet) Load(c.sheet);
  for (const ShownSetting& setting : c.settings) {
    ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(setting.tag, 0), setting.value), 0);
    ASSERT_EQ(Long(setting.tag), setting.value);
  }
  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPreScan, 0), 1), 0);
  Device().ClearReceived();
  ScriptTheView(IDOK, {}, c.brighter);
  // The sheet's pages, one a window, end to end; empty when one fails.
  const auto sheetPages = [&] {
    std::vector<uint8_t> pages;
    for (int k = 0; k < c.pagesPerSheet; ++k) {
      const std::vector<uint8_t> page = NextPage(m_Host);
      if (page.empty()) return std::vector<uint8_t>{};
      pages.insert(pages.end(), page.begin(), page.end());
    }
    return pages;
  };
  const std::vector<uint8_t> prescanned = sheetPages();
  ASSERT_FALSE(prescanned.empty());
  EXPECT_NE(m_Seen.shown, "") << "the view shows the sheet's image";
  EXPECT_GT(m_Seen.readsShown, 0u) << "the sheet was read for the view";
  EXPECT_EQ(m_Seen.readsMoved, m_Seen.readsShown) << "the view is made again from the buffer";
  EXPECT_EQ(ImageReads(), m_Seen.readsShown) << "the page came from the buffer";
  EXPECT_EQ(Device().SheetsInTray(), c.fromKeptSheet ? 2u : 1u) << "one sheet fed";
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});

  ASSERT_EQ(Long(kPreScan), 0) << "the pre-scan is done for the batch";
  if (c.fromKeptSheet) {
    ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kDeleteHole, 0), 1), 0);
  }
  const std::vector<uint8_t> plain = sheetPages();
  ASSERT_EQ(prescanned.size(), plain.size());
  EXPECT_TRUE(prescanned == plain) << "the pre-scanned page is the plain scan's";
  if (!c.fromKeptSheet) return;

  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kDeleteHole, 0), 0), 0);
  const std::vector<uint8_t> readOnce = sheetPages();
  ASSERT_EQ(prescanned.size(), readOnce.size());
  const BitDifference apart = BitsApart(prescanned, readOnce);
  EXPECT_LT(apart.bits, 0.01) << "only edges differ from a sheet read once";
  EXPECT_LT(apart.ink, 0.02) << "as much ink as a sheet read once";
}

// A cancelled pre-scan discharges its sheet, also one the device keeps, and the next sheet is
// scanned plainly.
TEST_P(ScanPrescanForm, ACancelledPrescanDischargesTheSheetAndTheNextIsScannedPlainly) {
  const PrescannedForm& c = GetParam();
  Device().ClearTray();
  Load(c.sheet);
  Load(c.sheet);
  for (const ShownSetting& setting : c.settings) {
    ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(setting.tag, 0), setting.value), 0);
  }
  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPreScan, 0), 1), 0);
  Device().ClearReceived();
  ScriptTheView(IDCANCEL);
  const ReadUntilFailure first = ReadPagesUntilFailure(1);
  EXPECT_EQ(first.whole, 0);
  EXPECT_EQ(first.failure, kUserCancelled);
  bool discharged = false;
  for (const m470sim::ReceivedCommand& r : Device().Received()) {
    discharged = discharged || (r.cdb.size() > 1 && r.cdb[0] == kOpObjectPosition && (r.cdb[1] & 0x07) == 0);
  }
  EXPECT_TRUE(discharged) << "OBJECT POSITION 0";
  EXPECT_EQ(SettingsFiles(), std::vector<fs::path>{});

  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPreScan, 0), 0), 0);
  EXPECT_FALSE(NextPage(m_Host).empty()) << "the next sheet";
  EXPECT_EQ(Device().SheetsInTray(), 0u);
}

// The view of a punched sheet with hole removal shows the holes filled: it is about the view of
// the same sheet unpunched, unlike the view without hole removal.
TEST_F(ScanPrescan, TheViewOfAPunchedSheetShowsItsHolesFilled) {
  Device().ClearTray();
  Load("letter,paper=a5,holes=3:left:8");
  Load("letter,paper=a5");
  Load("letter,paper=a5,holes=3:left:8");
  const auto view = [&](const char* name, bool holes) {
    const fs::path file = m_Root.Root() / name;
    EXPECT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kDeleteHole, 0), holes ? 1 : 0), 0);
    EXPECT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPreScan, 0), 1), 0);
    RegisterDialogScript("PRESCANDIALOG", DialogScript().Render(file.string()).Click(IDOK));
    EXPECT_FALSE(NextPage(m_Host).empty()) << name;
    return scantest::ReadImage(file);
  };
  const scantest::ReadBack filled = view("filled.png", true);
  const scantest::ReadBack unpunched = view("unpunched.png", false);
  const scantest::ReadBack punched = view("punched.png", false);
  for (const scantest::ReadBack* b : {&filled, &unpunched, &punched}) ASSERT_TRUE(b->ok) << b->problem;
  ASSERT_EQ(filled.pixels.size(), unpunched.pixels.size());
  ASSERT_EQ(punched.pixels.size(), unpunched.pixels.size());
  // The holes: dark in the punched sheet's view where the unpunched sheet's shows paper. The view
  // with hole removal shows paper there (its backing and letters may come out in other shades).
  size_t holePixels = 0;
  size_t filledPixels = 0;
  for (size_t i = 0; i < punched.pixels.size(); ++i) {
    if (punched.pixels[i] >= 96 || unpunched.pixels[i] <= 192) continue;
    ++holePixels;
    filledPixels += filled.pixels[i] > 160;
  }
  ASSERT_GT(holePixels, 30u) << "the holes show in a view without hole removal";
  EXPECT_GT(filledPixels * 10, holePixels * 8) << "the holes are filled in the view";
}

// A black-and-white sheet laid in upside down, which the device keeps: its text direction is
// recognised on the kept sheet (the direction's own image read from it) before its view is made,
// and nothing is read after the view.
TEST_F(ScanPrescan, AKeptSheetsDirectionIsRecognisedBeforeItsViewIsMade) {
  Device().ClearTray();
  for (int sheet = 0; sheet < 2; ++sheet) Load("letter,paper=a5,turn=180");
  ASSERT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kBitsPerSample, 0), 1), 0);
  const auto readsAtView = [&](bool recognise) {
    EXPECT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kRecognizeDirection, 0), recognise ? 1 : 0), 0);
    EXPECT_GE(m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(kPreScan, 0), 1), 0);
    Device().ClearReceived();
    ScriptTheView(IDOK);
    EXPECT_FALSE(NextPage(m_Host).empty());
    EXPECT_EQ(ImageReads(), m_Seen.readsShown) << "the page came from the buffer";
    return m_Seen.readsShown;
  };
  const size_t plain = readsAtView(false);
  EXPECT_EQ(readsAtView(true), plain + 1) << "the direction's image is read before the view";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ScanPrescanForm,
    testing::Values(PrescannedForm{.what = "HoleRemoval",
                                   .sheet = "letter,paper=a5,holes=3:left:6",
                                   .settings = {{kDeleteHole, 1}}},
                    PrescannedForm{.what = "HoleRemovalTwoSided",
                                   .sheet = "letter,paper=a5,holes=3:left:6,back=letter",
                                   .settings = {{kScanType, kScanTypeDuplex}, {kDeleteHole, 1}},
                                   .pagesPerSheet = 2},
                    PrescannedForm{.what = "BlackAndWhite",
                                   .sheet = "letter,paper=a6",
                                   .settings = {{kBitsPerSample, 1}},
                                   .fromKeptSheet = true},
                    PrescannedForm{.what = "BlackAndWhiteBrighter",
                                   .sheet = "letter,paper=a6",
                                   .settings = {{kBitsPerSample, 1}},
                                   .brighter = 40,
                                   .fromKeptSheet = true},
                    PrescannedForm{.what = "BlackAndWhiteTwoSidedBrighter",
                                   .sheet = "letter,paper=a6,back=letter",
                                   .settings = {{kScanType, kScanTypeDuplex}, {kBitsPerSample, 1}},
                                   .brighter = 40,
                                   .fromKeptSheet = true,
                                   .pagesPerSheet = 2},
                    PrescannedForm{.what = "AutomaticSizeBlackAndWhite",
                                   .sheet = "letter,paper=a6,skew=-5",
                                   .settings = {{kAutoSize, 1}, {kBitsPerSample, 1}},
                                   .fromKeptSheet = true},
                    PrescannedForm{.what = "AutomaticSize",
                                   .sheet = "letter,paper=a6,skew=-5",
                                   .settings = {{kAutoSize, 1}}},
                    PrescannedForm{.what = "AutomaticSizeHoleRemoval",
                                   .sheet = "letter,paper=a5,skew=-5,holes=3:left:6",
                                   .settings = {{kAutoSize, 1}, {kDeleteHole, 1}}},
                    PrescannedForm{.what = "DirectionRecognition",
                                   .sheet = "letter,paper=a5,turn=180",
                                   .settings = {{kRecognizeDirection, 1}}},
                    // The device keeps the sheet: its direction is recognised on it before the
                    // view is made, and the page from the buffer needs no read after the view.
                    PrescannedForm{.what = "DirectionRecognitionBlackAndWhite",
                                   .sheet = "letter,paper=a5,turn=180",
                                   .settings = {{kRecognizeDirection, 1}, {kBitsPerSample, 1}},
                                   .fromKeptSheet = true},
                    // The front's second window black and white: the sheet the device keeps gives
                    // it after the first, which the view showed.
                    PrescannedForm{.what = "TwoFrontWindows",
                                   .sheet = "colour,paper=a6",
                                   .settings = {{kWindowCountFront, 2}, {kWindow, 2}, {kBitsPerSample, 1}, {kWindow, 1}},
                                   .pagesPerSheet = 2}),
    [](const testing::TestParamInfo<PrescannedForm>& info) { return std::string(info.param.what); });

}  // namespace
