// TEST UNIT READY, INQUIRY and its process-wide copy, RESERVE UNIT, the settle delay and the
// keep-alive command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "driver/commands/BasicCommands.h"
#include "driver/commands/SenseTable.h"
#include "platform/profile/Profile.h"
#include "platform/time/Clock.h"
#include "tests/driver/CommandTestSupport.h"

namespace {

using namespace cmdtest;
using ::testing::ElementsAre;

// Each command is sent through the driver to a simulated device, and the tests compare the command
// blocks that arrived, the driver's result and the trace lines. A failed command shows up at the
// device as its own opcode followed by 0x03, the sense read that tells the driver why. Some
// failures are injected as sense data, others come from setting the device not ready. The settle
// delay runs on a virtual clock that the test moves by hand.
TEST_F(CommandTest, BasicCommandsReachTheDeviceAsTheirBlocksLayThemOut) {
  EXPECT_EQ(Driver().TestUnitReady(), 0);
  EXPECT_EQ(Driver().ReserveUnit(), 0);
  const uint8_t* inquiry = Driver().Inquiry();
  EXPECT_THAT(Cdbs(), ElementsAre(ElementsAre(0x00, 0, 0, 0, 0, 0), ElementsAre(0x16, 0, 0, 0, 0, 0),
                                  ElementsAre(0x12, 0, 0, 0, 36, 0)));
  // Standard inquiry data keeps the vendor in 8 blank-padded bytes from offset 8, with the product
  // after it. 13 characters are thus the padded vendor and the 5 of "M-470".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inquiry) + 8, 13), "TARVO   M-470");
  EXPECT_TRUE(Sim().Status()->reserved);
  EXPECT_THAT(TraceLines("SCSI TestUnitReady"), ElementsAre("SCSI TestUnitReady Start", "SCSI TestUnitReady End"));
  EXPECT_THAT(TraceLines("SCSI ReserveUnit"), ElementsAre("SCSI ReserveUnit Start", "SCSI ReserveUnit End"));

  // The blocks the driver never sends keep their layout.
  EXPECT_THAT(ReleaseUnitCDB().GetBytes(), ElementsAre(0x17, 0, 0, 0, 0, 0));
  SeriveCDB service;
  // The value fills three bytes, highest first: 0x010203 becomes 01 02 03 at bytes 3 to 5.
  service.Set(SeriveCDB::SubMode, 0x010203);
  EXPECT_THAT(service.GetBytes(), ElementsAre(0xFF, 0, 0xCF, 0x01, 0x02, 0x03, 0, 0, 24, 0));
}

TEST_F(CommandTest, AFailedCommandIsTheResultNotAThrow) {
  ASSERT_TRUE(Sim().SetReady(false));
  EXPECT_EQ(Driver().TestUnitReady(), kErrNotReady);
  ASSERT_TRUE(Sim().InjectSense(0x5, 0x2C00));
  EXPECT_EQ(Driver().ReserveUnit(), kErrInvalidInState);
}

// The copy is the process's: kept for every driver object, read again only after a failure.
TEST_F(CommandTest, InquiryIsReadOncePerProcessAndAgainAfterAFailure) {
  ASSERT_TRUE(Sim().InjectSense(0x2, 0x0401));
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().Inquiry(); }), kErrNotReady);
  const uint8_t* first = Driver().Inquiry();
  BrskDriverC second;
  Connect(second);
  // Compares addresses, not contents: both drivers must hand out the same buffer.
  EXPECT_EQ(second.Inquiry(), first);
  // The failed inquiry, its sense read and the successful retry; the second driver adds no
  // command.
  EXPECT_THAT(Opcodes(), ElementsAre(0x12, 0x03, 0x12));
}

TEST_F(CommandTest, TheSettleDelayFollowsEvenAFailedCommand) {
  platform::WritePrivateProfileStringA("Options", "TestUnitReadyTime", "500", "setscan.ini");
  ASSERT_TRUE(Sim().SetReady(false));
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  // Starts at 1, which is neither success nor the expected error, so an unfinished wait can be
  // told from a result.
  std::atomic<int32_t> result{1};
  std::thread waiter([&] { result = Driver().WaitTestUnitReady(-1, -1); });
  // Time may move only once the thread is waiting; an earlier Advance would pass before the delay
  // had begun.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_THAT(Opcodes(), ElementsAre(0x00, 0x03)) << "the command ran first";
  clock.Advance(499);
  EXPECT_EQ(result.load(), 1) << "still waiting";
  clock.Advance(1);
  waiter.join();
  EXPECT_EQ(result.load(), kErrNotReady);
}

TEST_F(CommandTest, TheKeepAliveIsATestUnitReady) {
  CommonDriver driver;
  Connect(driver);
  driver.RunKeepAlive();
  EXPECT_THAT(Opcodes(), ElementsAre(0x00));
}

TEST_F(CommandTest, TheInquiryTextsOfAnOpenDeviceWithoutTheirBlanks) {
  char vendor[9] = "x";
  char product[17] = "x";
  char revision[5] = "x";
  Driver().GetInquiryStrings(vendor, sizeof vendor, product, sizeof product, revision, sizeof revision);
  EXPECT_STREQ(vendor, "x") << "nothing before the device is open";
  EXPECT_TRUE(Cdbs().empty());

  // The texts are read only from an open device, so the driver is started here and ended again at
  // the close of the test.
  Driver().NewDriver();
  drivertest::StartLikeDivOrod(Driver());
  ASSERT_TRUE(Driver().IsDeviceOpen());
  Driver().GetInquiryStrings(vendor, sizeof vendor, product, sizeof product, revision, sizeof revision);
  EXPECT_STREQ(vendor, "TARVO");
  EXPECT_STREQ(product, "M-470");
  EXPECT_STREQ(revision, "1.00");
  // Short texts take what fits; no text is needed at all.
  char two[3];
  Driver().GetInquiryStrings(nullptr, 0, two, sizeof two, nullptr, 0);
  EXPECT_STREQ(two, "M-");
  Driver().EndDriver();
}

TEST(CutTrailingBlanks, OnlyTrailingBlanksGo) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case c : {Case{"M-470 PRO    ", "M-470 PRO"}, Case{"    ", ""}, Case{"", ""}, Case{" a", " a"}}) {
    std::string text = c.in;
    // The cut is made in place through the raw pointer and leaves the string's size as it was, so
    // the comparison goes through c_str.
    CutTrailingBlanks(text.data());
    EXPECT_STREQ(text.c_str(), c.out);
  }
}

}  // namespace
