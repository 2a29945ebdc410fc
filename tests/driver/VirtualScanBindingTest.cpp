// The model's virtual scanner binding: the library bound at the start, every command routed
// through it, its results turned into the driver's codes, and its device commands reaching the
// device through the driver's callbacks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "driver/commands/SenseTable.h"
#include "platform/lock/DeviceLock.h"
#include "tests/driver/CommandTestSupport.h"
#include "tests/support/ThrownCode.h"
#include "tests/support/TestFixtures.h"

namespace {

namespace fs = std::filesystem;
using cmdtest::CommandTest;

// The driver opened and started as DivOrod does it.
void Start(BrskDriverC& driver) {
  driver.NewDriver();
  drivertest::StartLikeDivOrod(driver);
}

// The install folder carries the module's own name, so a test program looks under its own name,
// and a file put at this path is what the next start loads.
fs::path ModuleVirtualScanner() {
  return platform::folders::InstallRoot() / SDKGetModuleName() / "libOxaVS.so";
}

// Fixed-format sense data: key, ILI with its residue, ASC and ASCQ.
std::array<uint8_t, 14> Sense(uint8_t key, uint16_t qualifier, bool ili = false, uint32_t residue = 0) {
  std::array<uint8_t, 14> sense{};
  sense[0] = 0x70;
  // The key sits in the low four bits and ILI is bit 0x20 of the same byte, so key 0 with ILI
  // gives 0x20.
  sense[2] = static_cast<uint8_t>(key | (ili ? 0x20 : 0));
  // The residue goes in high byte first: 0x100 becomes 00 00 01 00 in bytes 3 to 6.
  sense[3] = static_cast<uint8_t>(residue >> 24);
  sense[4] = static_cast<uint8_t>(residue >> 16);
  sense[5] = static_cast<uint8_t>(residue >> 8);
  sense[6] = static_cast<uint8_t>(residue);
  // The additional length counts the bytes after this one: 8 + 6 = 14, the whole array.
  sense[7] = 6;
  // A qualifier joins both codes: 0x8001 gives ASC 0x80 and ASCQ 0x01.
  sense[12] = static_cast<uint8_t>(qualifier >> 8);
  sense[13] = static_cast<uint8_t>(qualifier);
  return sense;
}

TEST_F(CommandTest, CommandsGoThroughTheVirtualScannerToTheDevice) {
  Start(Driver());
  ASSERT_TRUE(Members().UseVirtualScanner.load());
  ASSERT_TRUE(Driver().VirtualScan().IsBound());
  // Forgets whatever the start sent, so that the exact comparison below sees the one command
  // alone.
  Sim().ClearReceived();
  EXPECT_EQ(Driver().TestUnitReady(), 0);
  EXPECT_EQ(Opcodes(), std::vector<uint8_t>{0x00});
  Driver().EndDriver();
}

TEST_F(CommandTest, ADeviceConditionReachesTheVirtualScannerAndComesBackAsItsCode) {
  Start(Driver());
  ASSERT_TRUE(Sim().InjectSense(0x2, 0x0401));
  // Taken from the driver's own table, so the test checks the way the sense travels and not the
  // table's entries.
  const int32_t expected = LookUpSense(0x2, 0x0401);
  EXPECT_EQ(Driver().TestUnitReady(), expected);
  Driver().EndDriver();
}

// A scripted virtual scanner in the module's install folder.
class ScriptedVirtualScan : public CommandTest {
 protected:
  // The library is bound during the start, so the scripted one has to be in place before a test
  // body calls Start.
  void SetUp() override { Place(m470test::FixturePath("FIXTURE_SCRIPTED_VS")); }
  void TearDown() override {
    // Gives back the reference Script took with dlopen; kept, it would hold the library loaded
    // past this test.
    if (m_Handle) dlclose(m_Handle);
  }

  static void Place(const std::string& fixture) {
    // A library may already lie there, and copy_file would fail on an existing file without this
    // option.
    fs::copy_file(fixture, ModuleVirtualScanner(), fs::copy_options::overwrite_existing);
  }
  // The placed library as the driver loaded it.
  template <class F>
  F* Script(const char* name) {
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so the test talks to the
    // driver's copy with its state and never loads one itself. Before Start the result is null,
    // which is not kept: the next call tries again.
    if (!m_Handle) m_Handle = dlopen(ModuleVirtualScanner().c_str(), RTLD_NOW | RTLD_NOLOAD);
    return m_Handle ? reinterpret_cast<F*>(dlsym(m_Handle, name)) : nullptr;
  }
  // Sets what the scripted library answers to the next command, with sense data if given. Start
  // must have run, or the lookup fails. The tests keep the sense array alive until the command has
  // returned.
  void Next(int32_t result, const std::array<uint8_t, 14>* sense = nullptr) {
    auto* next = Script<void(int32_t, const uint8_t*)>("ScriptNextResult");
    ASSERT_NE(next, nullptr);
    next(result, sense ? sense->data() : nullptr);
  }

  void* m_Handle = nullptr;
};

TEST_F(ScriptedVirtualScan, WithoutTheRoutingFlagTheLibraryIsNeverCalled) {
  Start(Driver());
  auto* commands = Script<int32_t()>("ScriptCommands");
  ASSERT_NE(commands, nullptr);
  // The start may send commands of its own, so the test compares against this count rather than
  // zero.
  const int32_t before = commands();
  Driver().TestUnitReady();
  EXPECT_EQ(commands(), before + 1);
  // From here the count must stand still while the device still receives the opcode.
  Members().UseVirtualScanner.store(false);
  Sim().ClearReceived();
  EXPECT_EQ(Driver().TestUnitReady(), 0);
  EXPECT_EQ(commands(), before + 1);
  EXPECT_EQ(Opcodes(), std::vector<uint8_t>{0x00});  // straight to the device
  Driver().EndDriver();
}

TEST_F(ScriptedVirtualScan, ResultsBecomeTheDriversCodes) {
  Start(Driver());
  SetTraceLogMode(kTraceLogReopen);  // the open read "WriteLog" off
  Next(-4997);
  EXPECT_EQ(Driver().TestUnitReady(), ZIZ_ERR_NOMEM);
  EXPECT_EQ(TraceLines("Error -4997 occurred in VirtualScanner").size(), 1u);

  // Key 0 with ILI and a residue of 0x100 is a short read: the code is the end of the page, and
  // the 0x100 missing is kept in the driver's member.
  const auto shortRead = Sense(0x0, 0, true, 0x100);
  Next(-4999, &shortRead);
  EXPECT_EQ(Driver().TestUnitReady(), kErrEndOfPage);
  EXPECT_EQ(Members().m_ShortReadResidue, 0x100u);

  // Without ILI the key and qualifier decide, through the same table as a sense from the device.
  const auto jam = Sense(0x3, 0x8001);
  Next(-4999, &jam);
  EXPECT_EQ(Driver().TestUnitReady(), LookUpSense(0x3, 0x8001));

  Next(-4426);  // any other code as it comes
  EXPECT_EQ(Driver().TestUnitReady(), -4426);
  // A success after the failures shows that no earlier code or sense lingers.
  Next(0);
  EXPECT_EQ(Driver().TestUnitReady(), 0);
  Driver().EndDriver();
}

TEST_F(ScriptedVirtualScan, RunningOutOfMemoryPutsTheProcessesMemoryMapIntoTheTrace) {
  Start(Driver());
  SetTraceLogMode(kTraceLogReopen);
  const auto stackLines = [this] {
    size_t n = 0;
    // The process's memory map names the main thread's stack on one line, so the number of such
    // lines tells how many maps were written.
    for (const std::string& line : TraceLines("")) n += line.find("[stack]") != std::string::npos ? 1 : 0;
    return n;
  };
  // Another error first, to show that the map belongs to -4997 alone.
  Next(-4426);
  Driver().TestUnitReady();
  EXPECT_EQ(stackLines(), 0u);
  Next(-4997);
  EXPECT_EQ(Driver().TestUnitReady(), ZIZ_ERR_NOMEM);
  EXPECT_EQ(stackLines(), 1u);
  Driver().EndDriver();
}

TEST_F(CommandTest, ALibraryWithoutAnExportOrNoLibraryIsRefused) {
  fs::copy_file(m470test::FixturePath("FIXTURE_SCRIPTED_VS_INCOMPLETE"), ModuleVirtualScanner(),
                fs::copy_options::overwrite_existing);
  Driver().NewDriver();
  // StartDriver is called directly to catch its code: -4703 for a library that lacks an export,
  // against -4702 below when there is no file.
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().StartDriver(); }), -4703);
  // The failed start took the device; its end gives it back.
  EXPECT_TRUE(platform::lock::DeviceLock::IsHeld(Driver().DeviceMutexName(1)));
  Driver().EndDriver();
  EXPECT_FALSE(platform::lock::DeviceLock::IsHeld(Driver().DeviceMutexName(1)));
  EXPECT_FALSE(platform::lock::DeviceLock::IsHeld(Driver().DeviceMutexName(2)));
  EXPECT_FALSE(Driver().HasStiThread());
  // The first driver goes before a second one is connected for the other half of the test.
  m_Driver.reset();

  fs::remove(ModuleVirtualScanner());
  BrskDriverC driver;
  Connect(driver);
  driver.NewDriver();
  EXPECT_EQ(m470test::ThrownCode([&] { driver.StartDriver(); }), -4702);
  driver.EndDriver();
}

}  // namespace
