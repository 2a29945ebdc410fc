// How the driver finds its model at the start, through DivOrod: the device chosen before (setscan.ini's
// Model and Connection), an application's "model on connection", a ScannerID that names no model, and
// a fresh installation with nothing chosen yet.
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

constexpr uint16_t kConfig1 = 1537;

class ModelLookup : public DriverSession {
 protected:
  bool StartDriver() const override { return false; }
  static std::filesystem::path Setscan() { return platform::folders::AppData() / "ISIS Drivers" / "setscan.ini"; }
  static std::optional<std::string> Setting(const char* key) {
    return platform::profile::ReadString(Setscan(), "M470", key);
  }
};

TEST_F(ModelLookup, TheDeviceChosenBefore) {
  std::filesystem::create_directories(Setscan().parent_path());
  ASSERT_TRUE(platform::profile::WriteString(Setscan(), "M470", "Model", "Tarvo M-470"));
  ASSERT_TRUE(platform::profile::WriteString(Setscan(), "M470", "Connection", "None"));
  ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  EXPECT_EQ(GetText(ISIS_TAG_SCANNER_ID), "Tarvo M-470");
}

TEST_F(ModelLookup, AnApplicationChoosesModelOnConnection) {
  ASSERT_EQ(Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(kConfig1), Ptr("tarvo m-470 on None")), 0);
  EXPECT_EQ(Setting("Model"), "tarvo m-470");
  EXPECT_EQ(Setting("Connection"), "None");
  ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  EXPECT_EQ(GetText(ISIS_TAG_SCANNER_ID), "tarvo m-470");
}

TEST_F(ModelLookup, NothingChosenYetTakesTheFirstDeviceListed) {
  // The first pass finds no model; the device-selection dialog, cancelled as nobody is there,
  // leaves the first device of its list chosen (the simulated M-470 on its STI connection), and
  // the second pass connects it.
  EXPECT_EQ(Setting("Connection"), std::nullopt);
  ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  EXPECT_EQ(Setting("Model"), "Tarvo M-470");
  EXPECT_EQ(Setting("Connection"), "STI - 0000");
}

TEST_F(ModelLookup, AScannerIdOfNoModel) {
  ASSERT_EQ(Send(ZIZ_DRV_PERMS, Ptr("Some Other Scanner"), 0), 0);
  ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  EXPECT_EQ(GetText(ISIS_TAG_SCANNER_ID), "Tarvo M-470");
  EXPECT_EQ(GetText(kConfig1), "Tarvo M-470 on STI - 0000");
}

}  // namespace
}  // namespace e2e
