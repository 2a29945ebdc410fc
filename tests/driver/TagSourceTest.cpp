// The document source, side, orientation and feeding tags of a started M-470 as an ISIS host and the
// dialogs see them: every tag's value, default, choices and texts after the start and after
// SET_DEFAULT, and the views that rewrite one another (ScanType, TagReadPage, ScanSide, the TWAIN
// views) with their notices. Expected values are the M-470's, worked out from its capability 11100
// (0xDFB4) and its member block, not read from the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/TagNumbers.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "platform/ui/Backend.h"
#include "tests/driver/SourceFeedSupport.h"

namespace {

using sourcefeedtest::ModelSources;
using sourcefeedtest::SourceFeedTags;
using V = std::vector<int32_t>;
using T = std::vector<std::string>;

// Capability 11100 bits of other models of the family.
constexpr int32_t kCapsSeparationButton = 1 << 13;
// The number applications know ManualFeedEx by.
constexpr uint16_t kManualFeedEx = 0x1061;

struct TagState {
  const char* name;
  uint16_t number;  // 0: reached by name
  int32_t value;
  int32_t def;
  V choices;
  T texts = {};  // empty: not checked here
};

// The M-470 after the start: sheet-fed duplex, no flatbed, no separation button, no reverse scanning
// nor batch separation, ISIS mode.
const TagState kStarted[] = {
    {.name = "ScanType", .number = 1300, .value = 0, .def = 0, .choices = {0, 3, 4}},
    {.name = "DocumentPlace", .number = 0, .value = 0, .def = 0, .choices = {0, 2}, .texts = {"Auto", "Feeder"}},
    {.name = "TwainScanTypeAuto", .number = 2175, .value = 0, .def = 0, .choices = {0}},
    {.name = "TwainDocumentPlace", .number = 2177, .value = 2, .def = 2, .choices = {2}},
    // Duplex is offered once DocumentPlace names the feeder.
    {.name = "ScanningSide", .number = 0, .value = 0, .def = 0, .choices = {0}, .texts = {"Simplex"}},
    // No back-first reading without ReverseScanType.
    {.name = "TagReadPage", .number = 0, .value = 0, .def = 0, .choices = {0, 4, 2, 6},
     .texts = {"Front", "BlankSkip(Front Only)", "Duplex(Front-Back)", "BlankSkip(Front-Back)"}},
    {.name = "ScanOrientation", .number = 275, .value = 1, .def = 1, .choices = {1}},
    {.name = "PageOrientation", .number = 0, .value = 1, .def = 1, .choices = {}},
    {.name = "FrontBack", .number = 0, .value = 1, .def = 0, .choices = {0, 1}},
    {.name = "DuplexOrientation", .number = 1843, .value = 1, .def = 1, .choices = {1}},
    {.name = "ScanAhead", .number = 1293, .value = 0, .def = 0, .choices = {0, 1}},
    {.name = "ScanAheadEx", .number = 0, .value = 0, .def = 0, .choices = {}},
    {.name = "ManualFeedEx", .number = kManualFeedEx, .value = 0, .def = 0, .choices = {0, 2, 3},
     .texts = {"Standard Feeding", "Panel-Feeding", "Automatic Feeding"}},
    {.name = "ManualFeedDlg", .number = 0, .value = 0, .def = 0, .choices = {0, 2, 3},
     .texts = {"Standard Feeding", "Panel-Feeding", "Automatic Feeding"}},
    {.name = "FeedOption", .number = 0, .value = 0, .def = 0, .choices = {0, 2, 3},
     .texts = {"Standard Feeding", "Panel-Feeding", "Automatic Feeding"}},
    {.name = "NotSeparateButton", .number = 0, .value = 0, .def = 0, .choices = {0}},
    // m_FeatureBits of 0xDFB4: 1 (feeder), 4 (bit 12), 0x10000 (bit 5), 0x80000 (bit 4),
    // 0x8000000 (bit 10), 0x200000 (bits 10 and 11 with the feeder).
    {.name = "Feeder", .number = 1283, .value = 0x8290005, .def = 0x8290005, .choices = {0x8290005}},
    {.name = "ReverseScanType", .number = 1797, .value = 0, .def = 0, .choices = {0}},
    {.name = "DetectJobSep", .number = 1447, .value = 0, .def = 0, .choices = {0}},
    {.name = "TagScanWaitDlg", .number = 0, .value = 0, .def = 0, .choices = {0}},
    {.name = "TagBatchPartition", .number = 1803, .value = 0, .def = 0, .choices = {0}, .texts = {"None"}},
    {.name = "TagBatchPartitionEx", .number = 0, .value = 0, .def = 0, .choices = {0}, .texts = {"None"}},
    {.name = "TwainScanMode", .number = 5363, .value = 0, .def = 0, .choices = {0}},
    {.name = "TwainScanModeEx", .number = 0, .value = 0, .def = 0, .choices = {0}},
    {.name = "FeederAlignment", .number = 2143, .value = 2, .def = 2, .choices = {2}},
};

class SourceTags : public SourceFeedTags {
 protected:
  void ExpectState(const TagState& s) {
    SCOPED_TRACE(s.name);
    if (s.number != 0) {
      EXPECT_EQ(GetLong(s.number), s.value);
      EXPECT_EQ(GetDefault(s.number), s.def);
      EXPECT_EQ(Choices(s.number), s.choices);
    } else {
      EXPECT_EQ(Long(s.name), s.value);
      if (!s.choices.empty()) {
        EXPECT_EQ(ChoicesOf(s.name), s.choices);
        EXPECT_EQ(DefaultOf(s.name), s.def);
      }
    }
    if (!s.texts.empty()) {
      EXPECT_EQ(TextsOf(s.name), s.texts);
    }
  }
};

TEST_F(SourceTags, EveryTagAnswersTheM470sStateAfterTheStartAndAfterSetDefault) {
  for (const TagState& s : kStarted) ExpectState(s);

  // The application changes what it can, then asks for the defaults again.
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_AHEAD, 1), 0);
  ASSERT_GE(SetLong(kManualFeedEx, 3), 0);
  ASSERT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 4);
  ASSERT_GE(Send(ZIZ_TAG_SET_DEFAULT, 0), 0);
  for (const TagState& s : kStarted) ExpectState(s);
}

TEST_F(SourceTags, ScanSideOffersFolioOnlyWhileTagSpreadSizeCanBeOn) {
  // 0 "Simplex" (a duplex device), 4 and 6 the blank-page skip of one and of both sides (the member
  // block's blank-skip support), 2, 8 while TagSpreadSize is available.
  V choices = {0, 4, 2, 6};
  T texts = {"Simplex", "Skip blank page", "Duplex", "Skip blank page"};
  if (Tag("TagSpreadSize")->IsAvailable()) {
    choices.push_back(8);
    texts.emplace_back("Folio");
  }
  EXPECT_EQ(ChoicesOf("ScanSide"), choices);
  EXPECT_EQ(TextsOf("ScanSide"), texts);
  EXPECT_EQ(Long("ScanSide"), 0);
}

// The application is offered the four turns of the delivered page and the upright scan orientation
// alone, whose other values are refused.
TEST_F(SourceTags, DataOrientationOffersItsFourTurnsAndScanOrientationUprightAlone) {
  EXPECT_EQ(ChoicesOf("DataOrientation"), (V{1, 2, 3, 4}));
  EXPECT_EQ(DefaultOf("DataOrientation"), 1);
  EXPECT_TRUE(Tag("DataOrientation")->IsAvailable());
  EXPECT_EQ(Choices(ISIS_TAG_DATA_ORIENTATION), (V{1, 2, 3, 4}));
  for (const int32_t v : {2, 3, 4, 1}) {
    EXPECT_GE(SetLong(ISIS_TAG_DATA_ORIENTATION, v), 0) << v;
    EXPECT_EQ(GetLong(ISIS_TAG_DATA_ORIENTATION), v);
  }
  EXPECT_EQ(Choices(ISIS_TAG_SCAN_ORIENTATION), (V{1}));
  for (const int32_t v : {2, 3, 4}) EXPECT_LT(SetLong(ISIS_TAG_SCAN_ORIENTATION, v), 0) << v;
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_ORIENTATION), 1);
  EXPECT_EQ(GetLong(ISIS_TAG_DATA_ORIENTATION), 1);
}

// ---- ScanType, TagReadPage, ScanSide ----

struct ViewCase {
  const char* tag;   // set by name, or ScanType through the entry
  int32_t value;
  int32_t scanType;  // expected afterwards
  int32_t readPage;
  int32_t scanSide;
  int32_t blankSkip;
  int32_t documentPlace;
  int32_t scanningSide;
};

TEST_F(SourceTags, SettingOneViewRewritesTheOthers) {
  const ViewCase cases[] = {
      // ScanType 4 on a duplex feeder: DocumentPlace 2, ScanningSide 1.
      {.tag = "ScanType", .value = 4, .scanType = 4, .readPage = 2, .scanSide = 2, .blankSkip = 0,
       .documentPlace = 2, .scanningSide = 1},
      // 5 is not offered: refused, nothing changes.
      {.tag = "ScanType", .value = 5, .scanType = 4, .readPage = 2, .scanSide = 2, .blankSkip = 0,
       .documentPlace = 2, .scanningSide = 1},
      {.tag = "ScanType", .value = 3, .scanType = 3, .readPage = 0, .scanSide = 0, .blankSkip = 0,
       .documentPlace = 2, .scanningSide = 0},
      // TagReadPage 6: the two-sided scan with the skip; 4: the feeder with the skip of the front; 2
      // takes the skip off.
      {.tag = "TagReadPage", .value = 6, .scanType = 4, .readPage = 6, .scanSide = 6, .blankSkip = 1,
       .documentPlace = 2, .scanningSide = 1},
      {.tag = "TagReadPage", .value = 4, .scanType = 3, .readPage = 4, .scanSide = 4, .blankSkip = 1,
       .documentPlace = 2, .scanningSide = 0},
      {.tag = "TagReadPage", .value = 2, .scanType = 4, .readPage = 2, .scanSide = 2, .blankSkip = 0,
       .documentPlace = 2, .scanningSide = 1},
      // Back first needs ReverseScanType, which the M-470 lacks: 3 changes nothing.
      {.tag = "TagReadPage", .value = 3, .scanType = 4, .readPage = 2, .scanSide = 2, .blankSkip = 0,
       .documentPlace = 2, .scanningSide = 1},
      {.tag = "ScanSide", .value = 6, .scanType = 4, .readPage = 6, .scanSide = 6, .blankSkip = 1,
       .documentPlace = 2, .scanningSide = 1},
      {.tag = "ScanSide", .value = 4, .scanType = 3, .readPage = 4, .scanSide = 4, .blankSkip = 1,
       .documentPlace = 2, .scanningSide = 0},
      // From the skip to the two-sided scan: the skip goes off first.
      {.tag = "ScanSide", .value = 2, .scanType = 4, .readPage = 2, .scanSide = 2, .blankSkip = 0,
       .documentPlace = 2, .scanningSide = 1},
      {.tag = "ScanSide", .value = 0, .scanType = 3, .readPage = 0, .scanSide = 0, .blankSkip = 0,
       .documentPlace = 2, .scanningSide = 0},
      {.tag = "ScanType", .value = 0, .scanType = 0, .readPage = 0, .scanSide = 0, .blankSkip = 0,
       .documentPlace = 0, .scanningSide = 0},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.value));
    if (std::string(c.tag) == "ScanType") {
      const int32_t answer = SetLong(ISIS_TAG_SCAN_TYPE, c.value);
      if (c.value == 5) {
        EXPECT_EQ(IsisErrorCode(answer), ERR_BAD_ARGUMENT);
      } else {
        EXPECT_GE(answer, 0);
      }
    } else {
      Set(c.tag, c.value);
    }
    EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), c.scanType);
    EXPECT_EQ(Long("TagReadPage"), c.readPage);
    EXPECT_EQ(Long("ScanSide"), c.scanSide);
    EXPECT_EQ(Long("TagBlankSkip"), c.blankSkip);
    EXPECT_EQ(Long("DocumentPlace"), c.documentPlace);
    EXPECT_EQ(Long("ScanningSide"), c.scanningSide);
    EXPECT_EQ(Long("ReverseScanType"), 0);
    EXPECT_EQ(Members().m_DocumentSourceCode, c.scanType == 0 ? 0 : 2);
  }
}

// The skip on the two-sided scan: set in either order, both stay, and the views read it.
TEST_F(SourceTags, TheBlankPageSkipIsTakenOnTheTwoSidedScan) {
  Set("TagReadPage", 4);
  ASSERT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 3);
  EXPECT_EQ(Choices(ISIS_TAG_SCAN_TYPE), (V{0, 3, 4}));
  EXPECT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  EXPECT_EQ(GetLong(TAG_BLANK_SKIP), 1);
  EXPECT_EQ(Long("TagReadPage"), 6);
  EXPECT_EQ(Long("ScanSide"), 6);

  ASSERT_GE(SetLong(TAG_BLANK_SKIP, 0), 0);
  EXPECT_EQ(Long("TagReadPage"), 2);
  EXPECT_EQ(Choices(TAG_BLANK_SKIP), (V{0, 1}));
  EXPECT_GE(SetLong(TAG_BLANK_SKIP_COMPATIBLE, 1), 0);
  EXPECT_EQ(GetLong(TAG_BLANK_SKIP), 1);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 4);
  EXPECT_EQ(Long("TagReadPage"), 6);

  // Back to one side, the skip stays.
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 3), 0);
  EXPECT_EQ(Long("TagReadPage"), 4);
  EXPECT_EQ(Long("ScanSide"), 4);
}

TEST_F(SourceTags, AChangeOfTheSourceTellsThePanelAndASetThatKeepsTheValueTellsNothing) {
  Set("TagReadPage", 0);
  EXPECT_EQ(m_Record.notices, 0);
  EXPECT_TRUE(m_Record.pushes.empty());
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 0), 0);
  EXPECT_EQ(m_Record.notices, 0);
  EXPECT_TRUE(m_Record.pushes.empty());

  // ScanType 3: DocumentPlace changes (notice C), then ScanType itself (notice C).
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 3), 0);
  EXPECT_EQ(ReadPagePushes(), 2);
  EXPECT_EQ(m_Record.notices, 2);

  // TagReadPage 2: ScanType 4 (ScanningSide and ScanType change), then TagReadPage's own push.
  m_Record = {};
  Set("TagReadPage", 2);
  EXPECT_EQ(ReadPagePushes(), 3);
  for (uint16_t push : m_Record.pushes) EXPECT_EQ(push, 2122);
}

TEST_F(SourceTags, DuplexSurvivesASettingsFile) {
  const std::string file = (m_Root.Root() / "sides.ini").string();
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  ASSERT_EQ(Send(ZIZ_TAG_SAVE_FILE, sourcefeedtest::Ptr("Sides"), sourcefeedtest::Ptr(file.c_str())), 0);
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 0), 0);
  ASSERT_EQ(Send(ZIZ_TAG_RESTORE_FILE, sourcefeedtest::Ptr("Sides"), sourcefeedtest::Ptr(file.c_str())), 0);
  // The file holds ScanType and DocumentPlace, not ScanningSide.
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 4);
  EXPECT_EQ(Long("ScanningSide"), 1);
  EXPECT_EQ(Long("DocumentPlace"), 2);
  EXPECT_EQ(Long("TagReadPage"), 2);
}

TEST_F(SourceTags, DuplexSurvivesARestoreOfTheSavedSettings) {
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  ASSERT_GE(Send(ZIZ_TAG_SAVE_VALUE, 0), 0);
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 0), 0);
  ASSERT_EQ(Long("ScanningSide"), 0);
  ASSERT_GE(Send(ZIZ_TAG_RESTORE_VALUE, 0), 0);
  // ScanningSide is not saved: ScanType's restore writes it again.
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 4);
  EXPECT_EQ(Long("ScanningSide"), 1);
  EXPECT_EQ(Long("DocumentPlace"), 2);
  EXPECT_EQ(Long("TagReadPage"), 2);
}

TEST_F(SourceTags, ChoiceThirtyThreeOfADeviceWithBothSourcesReadsUnknown) {
  Reopen(ModelSources{.flatbed = true});
  // Flatbed and feeder: 32, 33 (duplex and back-only), 16, then the feeder's values.
  const V choices = ChoicesOf("TagReadPage");
  ASSERT_GE(choices.size(), 3u);
  EXPECT_EQ((V{choices[0], choices[1], choices[2]}), (V{32, 33, 16}));
  const T texts = TextsOf("TagReadPage");
  EXPECT_EQ(texts[0], "Auto");
  EXPECT_EQ(texts[1], "unknown");
  EXPECT_EQ(texts[2], "Flatbed");
  // Both sources: DocumentPlace 0 is automatic, and the TWAIN views say so.
  EXPECT_EQ(ChoicesOf("DocumentPlace"), (V{0, 1, 2}));
  EXPECT_EQ(Long("TagReadPage"), 32);
  EXPECT_EQ(Long("ScanSide"), 32);
  EXPECT_EQ(GetLong(TAG_TWAIN_SCAN_TYPE_AUTO), 1);
  EXPECT_EQ(GetLong(TAG_TWAIN_DOCUMENT_PLACE), 0);
  Set("ScanSide", 16);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 2);
  EXPECT_EQ(Long("DocumentPlace"), 1);
  EXPECT_EQ(Members().m_DocumentSourceCode, 1);
  EXPECT_EQ(GetLong(TAG_TWAIN_SCAN_TYPE_AUTO), 0);
}

TEST_F(SourceTags, BackFirstReadingOnAModelWithReverseScanning) {
  Members().m_ReverseScanSupported = 1;
  // The skip on both sides delivers the front first: 7 is not offered.
  EXPECT_EQ(ChoicesOf("TagReadPage"), (V{0, 4, 2, 6, 3, 1}));
  Set("TagReadPage", 3);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 4);
  EXPECT_EQ(Long("ReverseScanType"), 1);
  EXPECT_EQ(Long("TagBlankSkip"), 0);
  EXPECT_EQ(Long("TagReadPage"), 3);
  EXPECT_EQ(TextsOf("TagReadPage")[4], "Duplex(Back-Front)");
  // The page flow's flags: duplex, the back side first.
  EXPECT_EQ(Long("FrontBack"), 0);
  EXPECT_EQ(Members().m_BackSideFlag, 1);
}

// On a model with folded-sheet scanning (the M-470 has none).
TEST_F(SourceTags, ScanSideFolioTurnsSpreadSizeOn) {
  Members().m_SpreadSizeFeature = 1;
  Members().m_SpreadSizeSupported = 1;
  ASSERT_TRUE(Tag("TagSpreadSize")->IsAvailable());
  Set("ScanSide", 8);
  EXPECT_EQ(Long("TagSpreadSize"), 1);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 3);
  EXPECT_EQ(Long("ScanSide"), 8);
  EXPECT_EQ(Long("TagBlankSkip"), 0);
  // While it stays on, ScanSide reads 8 but for flatbed and duplex.
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 0), 0);
  EXPECT_EQ(Long("ScanSide"), 8);
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  EXPECT_EQ(Long("ScanSide"), 2);
  Set("ScanSide", 0);
  EXPECT_EQ(Long("TagSpreadSize"), 0);
}

TEST_F(SourceTags, TheTwainViewsWriteDocumentPlace) {
  // On a sheet-fed device TwainDocumentPlace names the feeder while DocumentPlace is automatic.
  EXPECT_EQ(Long("DocumentPlace"), 0);
  EXPECT_EQ(GetLong(TAG_TWAIN_DOCUMENT_PLACE), 2);
  ASSERT_GE(SetLong(TAG_TWAIN_DOCUMENT_PLACE, 2), 0);
  EXPECT_EQ(Long("DocumentPlace"), 2);
  // The automatic choice needs both sources: refused, the feeder stays.
  EXPECT_EQ(IsisErrorCode(SetLong(TAG_TWAIN_SCAN_TYPE_AUTO, 1)), ERR_BAD_ARGUMENT);
  EXPECT_EQ(Long("DocumentPlace"), 2);
  ASSERT_GE(SetLong(TAG_TWAIN_SCAN_TYPE_AUTO, 0), 0);
  EXPECT_EQ(Long("DocumentPlace"), 2);
}

// ---- Orientation and the page flow's side flags ----

TEST_F(SourceTags, TheBackSideTurnsTheOtherWayWithDuplexOrientationOne) {
  Members().m_DuplexOrientationSupported = 1;
  Set("DuplexOrientation", 1);
  ASSERT_EQ(Long("DuplexOrientation"), 1);
  Members().m_FrontSideFlag = 0;
  EXPECT_EQ(Driver().ApplyBackSideOrientation(2), 4);
  EXPECT_EQ(Driver().ApplyBackSideOrientation(4), 2);
  EXPECT_EQ(Driver().ApplyBackSideOrientation(3), 3);
  Members().m_FrontSideFlag = 1;
  EXPECT_EQ(Driver().ApplyBackSideOrientation(2), 2);

  struct CodeCase {
    int32_t code;
    int32_t dataOrientation;
  };
  for (const CodeCase c : {CodeCase{2, 4}, CodeCase{3, 3}, CodeCase{4, 2}, CodeCase{1, 1}, CodeCase{9, 1}}) {
    SCOPED_TRACE(c.code);
    Driver().SetDataOrientationCode(c.code);
    EXPECT_EQ(Long("DataOrientation"), c.dataOrientation);
    EXPECT_EQ(Driver().GetDataOrientationCode(), c.code == 9 ? 1 : c.code);
    if (c.dataOrientation == 4) {
      EXPECT_EQ(Long("PageOrientation"), 2);
    }
  }
}

TEST_F(SourceTags, WhileAPageIsLoadedTheBackSideReadsItsOwnTurn) {
  Members().m_DuplexOrientationSupported = 1;
  Set("DuplexOrientation", 1);
  Set("DataOrientation", 2);
  Members().m_FrontSideFlag = 0;
  EXPECT_EQ(Long("DataOrientation"), 2) << "outside the page flow the stored turn";
  Members().m_Spine.m_PageLoadedRunning.store(true);
  EXPECT_EQ(Long("DataOrientation"), 4);
  Members().m_FrontSideFlag = 1;
  EXPECT_EQ(Long("DataOrientation"), 2);
  Members().m_Spine.m_PageLoadedRunning.store(false);
}

TEST_F(SourceTags, TheScanPanelShowsTheSourceViewsAsItsKindAllows) {
  struct PanelCase {
    int panelState;
    bool readPage;  // TagReadPage, ScanSide and ScanType alike
    bool manualFeed;
  };
  const PanelCase cases[] = {
      {.panelState = -1, .readPage = true, .manualFeed = true}, {.panelState = 1, .readPage = true, .manualFeed = true},
      {.panelState = 2, .readPage = false, .manualFeed = false}, {.panelState = 4, .readPage = true, .manualFeed = false},
      {.panelState = 0x18, .readPage = false, .manualFeed = false}, {.panelState = 3, .readPage = true, .manualFeed = true},
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(c.panelState);
    m_Record.panelState = c.panelState;
    for (const char* name : {"TagReadPage", "ScanSide", "ScanType"}) {
      EXPECT_EQ(dynamic_cast<CatalogueTagI*>(Tag(name))->IsPanelAvailable(), c.readPage) << name;
    }
    EXPECT_EQ(dynamic_cast<CatalogueTagI*>(Tag("ManualFeedEx"))->IsPanelAvailable(), c.manualFeed);
  }
}

TEST_F(SourceTags, FrontBackDerivesThePageFlowsSides) {
  struct SideCase {
    int32_t scanType;
    int32_t front;
    int32_t back;
  };
  for (const SideCase c : {SideCase{3, 1, 0}, SideCase{4, 1, 1}, SideCase{0, 1, 0}}) {
    SCOPED_TRACE(c.scanType);
    ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, c.scanType), 0);
    EXPECT_EQ(Long("FrontBack"), c.front);
    EXPECT_EQ(Members().m_FrontSideFlag, c.front);
    EXPECT_EQ(Members().m_BackSideFlag, c.back);
    EXPECT_EQ(Members().m_NotReversedFlag, 1);
  }
}

TEST_F(SourceTags, TheSetResultIsPartialWhileThePartialFlagIsSet) {
  EXPECT_EQ(Driver().GetTagSetResult(true), 3);
  Members().m_PartialTagResult = 1;
  EXPECT_EQ(Driver().GetTagSetResult(false), 3);
  EXPECT_EQ(Driver().GetTagSetResult(true), 2);
  Members().m_PartialTagResult = 0;
  EXPECT_EQ(Driver().GetTagSetResult(false), 2);
}

TEST_F(SourceTags, TheMoreSettingsDialogIsOpenByModeOrByKind) {
  EXPECT_FALSE(Driver().IsMoreDialogOpen());
  Members().m_DialogMode = 2;
  EXPECT_TRUE(Driver().IsMoreDialogOpen());
  Members().m_DialogMode = 1;
  EXPECT_FALSE(Driver().IsMoreDialogOpen());
  platform::ui::SetHeadless();
  drivertest::LiveWindow more, extended;
  ASSERT_TRUE(Driver().OpenDialogs().Register(more.Handle(), 34));
  EXPECT_TRUE(Driver().IsMoreDialogOpen());
  Driver().OpenDialogs().Unregister(more.Handle(), 34);
  ASSERT_TRUE(Driver().OpenDialogs().Register(extended.Handle(), 4));
  EXPECT_FALSE(Driver().IsMoreDialogOpen());
  Driver().OpenDialogs().Unregister(extended.Handle(), 4);
}

TEST_F(SourceTags, TheM470HasNoOptionUnitsNorFlatbedUnitNorHoleRemoval) {
  const DeviceInfoRecord info = Driver().GetDeviceInfo();
  for (int32_t unit : info.OptionUnit) EXPECT_EQ(unit, 0);
  EXPECT_EQ(info.FlatbedUnit, 0);
  EXPECT_FALSE(Driver().IsDeviceHoleRemoval());
  bool feeder = false, flatbed = true;
  EXPECT_EQ(Driver().BrskDriverC::GetDocumentSources(&feeder, &flatbed, true), 0xDFB4);
  EXPECT_TRUE(feeder);
  EXPECT_FALSE(flatbed);
}

TEST_F(SourceTags, ManualFeedingOnAModelWithTheSeparationButton) {
  Reopen(ModelSources{.extraCaps = kCapsSeparationButton});
  EXPECT_EQ(ChoicesOf("ManualFeedEx"), (V{0, 1, 2, 3}));
  EXPECT_EQ(TextsOf("ManualFeedEx"),
            (T{"Standard Feeding", "Manual Feeding", "Panel-Feeding", "Automatic Feeding"}));
  ASSERT_GE(SetLong(kManualFeedEx, 1), 0);
  EXPECT_EQ(Long("NotSeparateButton"), 1);
  EXPECT_EQ(GetLong(kManualFeedEx), 1);
  ASSERT_GE(SetLong(kManualFeedEx, 3), 0);
  EXPECT_EQ(Long("NotSeparateButton"), 0);
  EXPECT_EQ(Long("FeedOption"), 3);
  EXPECT_EQ(GetLong(kManualFeedEx), 3);
  EXPECT_TRUE(Driver().IsAutomaticFeeding());
}

}  // namespace
