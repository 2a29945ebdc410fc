// The device list of Config_1 over a fake device part, and the source, feeding and batch tags.
#include "framework/dialogs/SDKModuleName.h"
#include "framework/settings/Setscan.h"
#include "framework/stdtags/StdDeviceTags.h"
#include "tests/framework/StdTagTestDriver.h"

namespace stdtest {
namespace {

using Ints = std::vector<int32_t>;

std::vector<std::string> Texts(const SDKTagBaseC& tag) {
  SDKChoicePtrC set = tag.GetChoices();
  std::vector<std::string> texts;
  for (int32_t k = 0; k < set->GetCount(); ++k) texts.emplace_back(set->GetAscii(k));
  return texts;
}

std::string Setting(const char* key) { return GetSetscanString(SDKGetModuleName().c_str(), key, "-"); }

class StdTagDevices : public StdTagTest {
 protected:
  // Config_1 in list mode, as the device opening and the selection dialog leave it.
  std::vector<std::string> DeviceList() {
    Device().matchedIdentities.clear();
    m_Driver.ForgetDeviceList();
    return Texts(Tags().m_Config1);
  }
  FakeDeviceC& Device() { return *m_Driver.m_Fake; }
};

TEST_F(StdTagDevices, EveryMatchingDeviceOfEveryModel) {
  Device().devices = {{"STI - 0001", "TARVO M-470"}, {"STI - 0002", "TARVO M-470"}};
  EXPECT_EQ(DeviceList(), (std::vector<std::string>{"Tarvo M-470 on STI - 0001", "Tarvo M-470 on STI - 0002"}));
  // Each device was asked for the model's identity, under the model's set.
  ASSERT_EQ(Device().matchedIdentities.size(), 2u);
  EXPECT_EQ(Device().matchedIdentities[0].substr(0, 10), "060002021F");
  EXPECT_EQ(Tags().m_Config1.GetChoices()->FindAscii("Tarvo M-470 on STI - 0002", nullptr), 470);
  EXPECT_FALSE(m_Driver.IsEnumerating());
}

TEST_F(StdTagDevices, NoDeviceFoundAndChoosingIt) {
  Device().devices = {{"STI - 0001", "OTHER"}};
  Device().matches = false;
  EXPECT_EQ(DeviceList(), (std::vector<std::string>{"No Devices Found"}));
  Tags().m_Config1.SetAscii("No Devices Found");
  EXPECT_EQ(Setting("Connection"), "");
}

TEST_F(StdTagDevices, DevicesListedWithoutAnIdentityCheck) {
  Device().devices = {{"Network - scanner1", ""}, {"citrix port", ""}, {"none", ""}};
  Device().matches = false;
  EXPECT_EQ(DeviceList(), (std::vector<std::string>{"Tarvo M-470 on Network - scanner1", "Tarvo M-470 on citrix port",
                                                    "Tarvo M-470 on none"}));
  EXPECT_TRUE(Device().matchedIdentities.empty());
}

TEST_F(StdTagDevices, AScannerIdOfNoModelListsEveryModel) {
  Tags().m_ScannerId.SetAscii("Some Other Scanner");
  Device().devices = {{"STI - 0001", ""}};
  EXPECT_EQ(DeviceList(), (std::vector<std::string>{"Tarvo M-470 on STI - 0001"}));
  // Resource 131 names the first model when 470 is missing.
  m_Driver.m_Strings = {{131, "Old Name"}};
  EXPECT_EQ(DeviceList(), (std::vector<std::string>{"Old Name on STI - 0001"}));
}

TEST_F(StdTagDevices, ChoosingADeviceWritesModelAndConnection) {
  Tags().m_Config1.SetAscii("Tarvo M-470 on STI - 0003");
  EXPECT_EQ(Setting("Model"), "Tarvo M-470");
  EXPECT_EQ(Setting("Connection"), "STI - 0003");
  // The value a reset gives is what was chosen.
  Tags().m_Config1.SetAscii("something else");
  Tags().m_Config1.ResetAllToDefault();
  EXPECT_STREQ(Tags().m_Config1.GetAsciiRaw(), "Tarvo M-470 on STI - 0003");
}

TEST_F(StdTagDevices, RescanListsTheDevicesAgain) {
  Device().devices = {{"STI - 0001", ""}};
  EXPECT_EQ(DeviceList().size(), 1u);
  Device().devices.push_back({"STI - 0002", ""});
  EXPECT_EQ(Texts(Tags().m_Config1).size(), 1u);  // the list is kept
  Tags().m_Rescan.SetLong(0, 0);                  // 0 changes nothing
  EXPECT_EQ(Device().rescans, 0);
  EXPECT_EQ(Texts(Tags().m_Config1).size(), 1u);
  Tags().m_Rescan.SetLong(0, 1);
  EXPECT_EQ(Device().rescans, 1);
  EXPECT_EQ(DeviceList().size(), 2u);
}

TEST_F(StdTagTest, SourceFeedingAndBatchTags) {
  EXPECT_EQ(Longs(Tags().m_ScanType), (Ints{0, 3, 4, 5, 6}));
  EXPECT_STREQ(Tags().m_ScanType.GetChoiceText(3, 0), "Back then Front");
  EXPECT_EQ(Longs(Tags().m_Feeder), (Ints{0x8290005}));
  EXPECT_EQ(Longs(Tags().m_MaxPages), (Ints{50}));
  EXPECT_EQ(Tags().m_ScanAheadMaxPages.GetChoices()->GetLong(SDK_CHOICE_LAST), 50);
  EXPECT_EQ(Longs(Tags().m_TwainScanMode), (Ints{0, 1}));
  // Manual feeding is not this model's: no number, one choice 0, disabled value 0.
  EXPECT_EQ(Tags().m_ManualTimeout.GetNumber(), 0);
  EXPECT_EQ(Longs(Tags().m_ManualTimeout), (Ints{0}));
  EXPECT_EQ(Tags().m_ManualTimeout.GetDisabledValue(), 0);
  EXPECT_EQ(Tags().m_NopageTimeout.GetLong(0), 250);
  EXPECT_EQ(Longs(Tags().m_MoreSettings), (Ints{1}));
  EXPECT_EQ(Longs(Tags().m_ExtendedDialog), (Ints{0}));
  EXPECT_EQ(Longs(Tags().m_DetectJobSep), (Ints{0}));
  EXPECT_STREQ(Tags().m_DetectJobSep.GetChoiceText(0, 0), "Off");
  // The application's yield value is kept, not called.
  Tags().m_YieldProc.SetLong(0, 0x1234);
  EXPECT_EQ(m_Driver.GetYieldValue(), 0x1234);
}

}  // namespace
}  // namespace stdtest
