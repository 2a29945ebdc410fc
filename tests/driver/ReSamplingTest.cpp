// Re-sampling of a sheet: the decision over its cases, the page scan's brightness for the hole
// re-scan, the re-scan buffer's size, and the RESCAN and DISCARD bytes the virtual scanner gets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/scan/ReSamplingDecision.h"
#include "framework/dialogs/SDKModuleName.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "driver/scan/ScanSpineState.h"
#include "tests/driver/ScanSpineTestSupport.h"
#include "tests/support/ThrownCode.h"

namespace {

using R = ReSamplingReason;
using spinetest::ScanSpine;

// Default facts stand for a one-sided sheet with nothing asked, the base from which most rows of
// the table start.
ReSamplingFacts Simplex() { return ReSamplingFacts{}; }
ReSamplingFacts Duplex() {
  ReSamplingFacts f;
  f.duplex = true;
  return f;
}
// The facts are taken by value, changed and returned, so each row states just its difference from
// the base and cannot affect another row.
template <class Change>
ReSamplingFacts With(ReSamplingFacts f, Change change) {
  change(f);
  return f;
}

TEST(DecideReSampling, TheSheetIsReSampledOnlyWhenAnImageNeedsTheKeptSheet) {
  struct Case {
    const char* what;
    ReSamplingFacts facts;
    bool on;
    ReSamplingReason reason;
  };
  // Rows with a list weigh images against sides: one window plus one list entry makes two images,
  // more than the single side of a simplex sheet. Several rows come in pairs that differ in one
  // fact, which shows that this fact turns the verdict.
  const Case cases[] = {
      {"simplex, one window, nothing asked", Simplex(), false, R::Off},
      {"duplex, one window a side", Duplex(), false, R::Off},
      {"two front windows on a simplex sheet",
       With(Simplex(), [](auto& f) { f.haveList = true, f.windowsFront = 2; }), true, R::MoreImagesThanSides},
      {"window counts without a list decide nothing", With(Simplex(), [](auto& f) { f.windowsFront = 2; }), false,
       R::Off},
      {"a list entry beside the one window",
       With(Simplex(), [](auto& f) { f.haveList = true, f.listEntries = 1; }), true, R::MoreImagesThanSides},
      {"the automatic size's entry does not count",
       With(Simplex(), [](auto& f) { f.haveList = true, f.listEntries = 1, f.listAsksAutoSize = true; }), false,
       R::Off},
      {"the hole entry counts unless holes go with blank skip",
       With(Duplex(), [](auto& f) { f.haveList = true, f.listEntries = 1, f.listAsksDeleteHole = true; }), true,
       R::MoreImagesThanSides},
      {"the hole entry with blank-skip hole removal does not count",
       With(Duplex(),
            [](auto& f) {
              // The assignments are joined by comma operators into one statement, so all four
              // facts are set.
              f.haveList = true, f.listEntries = 1, f.listAsksDeleteHole = true, f.holeRemovalWithBlankSkip = true;
            }),
       false, R::Off},
      {"direction recognition", With(Simplex(), [](auto& f) { f.recognizeDirection = true; }), true,
       R::RecognizeDirection},
      {"enhanced colour", With(Simplex(), [](auto& f) { f.enhancedColor = true; }), true, R::EnhancedColor},
      {"pre-scan", With(Simplex(), [](auto& f) { f.preScan = true; }), true, R::PreScan},
      {"JPEG alone", With(Simplex(), [](auto& f) { f.jpegOrTransferModeOne = true; }), false, R::Off},
      {"JPEG with blank skip",
       With(Simplex(), [](auto& f) { f.jpegOrTransferModeOne = true, f.blankSkipRead = true; }), true,
       R::JpegBlankSkip},
      {"blank skip", With(Duplex(), [](auto& f) { f.blankSkipRead = true; }), true, R::BlankSkip},
      {"automatic size, option 1, no size yet",
       With(Simplex(), [](auto& f) { f.autoSize = true, f.autoSizeOption = 1; }), true, R::AutoSize},
      {"automatic size, option 1, the device measures the sheet",
       With(Simplex(), [](auto& f) { f.autoSize = true, f.autoSizeOption = 1, f.deviceMeasuresSize = true; }), false,
       R::Off},
      {"automatic size, option 1, a side's size known",
       With(Simplex(), [](auto& f) { f.autoSize = true, f.autoSizeOption = 1, f.sizeNoticeDoneBack = true; }),
       false, R::Off},
      {"automatic size, the device measures",
       With(Simplex(), [](auto& f) { f.autoSize = true, f.scanAhead = true; }), false, R::Off},
      {"automatic size, the device cannot measure",
       With(Simplex(), [](auto& f) { f.autoSize = true, f.hardwareSizeFails = true; }), true, R::AutoSize},
      {"automatic size after a pre-scan without scanning ahead",
       With(Simplex(), [](auto& f) { f.autoSize = true, f.preScanDone = true; }), true, R::AutoSize},
      {"automatic size stays on once on",
       With(Simplex(), [](auto& f) { f.autoSize = true, f.scanAhead = true, f.alreadyOn = true; }), true,
       R::AutoSize},
      {"per-side settings that differ in YResolution",
       With(Duplex(), [](auto& f) { f.sidesDifferIn = "YResolution"; }), true, R::SidesDiffer},
  };
  // The reason is compared as well as the verdict, so a row that comes out on for the wrong cause
  // still fails.
  for (const Case& c : cases) {
    const ReSamplingVerdict v = DecideReSamplingRule(c.facts);
    EXPECT_EQ(v.on, c.on) << c.what;
    EXPECT_EQ(v.reason, c.reason) << c.what;
  }
}

// The rows fit the manual value plus three tenths of the base, capped at the base. For 200 and 128
// that is 128 + 60 = 188; for 200 and 255 the sum 315 is cut to 200; for 10 and 5 it is 5 + 3 = 8.
TEST(ReSamplingPageScan, TheHoleReScanLiftsTheBrightnessNoHigherThanTheBase) {
  struct Case {
    int32_t base, manual, expected;
  };
  for (const Case c : {Case{200, 128, 188}, Case{200, 255, 200}, Case{100, 0, 30}, Case{128, 128, 128}, Case{10, 5, 8}}) {
    EXPECT_EQ(ModeNineBrightness(c.base, c.manual), c.expected) << c.base << " " << c.manual;
  }
}

TEST(ReSamplingPageScan, TheReScanBufferIsTheSettingsMegabytesAndTheDefaultForZeroOrBelow) {
  constexpr int64_t kMb = 1024 * 1024;
  EXPECT_EQ(ReScanBufferBytes(0), 64 * kMb);
  EXPECT_EQ(ReScanBufferBytes(-1), 64 * kMb);
  EXPECT_EQ(ReScanBufferBytes(16), 16 * kMb);
}

// ---- Through the started model driver ----

class ReSampling : public ScanSpine {
 protected:
  struct Sent {
    uint8_t op;
    std::vector<uint8_t> data;
  };
  // Reads back the virtual scanner's record in the order of arrival. It covers everything since
  // the last ScriptClearReceived, so tests clear the record just before the step they examine.
  std::vector<Sent> SentCommands() {
    std::vector<Sent> sent;
    const int32_t count = Script<int32_t()>("ScriptReceivedCount")();
    for (int32_t i = 0; i < count; ++i) {
      uint8_t cdb[16] = {};
      Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedCdb")(i, cdb, sizeof cdb);
      uint8_t data[256] = {};
      const uint32_t n = Script<uint32_t(int32_t, uint8_t*, uint32_t)>("ScriptReceivedData")(i, data, sizeof data);
      // The length is clamped to the buffer, so a reported length above 256 cannot read past it;
      // such a command keeps its first 256 bytes here.
      sent.push_back({cdb[0], std::vector<uint8_t>(data, data + std::min<uint32_t>(n, sizeof data))});
    }
    return sent;
  }
};

TEST_F(ReSampling, TheReScanBufferComesFromTheSettingsFile) {
  constexpr int64_t kMb = 1024 * 1024;
  EXPECT_EQ(Driver().ReScanBufferSize(), 64 * kMb) << "unset";
  const auto file = platform::folders::WindowsDir() / "setscan.ini";
  // The same driver is asked after each write and must follow the new text, so the size may not be
  // remembered from the first call. "8" gives 8388608 bytes.
  for (const auto& [text, bytes] : {std::pair{"8", 8 * kMb}, std::pair{"0", 64 * kMb}, std::pair{"-5", 64 * kMb}}) {
    ASSERT_TRUE(platform::profile::WriteString(file, SDKGetModuleName(), "BufferSize", text));
    EXPECT_EQ(Driver().ReScanBufferSize(), bytes) << text;
  }
}

TEST_F(ReSampling, TheDecisionReadsTheSheetsTags) {
  // m_Decided is separate from the answer: it is set even when the answer is no. Clear() is needed
  // before the second decision so that it starts afresh.
  EXPECT_FALSE(Driver().DecideReSampling(nullptr));
  EXPECT_TRUE(Members().m_ReSampling.m_Decided);

  // The blank test works on the sheet read once: the rule asks for re-sampling, the sheet is not kept.
  Members().m_ReSampling.Clear();
  Set("TagReadPage", 4);  // the feeder with the blank-page skip
  EXPECT_FALSE(Driver().DecideReSampling(nullptr));
  EXPECT_TRUE(Members().m_ReSampling.m_Decided);
}

TEST_F(ReSampling, RescanAndDiscardNameTheSideInTheirOneDataByte) {
  // The flags are set by hand, in place of a decision; without them a re-scan sends nothing, as
  // the next test shows.
  Members().m_ReSampling.m_Active = Members().m_ReSampling.m_FullReread = true;
  Script<void()>("ScriptClearReceived")();
  int32_t code = 0;
  // The argument true goes with data byte 0, code 1 and counter 0; false with data byte 1, code 2
  // and counter 1. ReSamplingEnd brings the matching counter back to 0.
  ASSERT_EQ(Driver().ReScanSCSI_Scan(true, &code), 0);
  EXPECT_EQ(code, 1);
  ASSERT_EQ(Driver().ReScanSCSI_Scan(false, &code), 0);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Members().m_ReSamplingCounters[0], 1);
  EXPECT_EQ(Members().m_ReSamplingCounters[1], 1);
  Driver().ReSamplingEnd(true);
  Driver().ReSamplingEnd(false);
  const std::vector<Sent> sent = SentCommands();
  ASSERT_EQ(sent.size(), 4u);
  const Sent expected[] = {{0xC3, {0}}, {0xC3, {1}}, {0xC4, {0}}, {0xC4, {1}}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].op, expected[i].op) << i;
    EXPECT_EQ(sent[i].data, expected[i].data) << i;
  }
  EXPECT_EQ(Members().m_ReSamplingCounters[0], 0);
  EXPECT_EQ(Members().m_ReSamplingCounters[1], 0);
}

TEST_F(ReSampling, WithoutReSamplingRescanSendsNothing) {
  Script<void()>("ScriptClearReceived")();
  // The 7 is a marker: finding it unchanged proves that the code is left alone, although the call
  // still returns 0.
  int32_t code = 7;
  EXPECT_EQ(Driver().ReScanSCSI_Scan(true, &code), 0);
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(SentCommands().empty());
}

TEST_F(ReSampling, TheHoleReScansWindowCarriesTheLiftedBrightness) {
  ScriptVendorWindow();
  // With base 200 and manual 128 the lifted value is 188, the first row of the brightness table.
  Members().m_DefaultBrightness = 200;
  Set("BrightnessManual", 128);
  Members().m_ReSampling.m_Active = Members().m_ReSampling.m_FullReread = true;
  Driver().SetScanState(kScanStatePageProcessing | kScanStateConditionsSet | kScanStateModeSelected, 0);
  Script<void()>("ScriptClearReceived")();
  ScanPageRequest request;
  request.Mode1 = 1;
  request.Mode2 = 1;
  request.XResolution = request.YResolution = 200;
  ASSERT_EQ(m470test::ThrownCode([&] { Driver().ScanPageWithMode(&request, 0, 9, false); }), 0);
  // The checks in the loop run only for commands that were sent, so these flags make the test fail
  // when the window or the re-scan is absent.
  bool window = false;
  bool rescan = false;
  for (const Sent& s : SentCommands()) {
    if (s.op == 0x24) {
      // The size is asserted first because bytes 8 and 30 are read next. In SET WINDOW data an
      // 8-byte header comes before the descriptor, so they are its bytes 0, the window identifier,
      // and 22, the brightness.
      ASSERT_GT(s.data.size(), 30u);
      EXPECT_EQ(s.data[30], 188);
      EXPECT_EQ(s.data[8], 2) << "the window kept for the re-scan";
      window = true;
    }
    rescan = rescan || s.op == 0xC3;
  }
  EXPECT_TRUE(window);
  EXPECT_TRUE(rescan);
}

TEST_F(ReSampling, TheFirstScanOfAReSampledSheetAsksTheDeviceToKeepItAndTheReScanRenewsThePages) {
  ScriptVendorWindow();
  Members().m_ReSampling.m_Active = Members().m_ReSampling.m_FullReread = true;
  // Collects the 0xD6 data blocks from the current record, so it must be called before the record
  // is cleared again. The minimum of 20 bytes keeps the reads of bytes 4 and 9 in range.
  auto pages = [&] {
    std::vector<std::vector<uint8_t>> found;
    for (const Sent& s : SentCommands()) {
      if (s.op == 0xD6 && s.data.size() >= 20) found.push_back(s.data);
    }
    return found;
  };
  Script<void()>("ScriptClearReceived")();
  ASSERT_EQ(m470test::ThrownCode([&] { Driver().ScanPageWithMode(nullptr, 0, -1, true); }), 0);
  const auto first = pages();
  bool addOn = false;
  for (const auto& page : first) {
    // The mask drops the top two bits of the page code: 0xB0 and 0x30 both count as the add-on
    // page.
    if ((page[4] & 0x3F) != 0x30) continue;
    addOn = true;
    EXPECT_EQ(page[9] & 0x08, 0x08) << "ReSampling";
  }
  EXPECT_TRUE(addOn);

  // The state is set back to page processing alone, without the conditions-set and mode-selected
  // bits, before the re-scan whose pages are counted.
  Driver().SetScanState(kScanStatePageProcessing, 0);
  Script<void()>("ScriptClearReceived")();
  ASSERT_EQ(m470test::ThrownCode([&] { Driver().ReScanAtResolution(100, 0, 0); }), 0);
  const auto again = pages();
  ASSERT_EQ(again.size(), 2u) << "scan mode and drop-out, no add-on";
  EXPECT_EQ(again[0][4], 0x80 | 0x32);
  EXPECT_EQ(again[1][4], 0x80 | 0x36);
  const std::vector<Sent> sent = SentCommands();
  ASSERT_FALSE(sent.empty());
  // The re-scan command must come last, after the pages that it depends on have been sent.
  EXPECT_EQ(sent.back().op, 0xC3);
}

}  // namespace
