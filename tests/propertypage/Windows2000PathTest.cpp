// The page on a machine that says Windows 2000 (5.0): it asks the maker's access library for the
// device and holds the driver's device mutex while it is open.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/folders/Folders.h"
#include "platform/lock/DeviceLock.h"
#include "platform/process/OsVersion.h"
#include "platform/registry/Registry.h"
#include "tests/propertypage/PageHost.h"
#include "tests/support/TestFixtures.h"

namespace cpltest {
namespace {

namespace fs = std::filesystem;
using platform::lock::DeviceLock;

constexpr const char* kDeviceMutex = "OXA_MUTEX_M470-Tarvo M-470";

// Where the access library is put.
enum class Placement {
  SharedFiles,       // the maker's shared-files folder of the install tree
  OutsideByRegistry, // a folder outside the install tree, named by the Shared Files key
  InsideByRegistry,  // another folder of the install tree, named by the Shared Files key
};

struct AccessCase {
  const char* name;
  Placement placement;
  const char* answer;   // the library's answer
  bool mutexHeldBefore; // someone else has the device mutex
  bool pageOpensDevice;
  const char* calls;    // the library's calls over the page's life
};

const AccessCase kCases[] = {
    {"Granted", Placement::SharedFiles, "0", false, true, "M-470 0\nM-470 1\n"},
    {"Refused", Placement::SharedFiles, "1", false, false, "M-470 0\n"},
    {"MutexHeldElsewhere", Placement::SharedFiles, "0", true, true, "M-470 0\nM-470 1\n"},
    // A library outside the install tree is never loaded: missing, it grants.
    {"OutsideTheInstallTree", Placement::OutsideByRegistry, "1", false, true, ""},
    {"WhereTheRegistrySaysInTheInstallTree", Placement::InsideByRegistry, "1", false, false, "M-470 0\n"},
};

class Windows2000PathTest : public PageHost, public ::testing::WithParamInterface<AccessCase> {
 protected:
  void SetUp() override {
    PageHost::SetUp();
    platform::process::SetOsVersion({5, 0});
  }
  void TearDown() override {
    platform::process::SetOsVersion({});
    unsetenv("TEST_VELGRIN_ANSWER");
    PageHost::TearDown();
  }
  void Place(Placement placement) {
    const fs::path folder = placement == Placement::SharedFiles        ? platform::folders::SharedFiles()
                            : placement == Placement::InsideByRegistry ? platform::folders::InstallRoot() / "Access"
                                                                       : m_Sysroot.Root() / "elsewhere";
    fs::create_directories(folder);
    fs::copy_file(m470test::FixturePath("TEST_VELGRIN"), folder / "libVelgrin.so",
                  fs::copy_options::overwrite_existing);
    if (placement != Placement::SharedFiles) {
      platform::HKEY key = nullptr;
      ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo Electronics Inc.\\Shared Files", 0,
                                          nullptr, 0, platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                platform::ERROR_SUCCESS);
      ASSERT_EQ(platform::registry::SetString(key, "Velgrin.dll", (folder / "libVelgrin.so").string()),
                platform::ERROR_SUCCESS);
      platform::RegCloseKey(key);
    }
  }
  std::string Calls() {
    std::ifstream log(m_Sysroot.Root() / "velgrin.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
  }
};

TEST_P(Windows2000PathTest, ThePageAsksForTheDeviceAndHoldsTheDriversMutexWhileOpen) {
  const AccessCase& c = GetParam();
  Place(c.placement);
  setenv("TEST_VELGRIN_ANSWER", c.answer, 1);
  ASSERT_TRUE(SetBank0({{"PaperSupply", 900}, {"RollerBaseCount", 100}}));
  DeviceLock elsewhere;
  if (c.mutexHeldBefore) elsewhere = DeviceLock::TryAcquire(kDeviceMutex).Take();

  PageView view;
  bool heldWhileOpen = false;
  Show(DialogScript()
           .Call([&](HWND sheet) {
             view = ReadPage(sheet);
             heldWhileOpen = DeviceLock::IsHeld(kDeviceMutex);
           })
           .Click(IDOK));

  EXPECT_EQ(view.total, c.pageOpensDevice ? "900" : "Unknown");
  EXPECT_EQ(view.rollerEnabled, c.pageOpensDevice);
  EXPECT_EQ(Calls(), c.calls);
  EXPECT_EQ(heldWhileOpen, c.pageOpensDevice) << "the page keeps the driver off while open";
  EXPECT_EQ(DeviceLock::IsHeld(kDeviceMutex), c.mutexHeldBefore) << "the page gives back only what it took";
}

INSTANTIATE_TEST_SUITE_P(Access, Windows2000PathTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageHost, OnThisMachineThePageNeitherAsksForAccessNorTakesTheMutex) {
  fs::create_directories(platform::folders::SharedFiles());
  fs::copy_file(m470test::FixturePath("TEST_VELGRIN"), platform::folders::SharedFiles() / "libVelgrin.so");
  bool held = true;
  PageView view;
  Show(DialogScript()
           .Call([&](HWND sheet) {
             view = ReadPage(sheet);
             held = DeviceLock::IsHeld(kDeviceMutex);
           })
           .Click(IDCANCEL));
  EXPECT_FALSE(held);
  EXPECT_TRUE(view.rollerEnabled);
  EXPECT_FALSE(fs::exists(m_Sysroot.Root() / "velgrin.log"));
}

}  // namespace
}  // namespace cpltest
