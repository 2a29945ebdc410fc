// The maker's scan panel library as the driver binds it, with the simulated M-470: the panel the
// started driver makes, driven by headless scripts on the panel's own thread; the wait for Start
// and Stop; requests refused after the lock; the pre-scan's events on the panel's timer in virtual
// time; and the library's settings store and log services behind the driver's accessors.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/panel/VedAvaviC.h"
#include "driver/panel/VedAvaviLogC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Trackbar.h"
#include "tests/driver/PanelTestSupport.h"
#include "tests/support/ScriptMeeting.h"

namespace {

using namespace paneltest;
using namespace platform;
using namespace platform::ui;
namespace fs = std::filesystem;

using Meeting = m470test::ScriptMeeting;

class ScanPanelLibraryTest : public PanelTest {
 protected:
  ScanPanelLibraryTest() {
    ResetDialogScripts();
    drivertest::PlaceMakerLibrary(FIXTURE_VEDAVAVI, VedAvaviC::kLibraryName);
  }
  ~ScanPanelLibraryTest() override {
    m_Driver.reset();
    ResetDialogScripts();
  }

  // A script for the panel that waits for the test before its steps and tells it when they ran.
  std::shared_ptr<Meeting> ScriptThePanel(const char* resource, DialogScript steps) {
    auto meeting = std::make_shared<Meeting>();
    DialogScript script;
    script.Call([meeting](HWND) { meeting->WaitOpenAnsweringSends(); });
    for (size_t i = 0; i < steps.StepCount(); ++i) {
      script.Call([steps, i](HWND window) { steps.RunStep(i, window); });
    }
    script.Call([meeting](HWND) { meeting->Done(); });
    RegisterDialogScript(resource, script);
    return meeting;
  }

  // Starts the driver, which makes its panel, and shows the panel, as a wait for the user does.
  void StartWithPanel() {
    Start(Driver());
    ASSERT_NE(PanelWindow(), nullptr) << "the started driver made its panel";
    Driver().ShowScanPanel(1, false);
  }

  HWND PanelWindow() { return reinterpret_cast<HWND>(Driver().Panel()->GetWindowHandle(1)); }

  int32_t Tag(const char* name) {
    SDKTagBaseC* tag = Driver().FindTagByName(name);
    return tag ? tag->GetLong(0) : -12345;
  }
};

TEST_F(ScanPanelLibraryTest, TheStartedDriverMakesThePanelWithItsValuesAndLabels) {
  std::string label;
  std::string status;
  std::string startName;
  int32_t slider = -1;
  int pictures = 0;
  const auto meeting = ScriptThePanel("NORMALDIALOG", DialogScript().Call([&](HWND panel) {
    char text[128] = "";
    GetDlgItemTextA(panel, vedavavi::kBrightnessValue + vedavavi::kLabelOffset, text, sizeof text);
    label = text;
    GetDlgItemTextA(panel, vedavavi::kStatusLine, text, sizeof text);
    status = text;
    GetDlgItemTextA(panel, vedavavi::kStartCaption, text, sizeof text);
    startName = text;
    slider = static_cast<int32_t>(SendDlgItemMessageA(panel, vedavavi::kBrightnessValue, TBM_GETPOS, 0, 0));
    for (int id = vedavavi::kStatusIconFirst; id < vedavavi::kStatusIconFirst + 4; ++id) {
      if (GetWindow(GetDlgItem(panel, id), GW_CHILD)) ++pictures;
    }
  }));
  StartWithPanel();
  ASSERT_TRUE(Driver().Panel()->IsLibraryLoaded());
  ASSERT_NE(Driver().Panel()->SetPanelState(4, false), 0);
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  EXPECT_EQ(label, "Brightness (Alt+B)") << "the driver's label of request 22";
  EXPECT_EQ(status, "Waiting for user operation...") << "the driver's status line";
  EXPECT_EQ(startName, "Start~button") << "the driver's caption";
  EXPECT_EQ(slider, Tag("BrightnessManual"));
  EXPECT_EQ(pictures, 4) << "the driver's status pictures of request 20";
}

struct KeepCase {
  const char* name;
  int button;
  bool kept;
};

class ScanPanelSettingsTest : public ScanPanelLibraryTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(ScanPanelSettingsTest, StartKeepsTheUsersChangeAndStopTakesItBack) {
  int32_t lowest = -1;
  const auto meeting = ScriptThePanel("NORMALDIALOG", DialogScript()
                                                          .Click(vedavavi::kBrightnessValue)
                                                          .Key(VK_HOME)
                                                          .Key(VK_RIGHT)
                                                          .Call([&](HWND panel) {
                                                            lowest = static_cast<int32_t>(SendDlgItemMessageA(
                                                                panel, vedavavi::kBrightnessValue, TBM_GETRANGEMIN, 0, 0));
                                                          })
                                                          .Click(GetParam().button));
  StartWithPanel();
  const int32_t before = Tag("BrightnessManual");
  ASSERT_NE(before, 1) << "the change must be one";
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  EXPECT_EQ(Tag("BrightnessManual"), GetParam().kept ? lowest + 1 : before);
  const fs::path kept = folders::TempDir() / ("~" + SDKGetModuleName() + "_vedavavi.ini");
  EXPECT_FALSE(fs::exists(kept)) << "the kept settings are gone either way";
}

INSTANTIATE_TEST_SUITE_P(PanelButtons, ScanPanelSettingsTest,
                         ::testing::Values(KeepCase{"Start", vedavavi::kStart, true},
                                           KeepCase{"Stop", vedavavi::kStop, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanPanelLibraryTest, AScriptMovesTheBrightnessAndTheDriverFollows) {
  int32_t lowest = -1;
  const auto meeting = ScriptThePanel("NORMALDIALOG", DialogScript()
                                                          .Click(vedavavi::kBrightnessValue)
                                                          .Key(VK_HOME)
                                                          .Key(VK_RIGHT)
                                                          .Key(VK_RIGHT)
                                                          .Call([&](HWND panel) {
                                                            lowest = static_cast<int32_t>(SendDlgItemMessageA(
                                                                panel, vedavavi::kBrightnessValue, TBM_GETRANGEMIN, 0, 0));
                                                          }));
  StartWithPanel();
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  ASSERT_GE(lowest, 1);
  EXPECT_EQ(Tag("BrightnessManual"), lowest + 2);
}

struct KeyCase {
  const char* name;
  int button;
  int32_t result;
};

class ScanPanelKeyTest : public ScanPanelLibraryTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ScanPanelKeyTest, ThePanelsButtonEndsTheWait) {
  const auto meeting = ScriptThePanel("NORMALDIALOG", DialogScript().Click(GetParam().button));
  StartWithPanel();
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  EXPECT_EQ(Driver().Panel()->WaitOperation(nullptr, nullptr, 2, 100), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(PanelKeys, ScanPanelKeyTest,
                         ::testing::Values(KeyCase{"Start", vedavavi::kStart, 0x10000},
                                           KeyCase{"Stop", vedavavi::kStop, 0x20000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanPanelLibraryTest, ARequestAfterTheLockIsRefused) {
  const auto meeting = ScriptThePanel("NORMALDIALOG", DialogScript().Click(vedavavi::kPrescan));
  StartWithPanel();
  Driver().Panel()->LockRequests();
  meeting->Open();
  ASSERT_TRUE(meeting->WaitDone());
  EXPECT_EQ(static_cast<int32_t>(Driver().Panel()->GetPanelState(vedavavi::kStateItemLastAnswer)), kPanelErrLocked);
  Driver().Panel()->UnlockRequests();
}

// ---- The pre-scan ----

struct PrescanEvent {
  int32_t event;
  intptr_t word;
  bool resultWord;
};
std::mutex g_EventLock;
std::vector<PrescanEvent> g_Events;

int32_t RecordPrescanEvent(void*, int32_t event, intptr_t word, int32_t* result, intptr_t) {
  std::lock_guard guard(g_EventLock);
  if (event == vedavavi::kPrescanFilterImage) {
    // The driver's image record, its native size first, for the driver to fill.
    auto* image = reinterpret_cast<IMAGEINFO*>(word);
    if (image->dwSize != sizeof(IMAGEINFO)) return kPanelErrBadValue;
    image->lWidth = 80;
    image->lHeight = 120;
    word = 0;
  }
  g_Events.push_back({event, word, result != nullptr});
  return 0;
}

struct PrescanCase {
  const char* name;
  int button;
  int32_t result;
  intptr_t finishWord;
};

class ScanPanelPrescanTest : public ScanPanelLibraryTest, public ::testing::WithParamInterface<PrescanCase> {};

TEST_P(ScanPanelPrescanTest, TheEventsComeOnThePanelsTimerAndTheButtonEndsIt) {
  {
    std::lock_guard guard(g_EventLock);
    g_Events.clear();
  }
  StartWithPanel();
  // Two periods of the view's timer pass in virtual time before the user answers.
  RegisterDialogScript("PRESCANDIALOG",
                       DialogScript().Wait(2 * vedavavi::kPrescanTimerMs + 10).Click(GetParam().button));
  EXPECT_EQ(Driver().Panel()->Prescan(&RecordPrescanEvent, true), GetParam().result);
  std::lock_guard guard(g_EventLock);
  ASSERT_GE(g_Events.size(), 4u);
  EXPECT_EQ(g_Events[0].event, vedavavi::kPrescanReadImage);
  EXPECT_EQ(g_Events[1].event, vedavavi::kPrescanFilterImage);
  for (size_t i = 2; i + 1 < g_Events.size(); ++i) {
    EXPECT_EQ(g_Events[i].event, vedavavi::kPrescanTimer);
    EXPECT_TRUE(g_Events[i].resultWord) << "the timer asks for the driver's keys";
  }
  EXPECT_EQ(g_Events.back().event, vedavavi::kPrescanViewFinish);
  EXPECT_EQ(g_Events.back().word, GetParam().finishWord);
  EXPECT_EQ(Driver().Panel()->GetWindowHandle(2), 0) << "the view is gone";
}

INSTANTIATE_TEST_SUITE_P(PrescanButtons, ScanPanelPrescanTest,
                         ::testing::Values(PrescanCase{"Scan", IDOK, 0, vedavavi::kViewFinishScan},
                                           PrescanCase{"Cancel", IDCANCEL, vedavavi::kErrCancelled, 0},
                                           PrescanCase{"SettingsBack", vedavavi::kPrescanSettingsBack,
                                                       vedavavi::kErrSettingsBack, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// During the panel's pre-scan the contrast proxy writes the scan's own Contrast.
TEST_F(ScanPanelLibraryTest, ContrastExDuringThePrescanWritesContrast) {
  StartWithPanel();
  SDKTagBaseC* const proxy = Driver().FindTagByName("ContrastEx");
  ASSERT_NE(proxy, nullptr);
  const int32_t user = Tag("ContrastManualUser");
  const int32_t wanted = user == 2 ? 3 : 2;
  int32_t during = -1;
  RegisterDialogScript("PRESCANDIALOG", DialogScript()
                                            .Call([&](HWND) {
                                              proxy->SetLong(0, wanted);
                                              during = Tag("Contrast");
                                            })
                                            .Click(IDCANCEL));
  Driver().Panel()->Prescan(&RecordPrescanEvent, true);
  EXPECT_EQ(during, wanted);
}

// ---- The pre-scan's view image ----

// A page as the pre-scan's read leaves it in the front buffer: gray lines of a ramp, read at the
// driver's brightness and contrast.
class PrescanViewTest : public ScanPanelLibraryTest {
 protected:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kLines = 16;

  PageImageBufferC& HoldRampPage() {
    DriverMembersC& m = *Driver().Members();
    if (!m.m_pPageFrontImageBuffer) m.m_pPageFrontImageBuffer = std::make_unique<PageImageBufferC>();
    PageImageBufferC& buffer = *m.m_pPageFrontImageBuffer;
    buffer.Clear();
    uint8_t line[kWidth];
    for (int32_t x = 0; x < kWidth; ++x) line[x] = static_cast<uint8_t>(x * 4);
    for (int32_t y = 0; y < kLines; ++y) buffer.Buffer().Write(line, kWidth);
    buffer.Buffer().SetPointer(0, nullptr, 0);
    // The page's parameters as the driver fills them for a read, with the ramp's geometry.
    TIP& page = buffer.PageParameters();
    Driver().FillPageParams(page, false, 0, true, 1, 8);
    OxaDriverC::FreePageParams(page);
    page.ImageWidth = kWidth;
    page.ImageLength = kLines;
    page.TransferWidthSync = kWidth;
    page.BitsPerSample = 8;
    page.SamplesPerPixel = 1;
    page.PlanarConfiguration = 1;
    page.Compression = 1;
    page.PhotometricInterpretation = 1;
    page.Brightness = Tag("BrightnessManual");
    page.Contrast = Tag("ContrastManual");
    buffer.SetHoldsData(true);
    return buffer;
  }

  // The view's record for the current values; the sample in the middle of its first line.
  int32_t Make(IMAGEINFO& record, uint32_t size = sizeof(IMAGEINFO)) {
    record = MakeImageInfoRecord();
    record.dwSize = size;
    return Driver().PrescanMakeImage(&record);
  }
  static int32_t Middle(const IMAGEINFO& record) { return record.lpBuffer ? record.lpBuffer[kWidth / 2] : -1; }
};

TEST_F(PrescanViewTest, ARecordShorterThanTheDriversIsRefusedAndLeftAsItWas) {
  StartWithPanel();
  HoldRampPage();
  for (const uint32_t size : {51u, uint32_t{sizeof(IMAGEINFO)} - 1}) {
    IMAGEINFO record;
    EXPECT_EQ(Make(record, size), kPanelErrBadValue) << size;
    EXPECT_EQ(record.lWidth, 0) << size;
  }
  IMAGEINFO record;
  EXPECT_EQ(Make(record), 0);
  EXPECT_EQ(record.dwSize, sizeof(IMAGEINFO));
  EXPECT_EQ(record.lWidth, kWidth);
  EXPECT_EQ(record.lHeight, kLines);
  const fs::path settings = folders::TempDir() / ("~" + SDKGetModuleName() + "_vedavavi.ini");
  EXPECT_FALSE(fs::exists(settings)) << "no settings file outside a pre-scan";
}

TEST_F(PrescanViewTest, BrightnessMovedMakesTheViewAgainAndMovedBackFindsTheFirst) {
  StartWithPanel();
  HoldRampPage();
  const int32_t before = Tag("BrightnessManual");
  IMAGEINFO first;
  ASSERT_EQ(Make(first), 0);
  EXPECT_EQ(Middle(first), kWidth / 2 * 4) << "the page as it was read";

  Set(Driver(), "BrightnessManual", before + 20);
  IMAGEINFO brighter;
  ASSERT_EQ(Make(brighter), 0);
  EXPECT_NE(brighter.lpBuffer, first.lpBuffer) << "made again";
  EXPECT_EQ(Middle(brighter), Middle(first) + 20);

  Set(Driver(), "BrightnessManual", before);
  IMAGEINFO back;
  ASSERT_EQ(Make(back), 0);
  EXPECT_EQ(back.lpBuffer, first.lpBuffer) << "the first image, kept";
  EXPECT_EQ(Middle(back), Middle(first));
}

// ---- Records ----

TEST_F(ScanPanelLibraryTest, RecordsAreCheckedBeforeTheyAreReadAndNothingIsWrittenIntoABadOne) {
  platform::library::Library library = LoadSharedFilesDll(VedAvaviC::kLibraryName);
  auto* notify = library.Resolve<int32_t(intptr_t, int32_t, intptr_t, intptr_t)>("NotifyPanel");
  auto* info = library.Resolve<int32_t(const ScannerInfoRecord*)>("SetScannerInfoW");
  ASSERT_NE(notify, nullptr);
  ASSERT_NE(info, nullptr);
  const auto at = [](const void* p) { return reinterpret_cast<intptr_t>(p); };

  PanelRangeBlock range;
  range.Minimum = 1;
  range.Maximum = 255;
  PanelItemRecord item;
  item.ItemId = vedavavi::kBrightnessValue;
  item.Flags = 0x11;
  item.Value = 7;
  item.Range = &range;
  EXPECT_EQ(notify(0, 6, 0, at(&item)), 0);

  struct Case {
    const char* what;
    int32_t size;
    int32_t id;
    int32_t rangeSize;
    int32_t choices;
  };
  const Case cases[] = {
      {"a short record", 32, vedavavi::kBrightnessValue, 28, 0},
      {"an item the panel has not", 48, 999, 28, 0},
      {"a range block of another size", 48, vedavavi::kBrightnessValue, 32, 0},
      {"a choice list beyond any the driver has", 48, vedavavi::kScanSide, 28, 100000},
      {"a choice list of a negative count", 48, vedavavi::kScanSide, 28, -1},
  };
  for (const Case& c : cases) {
    PanelItemRecord bad;
    bad.Size = c.size;
    bad.ItemId = c.id;
    bad.Flags = 0x11;
    PanelRangeBlock badRange;
    badRange.Size = c.rangeSize;
    PanelChoiceHeader header;
    header.Count = c.choices;
    bad.Range = c.id == vedavavi::kScanSide ? static_cast<void*>(&header) : static_cast<void*>(&badRange);
    EXPECT_EQ(notify(0, 6, 0, at(&bad)), kPanelErrBadValue) << c.what;
  }
  EXPECT_EQ(notify(0, 6, 0, 0), kPanelErrBadValue) << "no record";

  // The driver's collection: a short record is refused and left as it was.
  PanelItemRecord shortRecord;
  shortRecord.Size = 16;
  EXPECT_EQ(notify(0, 11, 0, at(&shortRecord)), kPanelErrBadValue);
  EXPECT_EQ(shortRecord.ItemId, 0);
  PanelItemRecord next;
  EXPECT_EQ(notify(0, 11, 0, at(&next)), -4407) << "the user changed nothing";
  EXPECT_EQ(notify(0, 99, 0, 0), kPanelErrUnknownRequest);

  ScannerInfoRecord wrong;
  wrong.Size = 100;
  wrong.Driver = &wrong;
  EXPECT_EQ(info(&wrong), 0);
  EXPECT_EQ(info(nullptr), 0);
}

// ---- Settings and log ----

TEST_F(ScanPanelLibraryTest, AValueWrittenThroughTheLibraryReadsBackWithoutIt) {
  {
    PixProfileC settings;
    ASSERT_TRUE(settings.IsLibraryLoaded());
    settings.WriteString("M470", "CustomPageSizeMaxCount", "35");
    EXPECT_EQ(settings.GetInt("M470", "CustomPageSizeMaxCount", 100), 35);
  }
  EXPECT_EQ(platform::GetPrivateProfileIntA("M470", "CustomPageSizeMaxCount", 100, "setscan.ini"), 35u);
}

std::vector<std::string> g_MapLines;
int32_t CollectMapLine(const char* line) {
  g_MapLines.emplace_back(line);
  return 0;
}

TEST_F(ScanPanelLibraryTest, TheLogGrowsInThePrivateTemporaryFolderWithinItsLimit) {
  VedAvaviLogC log("/opt/app/isis-scan");
  ASSERT_TRUE(log.IsLibraryLoaded());
  const fs::path file = platform::folders::TempDir() / "isis-scan.log";
  EXPECT_EQ(log.WriteLog("silent"), 0);
  EXPECT_FALSE(fs::exists(file)) << "nothing before the log is enabled";

  log.Enable(true);
  ASSERT_EQ(log.WriteLog("first line"), 1);
  ASSERT_TRUE(fs::exists(file));
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto before = fs::file_size(file);
  ASSERT_EQ(log.WriteLog("second line"), 1);
  EXPECT_GT(fs::file_size(file), before);

  // A small limit: the log starts anew before it would pass it.
  platform::library::Library library = LoadSharedFilesDll(VedAvaviC::kLibraryName);
  auto* setMax = library.Resolve<int32_t(uint32_t)>("SetLogMaxSize");
  ASSERT_NE(setMax, nullptr);
  EXPECT_EQ(setMax(4096), 0x80000) << "the driver's limit";
  const std::string line(200, 'x');
  for (int i = 0; i < 60; ++i) ASSERT_EQ(log.WriteLog(line.c_str()), 1);
  EXPECT_LE(fs::file_size(file), 4096u);
  EXPECT_TRUE(fs::exists(file.string() + ".old"));

  char text[256] = "";
  EXPECT_GT(log.GetConstantString(-4401, text, sizeof text, 4, 0), 0);
  EXPECT_STREQ(text, "No page was found in the feeder.");
  EXPECT_GT(log.GetConstantString(-4526, text, sizeof text, 4, 0), 0);
  EXPECT_STREQ(text, "User cancelled operation.");

  g_MapLines.clear();
  log.VMMap(&CollectMapLine, 0, 0);
  ASSERT_FALSE(g_MapLines.empty());
  bool library_mapped = false;
  for (const std::string& l : g_MapLines) library_mapped |= l.find("libvedavavi.so") != std::string::npos;
  EXPECT_TRUE(library_mapped) << "the lines are this process's map";
}

TEST_F(ScanPanelLibraryTest, ALinkInPlaceOfTheLogIsNotFollowed) {
  const fs::path file = platform::folders::TempDir() / "isis-scan.log";
  const fs::path target = platform::folders::TempDir() / "elsewhere";
  fs::create_symlink(target, file);
  VedAvaviLogC log("isis-scan");
  log.Enable(true);
  EXPECT_EQ(log.WriteLog("line"), 0);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
