// READ and SEND of the driver's data types against the simulated device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/commands/ReadSend.h"
#include "driver/commands/SenseTable.h"
#include "platform/time/Clock.h"
#include "tests/driver/CommandTestSupport.h"
#include "wire/Bytes.h"
#include "wire/ServiceDataPage.h"

namespace {

using namespace cmdtest;
using ::testing::Each;
using ::testing::ElementsAre;

// Gamma tables, the service page, the paper sensor, the colour result and image data are moved
// between the driver and the simulated device, and both sides are compared. Several of these calls
// report failure in their own way: the gamma and image calls return true and fill an error code,
// the service calls return false, the sensor and colour reads throw. The service page depends on
// order, as the driver keeps the page of its last good read and reuses it. The final test checks a
// value that expires on a virtual clock.
int32_t Identity(int32_t i) { return i; }
// Maps 0 to 255, so the first entry alone tells a table that arrived from one that is still all
// zeros.
int32_t Inverse(int32_t i) { return 255 - i; }

TEST_F(CommandTest, GammaTablesGoToTheirChannels) {
  // Starts nonzero, so the 0 expected below must have been written by the call.
  int32_t error = -1;
  {
    // The tag object lives only inside this block, so the loop below can create its own for each
    // channel.
    FixedTag grayFront(&Driver(), 1387, "GammaGrayFront", Identity);
    // False means success here; true comes with an error code.
    EXPECT_FALSE(Driver().WriteGammaTable(1387, &error));
    EXPECT_EQ(error, 0);
  }
  const auto received = Sim().Received();
  ASSERT_EQ(received->size(), 1u);
  EXPECT_THAT(received->at(0).cdb, ElementsAre(0x2A, 0, 0x03, 0, 0x82, 0x00, 0, 0x01, 0x00, 0));
  ASSERT_EQ(received->at(0).dataOut.size(), 256u);
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(received->at(0).dataOut[i], i);

  // Every channel lands where the device keeps it.
  for (const GammaChannelRow& row : GammaChannels()) {
    FixedTag tag(&Driver(), static_cast<uint16_t>(row.Number), row.Tag, Inverse);
    EXPECT_FALSE(Driver().WriteGammaTable(static_cast<int32_t>(row.Number), &error)) << row.Tag;
    EXPECT_EQ(Sim().GetDevice().GammaTable(row.TransferIdentification)[0], 255) << row.Tag;
  }

  EXPECT_TRUE(Driver().WriteGammaTable(1389, &error)) << "not a gamma tag";
  EXPECT_EQ(error, ERR_BAD_ARGUMENT);
  BrskDriverC without;
  Connect(without);
  // This driver never had a FixedTag made for it, so there is nothing to take the curve from and
  // the call is refused like a wrong number.
  EXPECT_TRUE(without.WriteGammaTable(1801, &error)) << "no such tag object";
  EXPECT_EQ(error, ERR_BAD_ARGUMENT);
}

class ServiceDataTest : public CommandTest {
 protected:
  // The device's counters page as a service program left it.
  void SeedDevicePage() {
    wire::ServiceDataPage page;
    page.Set(wire::ServiceField::PaperSupply, 1234);
    page.Set(wire::ServiceField::FrontLightOnTime, 55);
    page.Set(wire::ServiceField::BackLightOnTime, 66);
    // A nonzero byte between the counters and the vendor area. The writing test expects zeros
    // there, which shows that this stretch is not copied from the device.
    page.Bytes()[20] = 0x77;
    // The pattern must come before the two roller fields: they lie in the same upper half, and the
    // loop would overwrite them.
    for (size_t i = 64; i < 128; ++i) page.Bytes()[i] = static_cast<uint8_t>(i);
    page.Set(wire::ServiceField::RollerBaseCount, 1500);
    page.Set(wire::ServiceField::RollerResetTime, static_cast<uint32_t>(-2500));
    const uint8_t send[10] = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
    Driver().ExecWrite(send, page.Bytes().data(), 128);
    m_DevicePage = page;
    // Drops the seeding command, so the lists in the tests begin with the driver's own.
    Sim().ClearReceived();
  }
  wire::ServiceDataPage m_DevicePage;
};

TEST_F(ServiceDataTest, TheVendorValuesComeFromThePreviousRead) {
  SeedDevicePage();
  ServiceInfo info;
  ASSERT_TRUE(Driver().GetServiceData(&info));
  EXPECT_THAT(Cdbs(), ElementsAre(ElementsAre(0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0)));
  EXPECT_EQ(info.PaperSupply, 1234);
  EXPECT_EQ(info.FrontLightOnTime, 55);
  EXPECT_EQ(info.BackLightOnTime, 66);
  // The vendor values are taken from the page kept before this read, which is still zeros. The
  // read then replaces that page, so the second call finds 1500.
  EXPECT_EQ(info.VendorValue1, 0) << "nothing read before";
  EXPECT_EQ(info.VendorValue2, 0);
  ASSERT_TRUE(Driver().GetServiceData(&info));
  EXPECT_EQ(info.VendorValue1, 1500);
  EXPECT_EQ(info.VendorValue2, 0) << "-2500 is no plausible value";

  // A failed read keeps the page and reports not ok.
  ASSERT_TRUE(Sim().InjectSense(0x2, 0x0401));
  EXPECT_FALSE(Driver().GetServiceData(&info));
  // Offset 68 is the roller base count in the kept page, still 1500 after the failed read.
  EXPECT_EQ(wire::LoadBE32(Members().m_ServicePage.data() + 68), 1500u);
}

TEST_F(ServiceDataTest, WritingSendsTheCountersWithTheVendorAreaAsRead) {
  SeedDevicePage();
  ServiceInfo info;
  // Set only to show that it is not sent: the first four bytes of the page must stay 0.
  info.FrontBackOffset = 999;
  info.PaperSupply = 10;
  info.FrontLightOnTime = 20;
  info.BackLightOnTime = 30;
  ASSERT_TRUE(Driver().SetServiceData(&info));
  const auto received = Sim().Received();
  ASSERT_EQ(received->size(), 2u) << "the refresh read, then the page";
  EXPECT_THAT(received->at(1).cdb, ElementsAre(0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0));
  const std::vector<uint8_t>& sent = received->at(1).dataOut;
  ASSERT_EQ(sent.size(), 128u);
  EXPECT_THAT(std::span(sent).first(4), Each(0));
  EXPECT_EQ(wire::LoadBE32(&sent[4]), 10u);
  EXPECT_EQ(wire::LoadBE32(&sent[8]), 20u);
  EXPECT_EQ(wire::LoadBE32(&sent[12]), 30u);
  EXPECT_THAT(std::span(sent).subspan(16, 48), Each(0));
  // The upper 64 bytes come from the refresh read, not from info, so a write of the counters
  // leaves the vendor area as the device had it.
  EXPECT_TRUE(std::equal(sent.begin() + 64, sent.end(), m_DevicePage.Bytes().begin() + 64));
  EXPECT_TRUE(Driver().SetServiceData(nullptr));
}

// Right after open the kept page is zeros: a failed refresh must not send them back over the
// device's vendor area.
TEST_F(ServiceDataTest, AFailedRefreshSendsNothing) {
  SeedDevicePage();
  ASSERT_TRUE(Sim().InjectSense(0x2, 0x0401));
  ServiceInfo info;
  info.PaperSupply = 10;
  EXPECT_FALSE(Driver().SetServiceData(&info));
  EXPECT_THAT(Opcodes(), ElementsAre(0x28, 0x03)) << "no SEND";
  // The device still answers 1234 and not the 10 of the refused write; this read also fills the
  // kept page, which is compared next.
  ASSERT_TRUE(Driver().GetServiceData(&info));
  EXPECT_EQ(info.PaperSupply, 1234);
  EXPECT_TRUE(std::equal(Members().m_ServicePage.begin() + 64, Members().m_ServicePage.end(),
                         m_DevicePage.Bytes().begin() + 64));
}

TEST_F(CommandTest, ThePaperSensorTellsADocumentOnTheFeeder) {
  ASSERT_TRUE(Sim().LoadSheets(1));
  EXPECT_TRUE(Driver().GetReadPaperCheck());
  EXPECT_THAT(Cdbs(), ElementsAre(ElementsAre(0x28, 0, 0x8B, 0, 0, 0, 0, 0, 1, 0)));
  ASSERT_TRUE(Sim().LoadSheets(0));
  EXPECT_FALSE(Driver().GetReadPaperCheck());
  // Sense key 3 with code 3A00 means that no medium is present, so it becomes a plain false. The
  // not-ready sense further down is a real failure and is thrown.
  ASSERT_TRUE(Sim().InjectSense(0x3, 0x3A00));
  EXPECT_FALSE(Driver().GetReadPaperCheck()) << "no paper is an answer";
  ASSERT_TRUE(Sim().InjectSense(0x2, 0x0401));
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().GetReadPaperCheck(); }), kErrNotReady);
  EXPECT_THAT(TraceLines("GetReadPaperCheck"), Each(::testing::AnyOf("GetReadPaperCheck Start", "GetReadPaperCheck End")));
}

TEST_F(CommandTest, TheColourModeIsThatOfTheSideBeingRead) {
  // Front in colour, back not: the two sides must differ for the switch below to show.
  ASSERT_TRUE(Sim().SetColorResult(true, false));
  EXPECT_TRUE(Driver().GetColorMode());
  EXPECT_THAT(Cdbs(), ElementsAre(ElementsAre(0x28, 0, 0xA0, 0, 0, 0, 0, 0, 8, 0)));
  Members().m_ReadingBackSide = true;
  EXPECT_FALSE(Driver().GetColorMode());
  EXPECT_THAT(TraceLines("This page is"), ElementsAre("This page is color", "This page is binary"));
  ASSERT_TRUE(Sim().InjectSense(0x5, 0x2400));
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().GetColorMode(); }), kErrParameters);
}

TEST_F(CommandTest, TheSimulatedPageEndsWithItsResidue) {
  BrskDriverC simulated;
  simulated.StiDevice().SelectDevice("None");
  DriverMembersC& m = *simulated.Members();
  m.m_SimulatedPageSize = 1000;
  // 600 of the 1000 bytes are left. The read fills those with 0x80, zeroes the remaining 400 and
  // reports these as the residue, together with end of page.
  m.m_SimulatedPageDelivered = 400;
  std::vector<uint8_t> buffer(1000, 0x11);
  int32_t error = 0;
  EXPECT_TRUE(simulated.ReadImageData(buffer.data(), 1000, &error));
  EXPECT_EQ(error, kErrEndOfPage);
  EXPECT_EQ(m.m_ShortReadResidue, 400u);
  EXPECT_THAT(std::span(buffer).first(600), Each(0x80));
  EXPECT_THAT(std::span(buffer).subspan(600), Each(0x00));

  // Bitonal data comes inverted, also from a failed read.
  m.m_SimulatedPageDelivered = 0;
  m.m_NowImageParameter.BitsPerSample = 1;
  m.m_NowImageParameter.SamplesPerPixel = 1;
  EXPECT_FALSE(simulated.ReadImageData(buffer.data(), 1000, &error));
  EXPECT_EQ(error, 0);
  EXPECT_THAT(buffer, Each(0x7F));
}

TEST_F(CommandTest, AnImageReadAsksForTheCountAndReportsTheDevicesRefusal) {
  std::vector<uint8_t> buffer(1000);
  int32_t error = 0;
  EXPECT_TRUE(Driver().ReadImageData(buffer.data(), 1000, &error));
  // Outside a batch the virtual scanner has no page: "command invalid in current state".
  EXPECT_EQ(error, -4438);
  // Bytes 6 to 8 carry the count, 0x0003E8 = 1000. Only the first block is compared, since the
  // refusal may bring a sense read after it.
  EXPECT_THAT(Cdbs().at(0), ElementsAre(0x28, 0, 0x00, 0, 0, 0, 0, 0x03, 0xE8, 0));
}

TEST(TimedValue, CountsForOneSecond) {
  platform::VirtualClock clock;
  platform::ScopedClock scoped(clock);
  TimedValueC value;
  EXPECT_FALSE(value.IsValid());
  value.Set(42);
  // At 999 ms the value still counts; the one further millisecond below ends it, so the limit
  // itself is already outside.
  clock.Advance(999);
  EXPECT_TRUE(value.IsValid());
  EXPECT_EQ(value.Get(), 42);
  clock.Advance(1);
  EXPECT_FALSE(value.IsValid());
  clock.Advance(0);
  value.Set(7);
  // No time passes after Set, so only SetNone can have made the value invalid.
  value.SetNone();
  EXPECT_FALSE(value.IsValid());
}

}  // namespace
