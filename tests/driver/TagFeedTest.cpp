// The feeding, scan-ahead and batch-separation tags of a started driver as an ISIS host, the TWAIN
// bridge and the dialogs reach them: manual feeding kept across ScanType, batch partition and job
// separation, the TWAIN scan mode, scan-ahead and the stop request, and the application's
// batch-separation request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/tags/TagNumbers.h"
#include "driver/tags/behaviours/BatchSepBehaviours.h"
#include "driver/tags/behaviours/SourceBehaviours.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "platform/time/Clock.h"
#include "tests/driver/SourceFeedSupport.h"

namespace {

using sourcefeedtest::ModelSources;
using sourcefeedtest::Ptr;
using sourcefeedtest::SourceFeedTags;
using V = std::vector<int32_t>;

constexpr uint16_t kManualFeedEx = 0x1061;

class FeedTags : public SourceFeedTags {
 protected:
  // A model whose batch separation is offered: by the panel and by patch code.
  void WithBatchSeparation() {
    Members().m_PanelSeparationSupported = 1;
    Members().m_PatchSeparationSupported = 1;
    Members().m_ScanPanelFlags |= 4;
  }
  TwainBatchsepDlgBehaviourC& BatchSepDialog() {
    TwainBatchsepDlgBehaviourC* const behaviour = TwainBatchsepDlgBehaviourC::Of(Driver());
    EXPECT_NE(behaviour, nullptr);
    return *behaviour;
  }
};

TEST_F(FeedTags, BatchPartitionSwitchesJobSeparation) {
  WithBatchSeparation();
  // Offered only with a feeding other than standard.
  EXPECT_EQ(Choices(TAG_BATCH_PARTITION), (V{0}));
  ASSERT_GE(SetLong(kManualFeedEx, 3), 0);
  EXPECT_EQ(Choices(TAG_BATCH_PARTITION), (V{0, 1, 2}));
  EXPECT_EQ(Tag("TagBatchPartitionEx")->GetChoiceText(2, 0), std::string("Panel"));

  struct Case {
    int32_t partition;
    int32_t jobSep;  // DetectJobSep's own value afterwards
    int32_t notices;  // the partition's, and DetectJobSep's when it changed
  };
  const Case cases[] = {{.partition = 1, .jobSep = 2, .notices = 2}, {.partition = 2, .jobSep = 2, .notices = 1},
                        {.partition = 0, .jobSep = 0, .notices = 2}, {.partition = 2, .jobSep = 2, .notices = 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partition);
    m_Record = {};
    ASSERT_GE(SetLong(TAG_BATCH_PARTITION, c.partition), 0);
    EXPECT_EQ(GetLong(TAG_BATCH_PARTITION), c.partition);
    EXPECT_EQ(Long("TagBatchPartitionEx"), c.partition);
    EXPECT_EQ(Tag("DetectJobSep")->GetLongRaw(0), c.jobSep);
    EXPECT_EQ(m_Record.notices, c.notices);
  }
  // The extended view keeps the low 16 bits.
  Set("TagBatchPartitionEx", 0x10001);
  EXPECT_EQ(GetLong(TAG_BATCH_PARTITION), 1);
  // DetectJobSep is not offered to the application.
  EXPECT_EQ(Choices(ISIS_TAG_DETECT_JOB_SEP), (V{0}));
  EXPECT_EQ(GetLong(ISIS_TAG_DETECT_JOB_SEP), 0);
}

TEST_F(FeedTags, JobSeparationWithoutBatchPartitionEndsAtZero) {
  // A set that ignores availability, as the framework's defaults and restores make it.
  ASSERT_EQ(Long("TagBatchPartitionEx"), 0);
  {
    SDKTagBusyScopeC busy(&Driver());
    Set("DetectJobSep", 2);
    EXPECT_EQ(Tag("DetectJobSep")->GetLongRaw(0), 0);
  }
  EXPECT_EQ(m_Record.notices, 0);

  // With a partition it stays.
  WithBatchSeparation();
  ASSERT_GE(SetLong(kManualFeedEx, 3), 0);
  ASSERT_GE(SetLong(TAG_BATCH_PARTITION, 1), 0);
  {
    SDKTagBusyScopeC busy(&Driver());
    Set("DetectJobSep", 0);
    Set("DetectJobSep", 2);
  }
  EXPECT_EQ(Tag("DetectJobSep")->GetLongRaw(0), 2);
}

TEST_F(FeedTags, AnApplicationsScanTypeKeepsManualFeeding) {
  ASSERT_GE(SetLong(kManualFeedEx, 2), 0);
  // Automatic scanning with panel feeding reads as the feeder it is.
  ASSERT_EQ(Long("ScanType"), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 3);
  // So an application's 3 changes nothing: DocumentPlace stays automatic.
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 3), 0);
  EXPECT_EQ(Long("ScanType"), 0);
  EXPECT_EQ(Long("DocumentPlace"), 0);
  EXPECT_EQ(GetLong(kManualFeedEx), 2);
  EXPECT_EQ(ScanTypeBehaviourC::GetEffectiveScanType(Driver()), 3);
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_TYPE, 4), 0);
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_TYPE), 4);
  EXPECT_EQ(GetLong(kManualFeedEx), 2);
  EXPECT_EQ(ScanTypeBehaviourC::GetEffectiveScanType(Driver()), 4);
}

TEST_F(FeedTags, FeedOptionReadsPanelFeedingWhileThePanelWaitRuns) {
  Reopen(ModelSources{.flatbed = true});
  Set("FeedOption", 3);
  ASSERT_EQ(Long("FeedOption"), 3);
  Members().m_ManualFeedPanelWait.Start(1, 0);
  EXPECT_EQ(Long("FeedOption"), 2);
  platform::VirtualClock clock;
  {
    platform::ScopedClock scoped(clock);
    Members().m_ManualFeedPanelWait.Start(1, 0);
    clock.Advance(Members().m_ManualFeedPanelWait.m_TimeoutMs);
    EXPECT_EQ(Long("FeedOption"), 3);
    EXPECT_FALSE(Members().m_ManualFeedPanelWait.IsActive());
  }
  // With the flatbed chosen automatic feeding is not offered.
  Set("DocumentPlace", 1);
  EXPECT_EQ(ChoicesOf("FeedOption"), (V{0, 2}));
}

TEST_F(FeedTags, TwainScanModeExChoosesScanAheadOrTheTwainScanMode) {
  // Not offered to ISIS applications.
  EXPECT_FALSE(Tag("TwainScanModeEx")->IsAvailable());
  // The TWAIN bridge asks a capability number first.
  int32_t cap = 0;
  ASSERT_GE(Send(ZIZ_TAG_GET_TWAIN_CAP, IsisTagArgument(ISIS_TAG_SCAN_TYPE), Ptr(&cap)), 0);
  ASSERT_TRUE(Driver().IsTwainMode());
  EXPECT_EQ(ChoicesOf("TwainScanModeEx"), (V{0, 1, 2}));
  EXPECT_EQ(Choices(ISIS_TAG_TWAIN_SCAN_MODE), (V{0, 1}));

  struct Case {
    int32_t value;
    int32_t scanAhead;
    int32_t twainScanMode;
  };
  for (const Case c : {Case{2, 0, 1}, Case{1, 1, 0}, Case{0, 0, 0}, Case{2, 0, 1}}) {
    SCOPED_TRACE(c.value);
    m_Record = {};
    Set("TwainScanModeEx", c.value);
    EXPECT_EQ(GetLong(ISIS_TAG_SCAN_AHEAD), c.scanAhead);
    EXPECT_EQ(GetLong(ISIS_TAG_TWAIN_SCAN_MODE), c.twainScanMode);
    EXPECT_EQ(Long("TwainScanModeEx"), c.value);
    EXPECT_EQ(ReadPagePushes(), 1) << "the read-page setting goes to the panel on every set";
  }
  // In the TWAIN scan mode a sheet-fed device scans from the feeder alone.
  EXPECT_FALSE(Tag("ScanType")->IsAvailable());
  EXPECT_EQ(Choices(ISIS_TAG_SCAN_TYPE), (V{3}));
  // The TWAIN scan mode takes the blank-page skip off.
  Set("TwainScanModeEx", 0);
  Set("TagBlankSkip", 1);
  ASSERT_EQ(Long("TagBlankSkip"), 1);
  Set("TwainScanModeEx", 2);
  EXPECT_EQ(Long("TagBlankSkip"), 0);
}

TEST_F(FeedTags, ScanAheadOffLeavesAStopRequestAsItWas) {
  ASSERT_FALSE(Driver().IsScanStopRequested());
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_AHEAD, 1), 0);
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_AHEAD, 0), 0);
  EXPECT_FALSE(Driver().IsScanStopRequested());
  EXPECT_EQ(GetLong(ISIS_TAG_SCAN_AHEAD), 0);
  EXPECT_EQ(Long("ScanAheadEx"), 0);
  ASSERT_GE(SetLong(ISIS_TAG_SCAN_AHEAD, 1), 0);
  EXPECT_EQ(Long("ScanAheadEx"), 1);
}

TEST_F(FeedTags, ABatchSeparationRequestIsCheckedBeforeItIsTaken) {
  // Not the size the application's record has: nothing is taken.
  ExtendedBatchSepRequest wrongSize{.size = 12, .owner = nullptr, .title = "Separation", .unused = 0};
  EXPECT_GE(SetLong(TAG_TWAIN_BATCHSEP_DLG, Ptr(&wrongSize)), 0);
  EXPECT_FALSE(BatchSepDialog().LastRequest(nullptr, nullptr));
  // No record at all.
  EXPECT_GE(SetLong(TAG_TWAIN_BATCHSEP_DLG, 0), 0);
  EXPECT_FALSE(BatchSepDialog().LastRequest(nullptr, nullptr));

  ExtendedBatchSepRequest request{.size = 16, .owner = nullptr, .title = "Job separation", .unused = 0};
  EXPECT_GE(SetLong(TAG_TWAIN_BATCHSEP_DLG, Ptr(&request)), 0);
  std::string title;
  ASSERT_TRUE(BatchSepDialog().LastRequest(nullptr, &title));
  EXPECT_EQ(title, "Job separation");

  // A title that does not end within 1024 characters is not taken; one of 1024 is.
  std::vector<char> longTitle(2048, 'x');
  longTitle.back() = '\0';
  request.title = longTitle.data();
  EXPECT_GE(SetLong(TAG_TWAIN_BATCHSEP_DLG, Ptr(&request)), 0);
  ASSERT_TRUE(BatchSepDialog().LastRequest(nullptr, &title));
  EXPECT_EQ(title, "");
  longTitle[1024] = '\0';
  EXPECT_GE(SetLong(TAG_TWAIN_BATCHSEP_DLG, Ptr(&request)), 0);
  ASSERT_TRUE(BatchSepDialog().LastRequest(nullptr, &title));
  EXPECT_EQ(title.size(), 1024u);
}

}  // namespace
