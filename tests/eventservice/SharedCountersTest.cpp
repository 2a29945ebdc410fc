// The shared counters block: what an arrival writes, what the unload takes back, and a block that
// somebody else wrote.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "eventservice/SharedCounters.h"
#include "host/sti/scsi/StiEscapeScsi.h"
#include "wire/ServiceDataPage.h"
#include "platform/registry/Registry.h"
#include "tests/eventservice/PluginHost.h"

namespace {

using namespace svctest;
using svc::CounterField;

// Checks the block of counters that the plug-in shares with other code: a test sets service data
// through the simulator's command line, calls the plug-in's entry points, then reads the block
// through a second opening of it. Initialize comes before the arrival, because the device key it
// receives supplies the warning thresholds. The tests on the fixture need the simulator and the
// loaded plug-in; the SharedCountersFile tests need just a sysroot and work on the file behind the
// block.
class CountersBlock : public PluginHost {
 protected:
  svc::SharedCounters Block() {
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value; after
    // a failed open the caller goes on with a block that reads 0.
    svc::SharedCounters block;
    EXPECT_EQ(block.Open(), 0);
    return block;
  }
};

TEST_F(CountersBlock, AnArrivalWritesTheCountersAndTheUnloadTheDevicesAbsence) {
  // Set the way a person sets them, on the simulator's command line.
  const simtest::RunResult set = simtest::RunSimulator(
      {"--service-data=PaperSupply=250000,RollerBaseCount=120000,RollerResetTime=-5,PadBaseCount=245000,"
       "PadResetTime=1700000000"});
  ASSERT_EQ(set.exitCode, 0) << set.errors;
  platform::HKEY device = nullptr;
  ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_LOCAL_MACHINE, kStiDeviceKey, 0, nullptr, 0,
                                      platform::KEY_ALL_ACCESS, nullptr, &device, nullptr),
            platform::ERROR_SUCCESS);
  platform::HKEY data = nullptr;
  ASSERT_EQ(platform::RegCreateKeyExA(device, "DeviceData", 0, nullptr, 0, platform::KEY_ALL_ACCESS, nullptr, &data,
                                      nullptr),
            platform::ERROR_SUCCESS);
  // Overrides the roller default of 100000, while the pad value is left out so that its default
  // shows.
  ASSERT_EQ(platform::registry::SetDword(data, "RollerWarnCount", 150000), platform::ERROR_SUCCESS);
  platform::RegCloseKey(data);

  EXPECT_EQ(m_Initialize(nullptr, device), 1);
  EXPECT_EQ(m_Arrival(m_Device.get()), 1);
  platform::RegCloseKey(device);

  svc::SharedCounters block = Block();
  EXPECT_EQ(block.ProductName(), "M-470");
  EXPECT_EQ(block.Get(CounterField::DevicePresent), 1);
  // Total less base: 250000 - 120000 = 130000 for the roller, and 250000 - 245000 = 5000 for the
  // pad.
  EXPECT_EQ(block.Get(CounterField::RollerCount), 130000);
  EXPECT_EQ(block.Get(CounterField::RollerResetTime), -5) << "the time word sign-extended";
  // The pending flag is set although 130000 is below the threshold of 150000, so it does not mean
  // that the warning count was reached.
  EXPECT_EQ(block.Get(CounterField::RollerPending), 1);
  EXPECT_EQ(block.Get(CounterField::RollerThreshold), 150000);
  EXPECT_EQ(block.Get(CounterField::PadCount), 5000);
  EXPECT_EQ(block.Get(CounterField::PadResetTime), 1700000000);
  EXPECT_EQ(block.Get(CounterField::PadPending), 1);
  EXPECT_EQ(block.Get(CounterField::PadThreshold), 10000) << "no \"PadWarnCount\": the default";

  // The test's own block stays open across the unload, so what the plug-in leaves behind can still
  // be read: the presence flag drops and the roller count stays.
  UnloadPlugin();
  EXPECT_EQ(block.Get(CounterField::DevicePresent), 0);
  EXPECT_EQ(block.Get(CounterField::RollerCount), 130000);
}

TEST_F(CountersBlock, ABaseAboveTheTotalCountsNoSheetAndRaisesNoWarning) {
  // A device reset or replaced after its roller was: the base is above the total.
  ASSERT_EQ(simtest::RunSimulator({"--service-data=PaperSupply=10,RollerBaseCount=4000000000,PadBaseCount=11"}).exitCode,
            0);
  EXPECT_EQ(m_Initialize(nullptr, nullptr), 1);
  EXPECT_EQ(m_Arrival(m_Device.get()), 1);
  svc::SharedCounters block = Block();
  EXPECT_EQ(block.Get(CounterField::RollerCount), 0);
  EXPECT_EQ(block.Get(CounterField::PadCount), 0);
  EXPECT_LT(block.Get(CounterField::RollerCount), block.Get(CounterField::RollerThreshold));
  EXPECT_LT(block.Get(CounterField::PadCount), block.Get(CounterField::PadThreshold));
}

TEST_F(CountersBlock, ServiceDataThatNamesNoFieldOrNoValueIsRefusedWhole) {
  // In turn: an unknown name, a missing value, a negative total, an empty last entry, and 2^32,
  // one more than 32 bits hold. The reset times do take negative values, as the accepted call
  // below shows.
  for (const char* option : {"--service-data=NoSuchField=1", "--service-data=PaperSupply", "--service-data=PaperSupply=-1",
                             "--service-data=PaperSupply=1,", "--service-data=PadBaseCount=4294967296"}) {
    EXPECT_NE(simtest::RunSimulator({option}).exitCode, 0) << option;
  }
  EXPECT_EQ(simtest::RunSimulator({"--service-data=RollerResetTime=-1,PaperSupply=9"}).exitCode, 0);
  wire::ServiceDataPage bank0;
  // A READ(10) whose transfer length, bytes 6 to 8 with the high byte first, is 0x80, or 128
  // bytes.
  const uint8_t readBank0[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
  sti::StiEscapeScsi(m_Device.get(), readBank0, bank0.Bytes(), wire::StiDirection::In);
  EXPECT_EQ(bank0.Get(wire::ServiceField::PaperSupply), 9u);
  EXPECT_EQ(bank0.GetSigned(wire::ServiceField::RollerResetTime), -1);
}

TEST_F(CountersBlock, WithoutADeviceKeyTheThresholdsAreTheDefaultsAndAFailedArrivalKeepsOlderValues) {
  EXPECT_EQ(m_Initialize(nullptr, nullptr), 1);
  svc::SharedCounters block = Block();
  // A stale value to recognise: with the device unplugged the arrival cannot read new counters,
  // yet it still returns 1, writes the thresholds and marks the device present.
  block.Set(CounterField::RollerCount, 77);
  ASSERT_TRUE(m_Control.SetPlugged(false));
  EXPECT_EQ(m_Arrival(m_Device.get()), 1);
  EXPECT_EQ(block.Get(CounterField::RollerThreshold), 100000);
  EXPECT_EQ(block.Get(CounterField::PadThreshold), 10000);
  EXPECT_EQ(block.Get(CounterField::RollerCount), 77);
  EXPECT_EQ(block.Get(CounterField::DevicePresent), 1);
}

TEST(SharedCountersFile, IsAPrivateFileOfTheRunDirectoryAndAForeignLinkIsNotFollowed) {
  m470test::TestSysroot sysroot;
  const std::filesystem::path path = platform::memory::SharedMemory::PathOf(svc::kSharedCountersName);
  ASSERT_FALSE(path.empty());
  const std::filesystem::path target = sysroot.Root() / "elsewhere";
  std::ofstream(target) << "keep";
  // The link must be in place before the open, which has to fail rather than write through it to
  // the target.
  std::filesystem::create_symlink(target, path);
  svc::SharedCounters refused;
  EXPECT_LT(refused.Open(), 0);
  EXPECT_EQ(refused.Get(CounterField::RollerCount), 0) << "an unopened block reads 0";
  // Removes the link itself and not its target, so the next open can create a regular file there.
  std::filesystem::remove(path);

  svc::SharedCounters block;
  ASSERT_EQ(block.Open(), 0);
  struct stat st {};
  // lstat does not follow links, so a link left at this path would fail the regular-file check.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_size, 96);
  std::ifstream kept(target);
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "keep");
}

// Somebody else wrote the block: flags other than 0 and 1, and a name without its end, read as
// absent.
TEST(SharedCountersFile, ImplausibleFieldsReadAsAbsent) {
  m470test::TestSysroot sysroot;
  svc::SharedCounters block;
  ASSERT_EQ(block.Open(), 0);
  block.Set(CounterField::RollerPending, 2);
  block.Set(CounterField::DevicePresent, 1);
  EXPECT_EQ(block.Get(CounterField::RollerPending), 0);
  EXPECT_EQ(block.Get(CounterField::DevicePresent), 1);
  block.SetProductName(std::string(50, 'X'));
  EXPECT_EQ(block.ProductName(), std::string(35, 'X')) << "kept to 35 bytes and its end";
  {
    // Writes behind the block's back, through the file. Opening for both in and out keeps the
    // other fields, and the inner scope closes the stream, which flushes it before the name is
    // read.
    std::fstream file(platform::memory::SharedMemory::PathOf(svc::kSharedCountersName),
                      std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(svc::kProductNameOffset));
    const std::string unterminated(svc::kProductNameSize, 'Y');
    file.write(unterminated.data(), static_cast<std::streamsize>(unterminated.size()));
  }
  // The open block sees the change, and a name that fills its field without a terminator gives an
  // empty string instead of running into the bytes after it.
  EXPECT_EQ(block.ProductName(), "");
}

}  // namespace
