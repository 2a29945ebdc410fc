// CHECK SCAN SIZE of the model against the simulated device: the window ids per side, the
// mismatch that only the short-transfer answer (-4700) means, and the query of the last result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/commands/CheckScanSize.h"
#include "driver/commands/SizeNotice.h"
#include "tests/driver/CommandTestSupport.h"

namespace {

using cmdtest::CommandTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class CheckScanSizeTest : public CommandTest {
 protected:
  CheckScanSizeTest() { ForgetScanSizeResult(); }
  ~CheckScanSizeTest() override { ForgetScanSizeResult(); }
};

TEST_F(CheckScanSizeTest, TheSidesScannedGiveTheWindowIdsSent) {
  struct Case {
    const char* name;
    bool back;
    bool front;
    uint8_t count;
    std::vector<uint8_t> ids;
  };
  const Case cases[] = {
      {.name = "front and back", .back = true, .front = true, .count = 2, .ids = {0, 1}},
      {.name = "back only", .back = true, .front = false, .count = 2, .ids = {1, 0}},
      {.name = "front only", .back = false, .front = true, .count = 1, .ids = {0}},
      {.name = "neither", .back = false, .front = false, .count = 1, .ids = {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim().ClearReceived();
    EXPECT_FALSE(Driver().CheckScanSize(false, c.back, c.front));
    const auto received = Sim().Received();
    ASSERT_EQ(received->size(), 1u);
    EXPECT_THAT(received->front().cdb, ElementsAre(0xC6, 0, 0, 0, c.count, 0));
    EXPECT_EQ(received->front().dataLength, c.count);
    EXPECT_THAT(received->front().dataOut, ElementsAreArray(c.ids));
  }
}

TEST_F(CheckScanSizeTest, AMismatchIsTrueAndAQueryAnswersItWithoutACommand) {
  ASSERT_TRUE(Sim().SetScanSizeMismatch(false, true));
  EXPECT_TRUE(Driver().CheckScanSize(false, true, true));
  EXPECT_THAT(TraceLines("CheckSize"), ElementsAre("CheckSize Start", "CheckSize Error", "CheckSize END"));
  Sim().ClearReceived();
  EXPECT_TRUE(Driver().CheckScanSize(true, false, false));
  EXPECT_TRUE(Cdbs().empty());
  // The next check starts afresh.
  EXPECT_FALSE(Driver().CheckScanSize(false, false, true)) << "the front matched";
  EXPECT_FALSE(Driver().CheckScanSize(true, false, false));
}

// Only the device's short-transfer answer means a mismatch; any other failure of the check is
// swallowed into "no mismatch" so that an advisory check never ends a batch.
TEST_F(CheckScanSizeTest, AnyOtherErrorIsNoMismatchAndEndsTheCheckAtOnce) {
  Sim().GetDevice().SetScanSizeMismatch(true, true);
  EXPECT_TRUE(Driver().CheckScanSize(false, true, true));
  Sim().GetDevice().InjectSense(wire::MakeSense(0x4, 0x4400));
  EXPECT_FALSE(Driver().CheckScanSize(false, true, true));
  EXPECT_FALSE(Driver().CheckScanSize(true, false, false)) << "the failed check cleared the last result";
  EXPECT_THAT(TraceLines("CheckSize"), ElementsAre("CheckSize Start", "CheckSize Error", "CheckSize END",
                                                   "CheckSize Start", "CheckSize Start"));
}

TEST_F(CheckScanSizeTest, TheCommonDeviceHasNoCheck) {
  cmdtest::CommonDriver common;
  Connect(common);
  Sim().ClearReceived();
  EXPECT_FALSE(common.CheckScanSize(false, true, true));
  EXPECT_TRUE(Cdbs().empty());
}

// The two blocks the driver has and does not send, by their default bytes.
TEST(ImprinterAndMarginBlocks, DefaultBytes) {
  GetScanModeImprinterCDB imprinter;
  EXPECT_THAT(imprinter.GetBytes(), ElementsAre(0xD5, 0x10, 0x34, 0, 90, 0));
  GetScanModeDataAddonImprinter page;
  const auto bytes = page.GetBytes();
  ASSERT_EQ(bytes.size(), 90u);
  EXPECT_EQ(bytes[4], 0x34);
  EXPECT_EQ(bytes[5], 84);
  page.Set(GetScanModeDataAddonImprinter::XoffsetPrintPosition, 0x1234);
  page.Set(GetScanModeDataAddonImprinter::Font, 2);
  page.Set(GetScanModeDataAddonImprinter::CharacterRotation, 3);
  page.Set(GetScanModeDataAddonImprinter::ResetValueCounter2, 7);
  EXPECT_EQ(bytes[70], 0x12);
  EXPECT_EQ(bytes[71], 0x34);
  EXPECT_EQ(bytes[75], 0x83);
  EXPECT_EQ(bytes[85], 7);
  AmountOfMarginCDB margins;
  EXPECT_THAT(margins.GetBytes(), ElementsAre(0x28, 0, 0x80, 0, 0, 1, 0, 0, 16, 0));
}

}  // namespace
