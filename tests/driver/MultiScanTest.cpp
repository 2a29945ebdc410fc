// The sheet's extra images: the barcode overrides, the patch codes that stop them, the blank line
// of a separation, and the re-scans of a kept sheet with the list handed to the filter thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/OxaClassLib/Tip.h"
#include "driver/core/ColorSpace.h"
#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/ImgDeleteHole.h"
#include "driver/scan/MultiScan.h"
#include "driver/scan/ScanSpineState.h"
#include "framework/queue/SDKMsgC.h"
#include "platform/folders/Folders.h"
#include "platform/library/Library.h"
#include "platform/profile/Profile.h"
#include "tests/driver/ScanSpineTestSupport.h"
#include "tests/support/ThrownCode.h"
#include "wire/ScanSettingsPages.h"

namespace {

using spinetest::ScanSpine;
using W = MultiScanParam::Word;

// The hue 7 and the range 9 are recognisable values: where a case still finds them, the override
// left that word alone.
MultiScanParam Request() {
  MultiScanParam p = MakeMultiScanRequest(200);
  p.Words[W::kBrightness] = 100;
  p.Words[W::kDropoutColor] = 0;
  p.Words[W::kDropoutHue] = 7;
  p.Words[W::kDropoutRange] = 9;
  return p;
}

// A drop-out n from the file is stored as n + 1, so 3 gives 4 and a missing key turns the
// request's 0 into 1. A hue of -1 switches off the hue and the range together: the 40 in that case
// is ignored and 9 stays. Hue 0 is a real hue and is converted.
TEST(BarcodeOverrides, TheOptionsKeysReplaceTheRequestsConditions) {
  struct Case {
    const char* what;
    std::map<std::string, int32_t> file;
    int32_t brightness, x, y, dropOut, hue, range;
  };
  const Case cases[] = {
      {"nothing in the file: the drop-out is counted from 1", {}, 100, 200, 200, 1, 7, 9},
      {"brightness and both resolutions", {{"BarcodeBrightness", 90}, {"BarcodeResolution", 300}}, 90, 300, 300, 1,
       7, 9},
      {"drop-out 3 is colour 4", {{"BarcodeDropOut", 3}}, 100, 200, 200, 4, 7, 9},
      {"hue -1 leaves the hue colour and the range", {{"BarcodeDropOutHue", -1}, {"BarcodeDropOutRange", 40}}, 100,
       200, 200, 1, 7, 9},
      {"hue 120 turned into its colour, with its range",
       {{"BarcodeDropOutHue", 120}, {"BarcodeDropOutRange", 40}}, 100, 200, 200, 1, (120 << 12) | 0xFF, 40},
      {"hue 0 without a range keeps the request's", {{"BarcodeDropOutHue", 0}}, 100, 200, 200, 1, 0xFF, 9},
  };
  for (const Case& c : cases) {
    // The overrides change the request in place, so every case starts from a fresh one.
    MultiScanParam p = Request();
    ApplyBarcodeOverrides(
        p,
        [&](const char* key, int32_t fallback) {
          const auto it = c.file.find(key);
          // A key missing from the case answers with the caller's fallback, as a settings file
          // without that entry would.
          return it == c.file.end() ? fallback : it->second;
        },
        // A stand-in that shows which hue was asked for.
        [](int32_t hue) { return static_cast<uint32_t>(hue) << 12 | 0xFF; });
    EXPECT_EQ(p.Words[W::kBrightness], c.brightness) << c.what;
    EXPECT_EQ(p.Words[W::kXResolution], c.x) << c.what;
    EXPECT_EQ(p.Words[W::kYResolution], c.y) << c.what;
    EXPECT_EQ(p.Words[W::kDropoutColor], c.dropOut) << c.what;
    EXPECT_EQ(p.Words[W::kDropoutHue], c.hue) << c.what;
    EXPECT_EQ(p.Words[W::kDropoutRange], c.range) << c.what;
  }
}

TEST(MultiScanRules, SeparatorPatchCodesStopTheExtraImages) {
  for (int32_t code = 0; code <= 7; ++code) {
    const bool stops = code == 2 || code == 4 || code == 5 || code == 6;
    EXPECT_EQ(PatchCodeStopsMultiScan(code), stops) << code;
  }
}

// Bi-level lines fill 32-bit words: 33 pixels need two words, 8 bytes. Deeper lines round the
// pixel count up to a multiple of four first: 101 pixels become 104, and with three samples of one
// byte that is 312. A width of 0 gives no bytes.
TEST(MultiScanRules, TheBlankLineIsWholeWordsOfBitsOrGroupsOfFourPixels) {
  struct Case {
    int32_t width, bits, samples;
    uint32_t bytes;
  };
  const Case cases[] = {{100, 1, 1, 16}, {32, 1, 1, 4}, {33, 1, 1, 8}, {100, 8, 1, 100}, {101, 8, 3, 312}, {0, 1, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(BlankLineBytes(c.width, c.bits, c.samples), c.bytes) << c.width;
}

// ---- Through the started model driver ----

class MultiScan : public ScanSpine {
 protected:
  void SetUp() override {
    ScanSpine::SetUp();
    // The tests empty the queue only after the driver call has returned, so a limit could hold up
    // the driver with nobody there to take items out.
    ScanQueue().SetLimit(SDKMaxByteQueueC::kNoLimit);
  }
  SDKScanQueueC& ScanQueue() { return Driver().ScanQueue(); }
  // Takes the messages out for good and hands them to the caller; a second call sees only what was
  // queued since.
  std::vector<std::unique_ptr<SDKMsgC>> Queued() {
    std::vector<std::unique_ptr<SDKMsgC>> items;
    while (!ScanQueue().IsEmpty()) items.push_back(ScanQueue().Get(0, {}, 0));
    return items;
  }
  std::vector<uint8_t> Ops() { return Operations(); }
  // A duplex sheet scanned and kept by the device; the driver re-samples it.
  void DuplexSheetKept() {
    // The order matters: window, scan type and sheet are scripted before the scan uses them.
    ScriptVendorWindow();
    Set("ScanType", 4);
    Script<void(int32_t, int32_t, int32_t)>("ScriptSheets")(1, 200000, 1);
    // Together these tell the driver that the device still holds the sheet for reading again. With
    // m_Active off no re-scan takes place, as a test below shows.
    Members().m_ReSampling.m_Active = Members().m_ReSampling.m_FullReread = true;
    ASSERT_EQ(m470test::ThrownCode([&] { Driver().ScanPageWithMode(nullptr, 0, -1, false); }), 0);
    ASSERT_TRUE(Driver().IsScanStateSet(kScanStatePageProcessing));
    // Forgets the commands of the first scan, so Ops and Count report only what a test causes
    // afterwards.
    Script<void()>("ScriptClearReceived")();
  }
  static MultiScanParam HoleRequest() {
    // The request is taken from the hole stage itself. For a 200 dpi page it asks for an image of
    // 100 dpi, the resolution the tests expect back.
    CImgDeleteHole hole(200, 200);
    return hole.GetMultiScanParam();
  }
  static MultiScanParam BarcodeRequest() { return MakeMultiScanRequest(300); }
  // A scan callback while the driver closes: the scan is cancelled before any command goes out.
  void ExpectCancelledWhileClosing(void (OxaDriverC::*callback)(int32_t)) {
    Members().m_Ending.store(true);
    const int32_t code = m470test::ThrownCode([&] { (Driver().*callback)(0); });
    // Cleared before the checks, so that a failing one does not leave the driver in its closing
    // state.
    Members().m_Ending.store(false);
    EXPECT_EQ(code, ZIZ_ERR_CANCEL);
    EXPECT_TRUE(Driver().IsScanCancelRequested());
    EXPECT_TRUE(Ops().empty()) << "no command went to the device";
  }
  size_t Count(uint8_t op) {
    const auto ops = Ops();
    return static_cast<size_t>(std::count(ops.begin(), ops.end(), op));
  }
};

// Requests under 1403 and 1840 can stand in the list, but MultiScanMain neither re-scans for them
// nor queues anything and answers false.
TEST_F(MultiScan, AutoSizeAndDirectionRequestsAreServedElsewhere) {
  DuplexSheetKept();
  auto holder = std::make_unique<CMultiScanList>();
  const MultiScanParam size = MakeMultiScanRequest(100);
  const MultiScanParam direction = MakeMultiScanRequest(150);
  holder->AddRequest(&size, 1403);
  holder->AddRequest(&direction, 1840);
  EXPECT_FALSE(Driver().MultiScanMain(holder, false));
  EXPECT_EQ(Count(0xC3), 0u) << "no RESCAN";
  EXPECT_TRUE(Queued().empty());
}

TEST_F(MultiScan, APatchCodeOfKind4StopsTheExtraImagesAndKind3DoesNot) {
  DuplexSheetKept();
  const MultiScanParam barcode = BarcodeRequest();
  // Both kinds run on the same kept sheet with the same request, so the patch code alone makes the
  // difference.
  for (const int32_t kind : {4, 3}) {
    State().m_PatchCodeResult = {.Present = true, .Valid = true, .Code = kind};
    // Drops the commands of the previous round, so the count of 0xC3 belongs to this kind only.
    Script<void()>("ScriptClearReceived")();
    auto holder = std::make_unique<CMultiScanList>();
    holder->AddRequest(&barcode, 1691);
    // The holder is passed by reference and may come back empty: the list is either discarded or
    // handed on with the page.
    const bool handed = Driver().MultiScanMain(holder, false);
    if (kind == 4) {
      EXPECT_FALSE(handed);
      EXPECT_EQ(holder, nullptr) << "the list of a separator sheet goes";
      EXPECT_EQ(Count(0xC3), 0u);
    } else {
      EXPECT_TRUE(handed);
      EXPECT_EQ(holder, nullptr) << "handed over";
      EXPECT_EQ(Count(0xC3), 1u);
      for (auto& item : Queued()) {
        const auto* tag = dynamic_cast<SDKMsgTagLongC*>(item.get());
        // The message carries the list as a bare number and does not free it, so whoever takes the
        // message out must delete the list.
        if (tag && tag->GetTag() == 2159) delete reinterpret_cast<CMultiScanList*>(tag->GetValue());
      }
    }
  }
}

TEST_F(MultiScan, PunchedDuplexSheetGetsItsHoleImagesOfBothSidesFromOneReScanEach) {
  Set("TagDeleteHole", 1);
  DuplexSheetKept();
  auto holder = std::make_unique<CMultiScanList>();
  const MultiScanParam hole = HoleRequest();
  holder->AddRequest(&hole, 1891);
  // Remembered before the call, because the holder is empty once the list has been handed over.
  CMultiScanList* const list = holder.get();
  ASSERT_TRUE(Driver().MultiScanMain(holder, false));
  EXPECT_EQ(holder, nullptr);

  // RESCAN of the front, then of the back, each after its window.
  std::vector<uint8_t> sides;
  // Walks the commands the scripted device received, in order, and collects the data byte of each
  // RESCAN (0xC3): 0 for the front, 1 for the back.
  const int32_t count = Script<int32_t()>("ScriptReceivedCount")();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t cdb[16] = {};
    Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedCdb")(i, cdb, sizeof cdb);
    if (cdb[0] != 0xC3) continue;
    uint8_t data[4] = {};
    // A RESCAN sends exactly one byte, the side to read.
    ASSERT_EQ(Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedData")(i, data, sizeof data), 1u);
    sides.push_back(data[0]);
  }
  EXPECT_EQ(sides, (std::vector<uint8_t>{0, 1}));
  EXPECT_TRUE(State().m_bFrontSide) << "the side flag is restored";

  CImageInfo* const front = list->GetImage(1891, 0);
  CImageInfo* const back = list->GetImage(1891, 1);
  ASSERT_NE(front, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(front->XRes(), 100) << "the hole request's resolution";
  EXPECT_GT(front->Height(), 0);
  EXPECT_EQ(front->Width(), back->Width());

  // The list travels with the page as tag 2159; the filter thread's hole stage takes the pair.
  bool found = false;
  for (auto& item : Queued()) {
    // Image data among the messages would be taken for part of the page itself; the extra images
    // may travel only inside the list.
    EXPECT_EQ(dynamic_cast<SDKMsgDataBaseC*>(item.get()), nullptr) << "a re-scan delivers nothing of the page";
    const auto* tag = dynamic_cast<SDKMsgTagLongC*>(item.get());
    if (!tag || tag->GetTag() != 2159) continue;
    EXPECT_EQ(reinterpret_cast<CMultiScanList*>(tag->GetValue()), list);
    found = true;
  }
  ASSERT_TRUE(found);
  // From here the test owns the list, as the filter thread would after taking the message.
  std::unique_ptr<CMultiScanList> owned(list);
  CTIP tip;
  tip.ScannerState2 |= SS2_DELETE_HOLE;
  tip.XResolution = tip.YResolution = {200, 1};
  // A copy of the front image plays the page, so the stage can consume it while the list keeps its
  // own.
  auto page = std::make_unique<CImageInfo>(*front);
  // The page is moved into the stage and comes back as its result, so a null afterwards would mean
  // the page was lost.
  EXPECT_EQ(m470test::ThrownCode([&] { page = Driver().FltDeleteHole(std::move(page), &tip, owned.get()); }), 0);
  EXPECT_NE(page, nullptr);
}

// A text-enhanced page (mode 2) is matched pixel for pixel: after the pair, the page's own side is
// read once more at the window's resolution and its image replaces the low-resolution one.
TEST_F(MultiScan, ATextEnhancedPageGetsItsOwnSidesHoleImageAtTheWindowsResolution) {
  Set("TagDeleteHole", 1);
  Members().m_TextEnhanceHiSpeed = 1;  // a model that reads in the high-speed mode
  Set("FilterTextEnhancedEx", 1);
  Set("FilterTextEnhancedMode", 2);
  // The page is set to 200 dpi to differ from the hole request's 100, which lets the checks tell
  // which read produced an image.
  ASSERT_EQ(m470test::ThrownCode([&] { Driver().FindTagByName("XResolution")->SetRat(0, SDKRatC(200)); }), 0);
  ASSERT_EQ(m470test::ThrownCode([&] { Driver().FindTagByName("YResolution")->SetRat(0, SDKRatC(200)); }), 0);
  DuplexSheetKept();
  auto holder = std::make_unique<CMultiScanList>();
  const MultiScanParam hole = HoleRequest();
  holder->AddRequest(&hole, 1891);
  CMultiScanList* const list = holder.get();
  ASSERT_TRUE(Driver().MultiScanMain(holder, false));
  // The test takes the list over before the messages are dropped in the next line; destroying them
  // leaves the list intact.
  std::unique_ptr<CMultiScanList> owned(list);
  for (auto& item : Queued()) (void)item;

  std::vector<uint8_t> sides;
  const int32_t count = Script<int32_t()>("ScriptReceivedCount")();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t cdb[16] = {};
    Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedCdb")(i, cdb, sizeof cdb);
    if (cdb[0] != 0xC3) continue;
    uint8_t data[4] = {};
    ASSERT_EQ(Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedData")(i, data, sizeof data), 1u);
    sides.push_back(data[0]);
  }
  // Only the front is read a third time, so below the front image has 200 dpi while the back keeps
  // 100.
  EXPECT_EQ(sides, (std::vector<uint8_t>{0, 1, 0})) << "the pair, then the front again";
  ASSERT_NE(owned->GetImage(1891, 0), nullptr);
  ASSERT_NE(owned->GetImage(1891, 1), nullptr);
  EXPECT_EQ(owned->GetImage(1891, 0)->XRes(), 200) << "the window's resolution";
  EXPECT_EQ(owned->GetImage(1891, 1)->XRes(), 100) << "the hole request's resolution";
  EXPECT_TRUE(State().m_bFrontSide);
}

TEST_F(MultiScan, WithoutAKeptSheetNothingIsReScannedOrRead) {
  Set("TagDeleteHole", 1);
  DuplexSheetKept();
  // Everything else is as in the working case; this one flag takes away the kept sheet.
  Members().m_ReSampling.m_Active = false;
  auto holder = std::make_unique<CMultiScanList>();
  const MultiScanParam hole = HoleRequest();
  holder->AddRequest(&hole, 1891);
  EXPECT_FALSE(Driver().MultiScanMain(holder, false));
  // Nothing was handed over, so the list is still the caller's, without an image for its request.
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(holder->HasImage(0));
  EXPECT_TRUE(Ops().empty()) << "neither a SCAN of the next sheet nor a READ of this one";
}

TEST_F(MultiScan, AFailedHoleReScanPassesItsCodeAndKeepsTheSideAndTheList) {
  Set("TagDeleteHole", 1);
  DuplexSheetKept();
  // Set to the back on purpose: the hole pair starts with the front, so a side flag left over from
  // the re-scan would show.
  State().m_bFrontSide = false;
  auto holder = std::make_unique<CMultiScanList>();
  const MultiScanParam hole = HoleRequest();
  holder->AddRequest(&hole, 1891);
  // Makes the next device command fail, which here falls into the hole re-scan.
  Script<void(int32_t, const uint8_t*)>("ScriptNextResult")(-4996, nullptr);
  EXPECT_NE(m470test::ThrownCode([&] { Driver().MultiScanMain(holder, false); }), 0);
  EXPECT_FALSE(State().m_bFrontSide) << "the side flag is restored";
  // The failure arrives as an exception before the list is handed over, so the caller still owns
  // it, with no image in it.
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetImage(1891, 0), nullptr);
  EXPECT_TRUE(Queued().empty()) << "no list goes with the page";
}


// The read must notice the closing driver first: it throws the cancel code, marks the scan as
// cancelled and leaves the device alone.
TEST_F(MultiScan, AReadWhileTheDriverClosesCancelsTheScanBeforeAnyCommand) {
  DuplexSheetKept();
  ExpectCancelledWhileClosing(&OxaDriverC::ScanReadDataBody);
}

TEST_F(MultiScan, APageStartWhileTheDriverClosesCancelsTheScanBeforeAnyCommand) {
  DuplexSheetKept();
  ExpectCancelledWhileClosing(&OxaDriverC::ScanPageStartBody);
}

TEST_F(MultiScan, WithoutTheDialogLibraryABarcodeHueIs4538) {
  DuplexSheetKept();
  const auto file = platform::folders::WindowsDir() / "setscan.ini";
  // A hue in the file is what makes the driver need the library; it has to be turned into a
  // colour.
  ASSERT_TRUE(platform::profile::WriteString(file, "Options", "BarcodeDropOutHue", "30"));
  // The file is removed before the loader object is made and used, so its first load has nothing
  // to find.
  std::filesystem::remove(platform::folders::SharedFiles() / platform::library::SharedObjectName("derizi.dll"));
  DialogColorLibrary missing;
  // The driver keeps only a pointer to this local object, so it has to be unset before the test
  // ends. The checks in between are EXPECTs, which do not leave the function early.
  Spine().SetColorLibrary(&missing);
  auto holder = std::make_unique<CMultiScanList>();
  const MultiScanParam barcode = BarcodeRequest();
  holder->AddRequest(&barcode, 1691);
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().MultiScanMain(holder, false); }), -4538);
  EXPECT_EQ(Count(0xC3), 0u) << "refused before the re-scan";
  EXPECT_NE(holder, nullptr) << "the list stays with its holder";
  // The flag is cleared although the call ended in an exception, so a later scan is not taken for
  // a barcode scan.
  EXPECT_FALSE(State().m_BarcodeScan);
  Spine().SetColorLibrary(nullptr);
}

// The driver's own dialog library, loaded at its first use in a process whose machine lacks it
// (a fresh process: the test's own may have loaded the library already).
TEST_F(MultiScan, OnAMachineWithoutTheDialogLibraryTheDriversBarcodeHueIs4538) {
  // In this style the child process starts the test program anew and runs this test from its
  // beginning, so the setup lines here run in the child as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DuplexSheetKept();
  const auto file = platform::folders::WindowsDir() / "setscan.ini";
  ASSERT_TRUE(platform::profile::WriteString(file, "Options", "BarcodeDropOutHue", "30"));
  // The child reports through its exit code: 0 only if the error is -4538, no RESCAN went out and
  // the list is still held, otherwise 1. It leaves with _Exit, so no destructors or exit handlers
  // run.
  EXPECT_EXIT(
      {
        std::filesystem::remove(platform::folders::SharedFiles() /
                                platform::library::SharedObjectName("derizi.dll"));
        auto holder = std::make_unique<CMultiScanList>();
        const MultiScanParam barcode = BarcodeRequest();
        holder->AddRequest(&barcode, 1691);
        const int32_t code = m470test::ThrownCode([&] { Driver().MultiScanMain(holder, false); });
        std::_Exit(code == -4538 && Count(0xC3) == 0 && holder != nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The settings file's barcode conditions reach the device: the window of the re-scan, its drop-out
// page, and the custom colour that the installed dialog library makes of the hue.
TEST_F(MultiScan, ABarcodeReScanTakesItsConditionsFromTheOptionsSection) {
  DuplexSheetKept();
  const auto file = platform::folders::WindowsDir() / "setscan.ini";
  for (const auto& [key, value] : {std::pair{"BarcodeBrightness", "90"}, std::pair{"BarcodeResolution", "300"},
                                   std::pair{"BarcodeDropOut", "4"}, std::pair{"BarcodeDropOutHue", "120"},
                                   std::pair{"BarcodeDropOutRange", "40"}}) {
    ASSERT_TRUE(platform::profile::WriteString(file, "Options", key, value));
  }
  auto holder = std::make_unique<CMultiScanList>();
  // The request asks for 200 dpi, so the 300 found in the window below can only come from the
  // file.
  const MultiScanParam barcode = MakeMultiScanRequest(200);
  holder->AddRequest(&barcode, 1691);
  CMultiScanList* const list = holder.get();
  ASSERT_EQ(m470test::ThrownCode([&] { EXPECT_TRUE(Driver().MultiScanMain(holder, false)); }), 0);
  std::unique_ptr<CMultiScanList> owned(list);
  for (auto& item : Queued()) (void)item;
  EXPECT_FALSE(State().m_BarcodeScan) << "the barcode byte belongs to the entry's scan alone";
  EXPECT_NE(owned->GetImage(1691, 0), nullptr);

  // Each keeps the last matching command, so an earlier window is replaced by the one that was set
  // last.
  std::optional<wire::WindowDescriptor> window;
  std::optional<wire::DropOutColors> dropOut;
  uint8_t brightness = 0;
  const int32_t count = Script<int32_t()>("ScriptReceivedCount")();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t cdb[16] = {};
    Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedCdb")(i, cdb, sizeof cdb);
    uint8_t data[256] = {};
    const uint32_t n = Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedData")(i, data, sizeof data);
    // The length is clipped to the buffer, so the span cannot run past data even if the device
    // received more than 256 bytes.
    const std::span<const uint8_t> bytes(data, std::min<uint32_t>(n, sizeof data));
    // Byte 30 is read as the brightness, so a shorter window is passed over.
    if (cdb[0] == 0x24 && bytes.size() > 30) {
      window = wire::DecodeWindow(bytes);
      brightness = bytes[30];
    }
    // Data that does not decode is skipped and does not wipe out a page found earlier.
    if (cdb[0] == 0xD6 && wire::DecodeDropOut(bytes)) dropOut = wire::DecodeDropOut(bytes);
  }
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->xResolution, 300);
  EXPECT_EQ(window->yResolution, 300);
  EXPECT_EQ(brightness, 90);
  ASSERT_TRUE(dropOut.has_value());
  EXPECT_EQ(dropOut->frontDropOut, 4) << "the custom colour";
  // The colour itself does not travel in the drop-out page; it is checked in the requests the
  // driver keeps for each side.
  const auto& lattices = Members().m_ScanSetup.m_LatticeRequests;
  ASSERT_EQ(lattices.size(), 2u) << "the duplex sheet's two sides";
  for (const LatticeRequest& lattice : lattices) {
    EXPECT_TRUE(lattice.DropOut);
    EXPECT_EQ(lattice.Rgb, 0x00FF00) << "hue 120 at full saturation and value: green";
    EXPECT_EQ(lattice.Range, 40);
  }
}

// A 1-bit re-scan whose lines are an odd number of bytes: the device packs them to whole bytes,
// while the window's buffer rounds its lines to even bytes. The entry's image has every line the
// device sent, each starting where the device started it.
class MultiScanOddWidth : public MultiScan, public ::testing::WithParamInterface<int32_t> {};

TEST_P(MultiScanOddWidth, ABiLevelReScanIsReadAtTheDevicesLineLength) {
  const int32_t dpi = GetParam();
  // The same number of bytes that DuplexSheetKept scripts for a side; the expected height follows
  // from it, so the two must change together.
  constexpr int32_t kSideBytes = 200000;
  Set("BitsPerSample", 1);
  Set("SamplesPerPixel", 1);
  // The width is given as the fraction 827/100, 8.27 inches. At 200 dpi that is 1654 pixels, or
  // 207 bytes when packed, and the window's buffer rounds this to 208.
  ASSERT_EQ(m470test::ThrownCode([&] { Driver().FindTagByName("ImageWidthInch")->SetRat(0, SDKRatC(827, 100)); }), 0);  // A4
  DuplexSheetKept();
  auto holder = std::make_unique<CMultiScanList>();
  const MultiScanParam barcode = MakeMultiScanRequest(dpi);
  holder->AddRequest(&barcode, 1691);
  CMultiScanList* const list = holder.get();
  ASSERT_EQ(m470test::ThrownCode([&] { EXPECT_TRUE(Driver().MultiScanMain(holder, false)); }), 0);
  std::unique_ptr<CMultiScanList> owned(list);
  for (auto& item : Queued()) (void)item;

  const WindowSizeC& size = Members().m_ScanSetup.m_WindowSize[0];
  const int32_t packed = (size.Pixels + 7) / 8;
  // With an even length both roundings agree and the test would prove nothing, so the odd length
  // is checked first.
  ASSERT_EQ(packed % 2, 1) << "an odd line length at " << dpi << " dpi (" << size.Pixels << " pixels)";
  ASSERT_EQ(size.BytesPerLine, packed + 1) << "the window's buffer rounds it up";
  const CImageInfo* const image = owned->GetImage(1691, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), size.Pixels);
  // The division drops an incomplete last line: at 207 bytes a line, 200000 bytes make 966 lines
  // with 38 bytes left over.
  EXPECT_EQ(image->Height(), kSideBytes / packed);
  // The scripted device's bytes of the sheet's front at each offset; a line's last byte keeps only
  // its pixels' bits.
  const auto sent = [](int32_t offset) { return static_cast<uint8_t>(offset * 7 + offset / 251); };
  const auto* const bytes = image->GetPtr();
  ASSERT_NE(bytes, nullptr);
  // Wrong bytes are counted and checked once, so a shifted image gives one failure and not
  // thousands.
  int32_t wrong = 0;
  for (int32_t line = 0; line < image->Height(); ++line) {
    // Stops one byte early, because in the last byte the bits past the image's width need not
    // match what was sent.
    for (int32_t k = 0; k + 1 < packed; ++k) {
      if (bytes[int64_t{line} * image->Sync() + k] != sent(line * packed + k)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "bytes not where the device sent them";
}

// The 8.27 inch width gives an odd packed length at all three: 155, 207 and 311 bytes. A
// resolution added here must do so too, or the check in the test stops it.
INSTANTIATE_TEST_SUITE_P(Resolutions, MultiScanOddWidth, ::testing::Values(150, 200, 300));

TEST_F(MultiScan, TheBlankLineOfABiLevelPageIsOneZeroedLineOfWholeWords) {
  ScriptVendorWindow();
  Set("BitsPerSample", 1);
  Set("SamplesPerPixel", 1);
  ASSERT_EQ(m470test::ThrownCode([&] { Driver().FindTagByName("XResolution")->SetRat(0, SDKRatC(200)); }), 0);
  PageScanRect rect;
  // Gives the width the page would have; the expected line length and the width tag are both
  // derived from it.
  ASSERT_EQ(m470test::ThrownCode([&] { Driver().GetScanRect(&rect, 0, false); }), 0);
  ASSERT_GT(rect.ImageWidth, 0);
  ASSERT_EQ(m470test::ThrownCode([&] { Driver().SendBlankLineImage(0); }), 0);
  const auto items = Queued();
  ASSERT_FALSE(items.empty());
  // The line is the last message; the tags describing it are queued ahead of it.
  const auto* data = dynamic_cast<const SDKMsgDataBaseC*>(items.back().get());
  ASSERT_NE(data, nullptr);
  // A line of the page's width in 32-bit words.
  ASSERT_EQ(data->GetSize(), static_cast<uint32_t>((rect.ImageWidth + 31) / 32 * 4));
  for (uint32_t i = 0; i < data->GetSize(); ++i) EXPECT_EQ(data->GetData()[i], 0) << i;
  std::map<int32_t, intptr_t> tags;
  for (const auto& item : items) {
    // A tag sent more than once leaves its last value in the map.
    if (const auto* tag = dynamic_cast<const SDKMsgTagLongC*>(item.get())) tags[tag->GetTag()] = tag->GetValue();
  }
  // The tag tells the width in pixels, not the width padded to whole words that the data has.
  EXPECT_EQ(tags[256], rect.ImageWidth);
  EXPECT_EQ(tags[257], 1);
  EXPECT_EQ(tags[258], 1);

  ASSERT_EQ(m470test::ThrownCode([&] { Driver().SendBlankLineImage(100); }), 0);
  // The queue was emptied above, so the one item left comes from this second call alone, without
  // tags around it.
  EXPECT_EQ(Queued().size(), 1u) << "kind 100: the line alone";
}

}  // namespace
