/*
 * Tests how the STI transport lists devices. A name is built from the last four characters of a
 * device's internal name, and a device is listed if the driver accepts it and it answers a probe.
 * The keys, a launch variable and the list-building mode change that result, and ASPI is used only
 * if no STI device is accepted. The bench stands in for the STI service and records each escape
 * call, which shows whether devices were probed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/SDKErrors.h"
#include "framework/device/ScsiIoTypeSTI.h"
#include "platform/ui/KeyState.h"
#include "tests/framework/DeviceTestSupport.h"

namespace {

using namespace devtest;
using ::testing::ElementsAre;

std::vector<std::string> Enumerate(SDKDevC& dev) {
  std::vector<std::string> names;
  std::string name;
  dev.StartEnum();
  while (dev.NextDevice(&name, nullptr)) names.push_back(name);
  return names;
}

class DeviceStiEnum : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::ReleaseAllKeys();
    // If the variable were left set, only the device it names would be recorded, and the lists
    // below would come out short.
    unsetenv(STI_LAUNCH_DEVICE_VARIABLE);
    // Added in the order 3, 1, 2, 4, so a sorted list would not pass for list order. The second
    // has a description the driver does not accept, and the third fails when opened.
    m_Bench.Add("Image\\0003");
    m_Bench.Add("Image\\0001", "ANOTHER SCANNER");
    m_Bench.Add("Image\\0002", "TARVO M-470 USB", false);  // listed, cannot be opened
    m_Bench.Add("Image\\0004");
  }

  m470test::TestSysroot m_Sysroot;
  Bench m_Bench;
  ScopedBench m_Scoped{m_Bench};
};

TEST_F(DeviceStiEnum, ListsAcceptedDevicesThatAnswerInListOrder) {
  DriverDevice dev;
  dev.Initialize(0);
  EXPECT_THAT(Enumerate(dev), ElementsAre("STI - 0003", "STI - 0004"));
  std::string name;
  EXPECT_FALSE(dev.NextDevice(&name, nullptr)) << "and no ASPI devices after STI ones";
  // Each listed device was probed; this device answers the large-transfer query, so no INQUIRY.
  EXPECT_FALSE(m_Bench.escapes.empty());
  for (const EscapeCall& call : m_Bench.escapes) EXPECT_EQ(call.code, wire::kStiEscapeLargeTransferQuery);
}

TEST_F(DeviceStiEnum, WhileTheDriverBuildsItsChoiceListDevicesAreNamedWithoutAProbe) {
  DriverDevice dev;
  dev.Initialize(0);
  dev.SetBuildingDeviceList(true);
  // Device 0002 appears here although it cannot be opened, because without a probe nobody notices.
  // The unaccepted 0001 is left out even so.
  EXPECT_THAT(Enumerate(dev), ElementsAre("STI - 0003", "STI - 0002", "STI - 0004"));
  EXPECT_TRUE(m_Bench.escapes.empty());
  EXPECT_FALSE(dev.IsSimulated());
  EXPECT_TRUE(dev.GetSti()->DeviceFound());
}

TEST_F(DeviceStiEnum, DescriptionsAndTheNameOnlyCall) {
  DriverDevice dev;
  dev.Initialize(0);
  dev.StartEnum();
  EXPECT_TRUE(dev.IsSimulated()) << "the enumeration starts on the simulated device";
  std::string name;
  std::string description = "kept";
  ASSERT_TRUE(dev.NextDevice(&name, &description));
  EXPECT_EQ(description, "kept") << "an STI device leaves the description alone";
  // A caller may pass no name. The call still moves on to the next device and clears the
  // description, unlike the call that asks for both.
  EXPECT_TRUE(dev.NextDevice(nullptr, &description));
  EXPECT_EQ(description, "");
}

TEST_F(DeviceStiEnum, ShiftAndCtrlOfferTheSimulatedConnectionFirst) {
  DriverDevice dev;
  dev.Initialize(0);
  // With the keys held, the simulated connection comes in front of the real devices and does not
  // replace them.
  platform::ui::ScopedKeys keys({platform::ui::VK_SHIFT, platform::ui::VK_CONTROL});
  std::string name;
  std::string description;
  dev.StartEnum();
  ASSERT_TRUE(dev.NextDevice(&name, &description));
  EXPECT_EQ(name, "None");
  EXPECT_EQ(description, "Simulated Connection");
  ASSERT_TRUE(dev.NextDevice(&name, &description));
  EXPECT_EQ(name, "STI - 0003");
}

TEST_F(DeviceStiEnum, ADeviceThatStartedTheProcessIsTheOnlyOneRecorded) {
  // Has to be set before Initialize, which is when the devices are recorded.
  setenv(STI_LAUNCH_DEVICE_VARIABLE, "Image\\0004", 1);
  DriverDevice dev;
  dev.Initialize(0);
  EXPECT_THAT(Enumerate(dev), ElementsAre("STI - 0004"));
  unsetenv(STI_LAUNCH_DEVICE_VARIABLE);
}

TEST_F(DeviceStiEnum, NoAcceptedDeviceMeansNoList) {
  SDKSTIPassthroughC plain;  // accepts nothing, as no driver told it what to accept
  plain.Initialize(0);
  EXPECT_TRUE(Enumerate(plain).empty());
  // A name that was not recorded cannot be selected, even though the bench holds such a device.
  EXPECT_EQ(m470test::ThrownCode([&] { plain.SelectDevice("STI - 0003"); }), ERR_BAD_ARGUMENT);
}

TEST(DeviceStiNames, LastFourCharactersOfTheInternalName) {
  EXPECT_EQ(SDKSTIPassthroughC::StiName("{6BDD1FC6-810F-11D0}\\0001"), "STI - 0001");
  EXPECT_EQ(SDKSTIPassthroughC::StiName("abcd"), "STI - abcd");
  // Fewer than four characters give only the prefix, so taking the tail never reaches before the
  // start of the text.
  EXPECT_EQ(SDKSTIPassthroughC::StiName("abc"), "STI - ");
  EXPECT_EQ(SDKSTIPassthroughC::StiName(""), "STI - ");
}

TEST(DeviceStiNames, WithoutTheServiceNothingIsListed) {
  m470test::TestSysroot sysroot;
  // A back end with no device at all.
  Bench empty;
  ScopedBench scoped(empty);
  DriverDevice dev;
  dev.Initialize(0);
  EXPECT_TRUE(Enumerate(dev).empty());
  EXPECT_FALSE(dev.IsSimulated());
  EXPECT_EQ(m470test::ThrownCode([&] { dev.SelectDevice("STI - 0001"); }), ERR_BAD_ARGUMENT);
  // A "SCSI" name is accepted without any layer to serve it, while an STI name must be in the
  // recorded list. The missing layer shows only when the command runs.
  dev.SelectDevice("SCSI 0");
  EXPECT_TRUE(dev.IsAspiSelected());
  const uint8_t tur[6] = {};
  EXPECT_EQ(m470test::ThrownCode([&] { dev.ExecNone(tur, 0); }), ERR_NO_DEVICE);
}

}  // namespace
