// Sense data to error codes: every row of the sense table injected at the device, short reads,
// the hardware diagnostic and the page data an error spoils.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/commands/ReadSend.h"
#include "driver/commands/SenseTable.h"
#include "framework/device/SDKDevErrors.h"
#include "framework/dialogs/SDKModuleName.h"
#include "host/isis/runtime/Dv1.h"
#include "tests/driver/CommandTestSupport.h"

namespace {

using namespace cmdtest;
using ::testing::ElementsAre;

// The shared texts are compared character by character with what GetErrorText writes, so
// punctuation and spacing are part of the expectation.
constexpr const char kUnknown[] = "Unknown error.";
constexpr const char kNotReady[] = "Scanner is not ready. (Power may have been cycled.) Try operation again.";
constexpr const char kNoPage[] = "No page was found in the feeder.";
constexpr const char kJam[] = "Paper jammed in scanner; clear paper and continue.";
constexpr const char kHardware[] = "Scanner hardware problem.";
constexpr const char kParameters[] = "Scanner parameters are incorrect.";
constexpr const char kStaple[] = "Staple detected.";

// What the user sees for each condition the device reports (0: the key's default row).
struct SenseCase {
  uint8_t key;
  // The high byte is the SCSI additional sense code, the low byte its qualifier: 0x3B0D is code
  // 0x3B, qualifier 0x0D.
  uint16_t code;
  int32_t error;
  const char* text;  // null: the runtime's text of the code
};
// The first 40 rows mirror the sense table. The last three probe the fallback: key 2 has a row
// with code 0, so the unlisted 0x0500 gets that row's -4400, while key 3 has none and 0x1234 ends
// at -4523. Key 9 is not in the table at all and ends at -4523 too.
constexpr SenseCase kSenseCases[] = {
    {0x0, 0x0000, -4523, kUnknown},
    {0x1, 0x3700, -4523, kUnknown},
    {0x2, 0x0401, -4400, kNotReady},
    {0x2, 0x0000, -4400, kNotReady},
    {0x3, 0x3600, -4791, "Imprinter Error"},
    {0x3, 0x3A00, -4401, kNoPage},
    {0x3, 0x6000, -4430, "Lamp was over."},
    {0x3, 0x8000, -4426, kJam},
    {0x3, 0x8001, -4429, "Scanner cover is open."},
    {0x3, 0x8002, -4426, kJam},
    {0x3, 0x8101, -4619,
     "A double paper-feed has occured. Please check the document and the scanned image on the display and scan "
     "the document again."},
    {0x3, 0x8102, -4710, "A document was skewed. Please remove the document and scan it again."},
    {0x3, 0x8104, -4707, kStaple},
    {0x3, 0x8105, -4707, kStaple},
    {0x4, 0x8001, -4431, kHardware},
    {0x4, 0x8002, -4431, kHardware},
    {0x4, 0x8003, -4431, kHardware},
    {0x4, 0x8004, -4431, kHardware},
    {0x5, 0x1A00, -4408, kParameters},
    {0x5, 0x2000, -4408, kParameters},
    {0x5, 0x2400, -4408, kParameters},
    {0x5, 0x2500, -4408, kParameters},
    {0x5, 0x2600, -4408, kParameters},
    {0x5, 0x2C00, -4438, "Scanner command invalid in current state."},
    {0x5, 0x2C01, -4408, kParameters},
    {0x5, 0x3D00, -4408, kParameters},
    {0x5, 0x3A00, -4401, kNoPage},
    {0x5, 0x5500, -4708, "Scanner out of memory."},
    {0x6, 0x2900, -4400, kNotReady},
    {0x6, 0x2A00, -4523, kUnknown},
    {0xB, 0x0000, -4523, kUnknown},
    {0xB, 0x4500, -4523, kUnknown},
    {0xB, 0x4700, -4523, kUnknown},
    {0xB, 0x4800, -4523, kUnknown},
    {0xB, 0x4900, -4523, kUnknown},
    {0xB, 0x8000, -4410, "Scanner timed out, check paper feeder."},
    {0xE, 0x3B0D, -4761, "Verify count mismatch.  Too many pages found in the feeder."},
    {0xE, 0x3B0E, -4762, "Verify count mismatch.  Too few pages found in the feeder."},
    {0x7, 0x0100, -4433, "Scanner control software detected error."},
    {0x7, 0x0101, -4763, nullptr},
    // Conditions the table does not list.
    {0x2, 0x0500, -4400, kNotReady},
    {0x3, 0x1234, -4523, kUnknown},
    {0x9, 0x0000, -4523, kUnknown},
};

TEST_F(CommandTest, EachConditionOfTheDeviceBecomesItsErrorAndText) {
  // 43 is the 40 table rows plus the three unlisted conditions. Together with the size check on
  // the next line it makes a new table row fail here until a case is added for it.
  static_assert(std::size(kSenseCases) == 43);
  EXPECT_EQ(SenseTable().size(), 40u);
  for (const SenseCase& c : kSenseCases) {
    // The key is cast to int because a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << std::hex << int(c.key) << "/" << c.code);
    ASSERT_TRUE(Sim().InjectSense(c.key, c.code));
    // TestUnitReady returns the mapped code, whereas ExecRead and CheckError below throw theirs.
    EXPECT_EQ(Driver().TestUnitReady(), c.error);
    char text[512];
    Driver().GetErrorText(c.error, text, sizeof text);
    if (c.text) {
      EXPECT_STREQ(text, c.text);
    } else {
      // Starts as an empty string, so the comparison below has a terminated text even if the call
      // writes nothing.
      char runtime[512] = "";
      Dv1GetErrorText(0, nullptr, c.error, runtime, sizeof runtime);
      EXPECT_STREQ(text, runtime);
    }
  }
}

TEST_F(CommandTest, AShortReadEndsThePageWithItsResidueWhateverTheKey) {
  // The residue is the part of a request that was not delivered: of the 228 bytes asked for below,
  // 100 stay out.
  ASSERT_TRUE(Sim().InjectShortRead(100));
  uint8_t buffer[256];
  ReadServiceCDB cdb;
  // ExecRead reports the end of the page by throwing, so the code is taken from the exception.
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().ExecRead(&cdb, buffer, 228); }), kErrEndOfPage);
  EXPECT_EQ(Members().m_ShortReadResidue, 100u);
  // The next command's judgement starts from nothing.
  EXPECT_EQ(Driver().TestUnitReady(), 0);
  EXPECT_EQ(Members().m_ShortReadResidue, 0u);
}

TEST_F(CommandTest, AHardwareErrorIsDiagnosedOnceAndLogged) {
  // 0x8003 is the condition the sense data reports; 0x2A is the value the diagnostic command then
  // delivers.
  ASSERT_TRUE(Sim().InjectHardwareError(0x8003, 0x2A));
  EXPECT_EQ(Driver().TestUnitReady(), kErrHardware);
  EXPECT_THAT(Opcodes(), ElementsAre(0x00, 0x03, 0x1C)) << "TEST UNIT READY, REQUEST SENSE, the diagnostic";
  // Byte 4 is the allocation length: eight bytes of diagnostic data are asked for.
  EXPECT_THAT(Cdbs().at(2), ElementsAre(0x1C, 0, 0, 0, 8, 0));
  EXPECT_EQ(Members().m_HardwareDiagnostic, 0x2A);
  const std::string log = ReadText(platform::folders::LocalAppData() / "Tarvo Electronics" / "Driver" /
                                   (SDKGetModuleName() + ".LOG"));
  // The value is written as three hexadecimal digits, so 0x2A appears as 02A.
  EXPECT_NE(log.find("Scanner hardware problem: 02A"), std::string::npos) << log;

  char text[300];
  // With a buffer the result is the length of the text without its terminator, 29 characters. With
  // a null buffer it is the size to allocate, 29 + 1 = 30.
  EXPECT_EQ(Driver().GetHardwareErrorText(0x2A, text), 29);
  EXPECT_STREQ(text, "Scanner hardware problem: 02A");
  EXPECT_EQ(Driver().GetHardwareErrorText(0x2A, nullptr), 30);
}

// A hardware error of the diagnostic itself is mapped but not diagnosed again.
TEST_F(CommandTest, TheDiagnosticsOwnHardwareErrorIsNotDiagnosedAgain) {
  // The injected condition hits the diagnostic command itself. One more 0x1C follows its REQUEST
  // SENSE and the list ends there; if that path started itself again, further pairs of commands
  // would appear.
  ASSERT_TRUE(Sim().InjectSense(0x4, 0x8001));
  EXPECT_EQ(Driver().ReceiveDiagnosticResults(), kErrHardware);
  EXPECT_THAT(Opcodes(), ElementsAre(0x1C, 0x03, 0x1C)) << "the error path's one diagnostic";
}

TEST_F(CommandTest, AJamErasesTheKeptPageDataOfBothSides) {
  // The test builds the state of a half-delivered page by hand: both buffers hold data, both sides
  // are pending, a re-sampling pass is active and a replay waits for each side.
  Members().m_pPageFrontImageBuffer = std::make_unique<PageImageBufferC>();
  Members().m_pPageBackImageBuffer = std::make_unique<PageImageBufferC>();
  Members().m_pPageFrontImageBuffer->SetHoldsData(true);
  Members().m_pPageBackImageBuffer->SetHoldsData(true);
  Members().m_PendingSides.SetBoth();
  Members().m_ReSampling.m_Active = true;
  Members().m_Spine.m_Replay[0].Pending = true;
  Members().m_Spine.m_Replay[1].Pending = true;

  // The skew has to come before the jam, because the jam wipes what the skew is shown to keep.
  // Even the skew clears the pending sides and the re-sampling pass; the buffers and the replays
  // survive it.
  ASSERT_TRUE(Sim().InjectSense(0x3, 0x8102));  // a skew spoils nothing
  EXPECT_EQ(Driver().TestUnitReady(), -4710);
  EXPECT_TRUE(Members().m_pPageFrontImageBuffer->HoldsData());
  EXPECT_TRUE(Driver().IsPageImagePending());
  EXPECT_TRUE(Members().m_PendingSides.None());
  EXPECT_FALSE(Members().m_ReSampling.m_Active);

  // The jam also empties the buffers and drops the replays, so IsPageImagePending turns false
  // although it was still true after the skew.
  ASSERT_TRUE(Sim().InjectSense(0x3, 0x8000));
  EXPECT_EQ(Driver().TestUnitReady(), kErrPaperJam);
  EXPECT_FALSE(Members().m_pPageFrontImageBuffer->HoldsData());
  EXPECT_FALSE(Members().m_pPageBackImageBuffer->HoldsData());
  EXPECT_FALSE(Driver().IsPageImagePending()) << "a side still to be delivered from the spoilt page";
}

TEST_F(CommandTest, AnErrorWithoutConditionPassesUnchangedWithoutSenseRead) {
  // A null second argument means there is no sense condition to judge. An error code is then
  // thrown as it came and 0 is returned; the empty command list proves that no REQUEST SENSE went
  // out.
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().CheckError(ERR_DEVICE_PENDING, nullptr); }), ERR_DEVICE_PENDING);
  EXPECT_EQ(Driver().CheckError(0, nullptr), 0);
  EXPECT_TRUE(Cdbs().empty());
}

}  // namespace
