// The SCSI transport over the ASPI stand-in, loaded from the install tree, with the simulated
// M-470 on its bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevErrors.h"
#include "framework/device/SDKScsiC.h"
#include "platform/time/Clock.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/UiHooks.h"
#include "tests/framework/DeviceTestSupport.h"
#include "tests/host/sti/AspiTestSupport.h"
#include "wire/Bytes.h"
#include "wire/SenseData.h"

namespace {

using namespace devtest;
using ::testing::ElementsAre;
using platform::ui::IDCANCEL;
using platform::ui::IDRETRY;

// The name the bench knows the simulated device by. The fixture adds it under this name, Sim()
// looks it up by it, and placeDevice takes it to say which device goes to an address.
constexpr const char* kDevice = "M-470\\0000";
// TEST UNIT READY moves no data, so the tests send it where only the outcome of a command matters.
const uint8_t kTestUnitReady[6] = {0x00, 0, 0, 0, 0, 0};
const uint8_t kRezeroUnit[6] = {0x01, 0, 0, 0, 0, 0};  // not in the device's command set
// READ(10) with its transfer length big-endian in bytes 6 to 8: 00 00 80 is 128 bytes, the size of
// the page buffers below. The transfer limit test sends the same bytes with a far longer buffer,
// so there the length argument and not this field sets the data length.
const uint8_t kReadServiceData[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};

// The transport as a driver derives it: it sees every judgement that reaches the driver.
class JudgedScsi : public SDKScsiC {
 public:
  // The code is recorded before the base class runs, because the base throws on a failure and
  // nothing after that call would be reached.
  int32_t CheckError(int32_t code, const SDKStatusBlock* block) override {
    codes.push_back(code);
    return SDKScsiC::CheckError(code, block);
  }
  // Codes in the order they were judged. A command that succeeds leaves a 0 here, so an empty list
  // means that no judgement was made at all.
  std::vector<int32_t> codes;
};

// StartEnum has to come first, as it puts the walk back to its beginning. The two strings are
// reused from one round to the next, so a device that leaves the description alone would repeat
// the previous one in the list.
std::vector<std::string> Enumerate(SDKDevC& dev, std::vector<std::string>* descriptions = nullptr) {
  std::vector<std::string> names;
  std::string name;
  std::string description;
  dev.StartEnum();
  while (dev.NextDevice(&name, &description)) {
    names.push_back(name);
    if (descriptions) descriptions->push_back(description);
  }
  return names;
}

// The members are built in the order they are declared and destroyed in reverse. m_Scoped refers
// to m_Bench and so has to follow it. A transport made inside a test body is gone before the ASPI
// host and the bench are.
class DeviceAspi : public ::testing::Test {
 protected:
  // The hooks are reset on both sides of a test. A script or a queued answer left over would
  // answer the next test's boxes, and the scripts below capture locals by reference that die with
  // the test body.
  DeviceAspi() {
    m_Bench.Add(kDevice);
    platform::ui::ResetUiHooks();
  }
  ~DeviceAspi() override { platform::ui::ResetUiHooks(); }

  m470sim::Simulator& Sim() { return m_Bench.Sim(kDevice); }
  // Needs at least one received command, since back() on an empty list is undefined. It reads the
  // newest one, so call it directly after the command of interest.
  uint32_t LastDataLength() { return Sim().Received()->back().dataLength; }

  aspitest::StagedSysroot m_Sysroot;
  Bench m_Bench;
  ScopedBench m_Scoped{m_Bench};
  aspitest::AspiHost m_Aspi;
};

TEST_F(DeviceAspi, InitialisationFindsTheLayerItsAdaptersAndItsVersion) {
  // The empty slot sits in the middle on purpose: it still counts towards the three adapters, and
  // AdapterPresent is what tells it apart. The masks 0x0003 and 0x001F make the larger one decide
  // the alignment: 31 + 1 = 32.
  const AspiHostAdapter adapters[] = {
      aspitest::AspiHost::Adapter("M470 SIM ASPI", 0x0003, 17),
      aspitest::AspiHost::Adapter("", 0, 0, 0xFF),  // an empty slot
      aspitest::AspiHost::Adapter("SECOND", 0x001F, 17),
  };
  m_Aspi.setAdapters(3, adapters);
  SDKScsiC dev;
  dev.Initialize(0);
  EXPECT_FALSE(dev.AspiMissing());
  EXPECT_EQ(dev.GetAdapterCount(), 3);
  EXPECT_TRUE(dev.AdapterPresent(0));
  EXPECT_FALSE(dev.AdapterPresent(1));
  EXPECT_TRUE(dev.AdapterPresent(2));
  EXPECT_EQ(dev.GetAspiVersion(), 0x0004003Cu) << "4.60";
  EXPECT_TRUE(dev.NewerAspi());
  EXPECT_EQ(dev.GetAlignment(), 32) << "the largest mask that is at least the alignment, plus one";
  EXPECT_EQ(dev.GetTimeout(), SDKScsiC::kDefaultTimeoutMs);
  EXPECT_EQ(dev.GetSenseLength(), 14);

  dev.SelectDevice("SCSI 0");
  dev.Inquiry(36);
  // The alignment is kept for the buffers the transport hands to the layer, not just reported: the
  // address of the INQUIRY data is a multiple of 32.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(dev.GetInquiryData().data()) % 32, 0u);

  // Masks of 0 leave an alignment below 2, which becomes 16; version 4.4 is not a newer layer.
  const AspiHostAdapter plain[] = {aspitest::AspiHost::Adapter("PLAIN", 0, 17)};
  m_Aspi.setAdapters(1, plain);
  // The file version holds the major number in its top 16 bits and the minor number in the next
  // 16. GetAspiVersion gives that upper half, so 4.4 reads as 0x00040004, as 4.60 read as
  // 0x0004003C above.
  m_Aspi.setFileVersion(uint64_t{4} << 48 | uint64_t{4} << 32);
  SDKScsiC other;
  other.Initialize(0);
  EXPECT_EQ(other.GetAlignment(), 16);
  EXPECT_EQ(other.GetAspiVersion(), 0x00040004u);
  EXPECT_FALSE(other.NewerAspi());
}

TEST_F(DeviceAspi, ALayerWithoutAdaptersIsUnusableUnlessShiftAndCtrlAreHeld) {
  m_Aspi.setAdapters(0, nullptr);
  SDKScsiC dev;
  dev.Initialize(0);
  EXPECT_TRUE(dev.AspiMissing());
  EXPECT_TRUE(dev.AspiUnusable());
  EXPECT_TRUE(Enumerate(dev).empty());

  // The keys must be down before Initialize, which is where the layer is judged. With them held,
  // the same empty layer is not reported missing and the list offers the simulated connection.
  platform::ui::ScopedKeys keys({platform::ui::VK_SHIFT, platform::ui::VK_CONTROL});
  SDKScsiC simulated;
  simulated.Initialize(0);
  EXPECT_FALSE(simulated.AspiMissing());
  EXPECT_EQ(simulated.GetAdapterCount(), 0);
  EXPECT_THAT(Enumerate(simulated), ElementsAre("None"));
}

TEST_F(DeviceAspi, TheProbeWalkListsEveryAnsweringAddress) {
  // The M-470 at target 4 of adapter 0 and at target 3 LUN 2 of adapter 1.
  const AspiHostAdapter adapters[] = {aspitest::AspiHost::Adapter("A0", 3, 17), aspitest::AspiHost::Adapter("A1", 3, 17)};
  m_Aspi.setAdapters(2, adapters);
  m_Bench.Add("M-470\\0001");
  // The arguments are adapter, target, LUN and device. The result is asserted because the walks
  // below mean nothing if the device was not placed.
  ASSERT_EQ(m_Aspi.placeDevice(0, 4, 0, kDevice), 1);
  ASSERT_EQ(m_Aspi.placeDevice(1, 3, 2, "M-470\\0001"), 1);

  SDKScsiC dev;
  dev.Initialize(0);
  std::vector<std::string> descriptions;
  // Without the LUN option only LUN 0 of each target is probed, so the device at LUN 2 of adapter
  // 1 stays unseen. The name leaves out adapter 0.
  EXPECT_THAT(Enumerate(dev, &descriptions), ElementsAre("SCSI 4"));
  ASSERT_EQ(descriptions.size(), 1u);
  // The description starts with the device type as three digits, followed by the vendor padded to
  // 8 characters, which makes the 11 compared here. The full 31 agree with 3 + 8 + 16 + 4: type,
  // vendor, product and revision of a standard INQUIRY.
  EXPECT_EQ(descriptions[0].substr(0, 11), "006TARVO   ");
  EXPECT_EQ(descriptions[0].size(), 31u);
  EXPECT_FALSE(dev.IsSimulated());

  SDKScsiC luns;
  luns.Initialize(SDKScsiC::kOptionWalkLuns);
  // With the option on, each name carries its LUN, even LUN 0, while the adapter still shows only
  // when it is not 0.
  EXPECT_THAT(Enumerate(luns), ElementsAre("SCSI 4:0", "SCSI 1-3:2"));

  // The walk puts back the address selected before it.
  luns.SelectDevice("SCSI 1-3:2");
  Enumerate(luns);
  // Adapter, target and LUN are packed one byte each, so 1-3:2 becomes 0x010302.
  EXPECT_EQ(luns.SaveAddress(), 0x010302u);
  luns.Inquiry(36);
  // Bytes 16 to 20 begin the product name. Reading it shows that the next command really goes to
  // the restored address and not to the last one probed.
  EXPECT_EQ(std::string(luns.GetInquiryData().begin() + 16, luns.GetInquiryData().begin() + 21), "M-470");
}

TEST_F(DeviceAspi, ProbesAreJudgedByTheTransportNotTheDriver) {
  JudgedScsi dev;
  dev.Initialize(0);
  EXPECT_THAT(Enumerate(dev), ElementsAre("SCSI 0"));
  // One adapter has 16 targets and only target 0 answers. If the 15 misses went through
  // CheckError, an enumeration would throw or look to the driver like a row of failures.
  EXPECT_TRUE(dev.codes.empty()) << "fifteen empty addresses were probed";
  EXPECT_TRUE(dev.Match("06", "1", 1));

  dev.SelectDevice("SCSI 0");
  dev.ExecNone(kTestUnitReady, 0);
  // The single 0 belongs to ExecNone. The Match call before it added nothing, so its commands are
  // not judged by the driver either.
  EXPECT_THAT(dev.codes, ElementsAre(0));
}

TEST_F(DeviceAspi, MatchReadsMoreInquiryBytesWhenItNeedsThem) {
  SDKScsiC dev;
  dev.Initialize(0);
  dev.SelectDevice("SCSI 0");
  // Leaves a single byte of INQUIRY data, so the 13-byte match below cannot be decided from what
  // is there.
  dev.Inquiry(1);
  // Bytes 8-12 are "TARVO"; the "O" is 0x4F.
  const std::string zeros(22, '0');
  // The text describes 13 bytes: 06, then 22 zeros for bytes 1 to 11, then 4F. The mask has a 1
  // only at bytes 0 and 12, so the zeros are never compared with the vendor name between them.
  EXPECT_TRUE(dev.Match("06" + zeros + "4F", "1000000000001", 13));
  EXPECT_EQ(dev.GetInquiryData().size(), 13u);
  EXPECT_FALSE(dev.Match("06" + zeros + "4f", "1000000000001", 13)) << "lower-case hex never matches";
  EXPECT_FALSE(dev.Match("07", "1", 1));
  // With no device at the address the fetch fails, and Match turns that into false instead of
  // letting the error out.
  dev.SelectDevice("SCSI 5");
  EXPECT_FALSE(dev.Match("06", "1", 1)) << "nothing answers there";
}

TEST_F(DeviceAspi, CommandsRunAndFailuresCarryTheirSense) {
  JudgedScsi dev;
  dev.Initialize(0);
  dev.SelectDevice("SCSI 0");
  // The 0xAA filling makes arriving data visible: the page must differ from it after the read.
  std::vector<uint8_t> page(128, 0xAA);
  dev.ExecRead(kReadServiceData, page.data(), 128);
  EXPECT_EQ(LastDataLength(), 128u);
  EXPECT_NE(page, std::vector<uint8_t>(128, 0xAA));

  EXPECT_EQ(m470test::ThrownCode([&] { dev.ExecNone(kRezeroUnit, 0); }), ERR_DEVICE_CHECK_CONDITION);
  // The field is longer than the sense data the transport hands over, so the bytes from 32 on can
  // show that the rest of the block is zero and not leftovers.
  SDKCmdC sense("SenseData", std::vector<SDKCmdFieldSpec>{SDKCmdReserved("bytes", 40)});
  dev.GetSense(sense);
  // 14 is the default sense length. The key decoded from those bytes is the device's answer to an
  // operation code it does not know.
  const auto decoded = wire::DecodeSense(sense.GetBytes().first(14));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->senseKey, wire::kSenseIllegalRequest);
  EXPECT_THAT(std::vector<uint8_t>(sense.GetBytes().begin() + 32, sense.GetBytes().end()), ::testing::Each(0))
      << "at most 32 sense bytes";

  // Selecting an empty address succeeds; only the command finds out. Target 3 of an existing
  // adapter gives "not present", while adapter 5, which does not exist, has a code of its own.
  dev.SelectDevice("SCSI 3");
  EXPECT_EQ(m470test::ThrownCode([&] { dev.ExecNone(kTestUnitReady, 0); }), ERR_DEVICE_NOT_PRESENT);
  dev.SelectDevice("SCSI 5-0");
  EXPECT_EQ(m470test::ThrownCode([&] { dev.ExecNone(kTestUnitReady, 0); }), ERR_DEVICE_INVALID_ADAPTER);
}

TEST_F(DeviceAspi, ADeviceAnotherHolderLockedAnswersBusy) {
  DriverDevice sti;
  sti.Initialize(0);
  sti.SelectDevice("STI - 0000");
  // The reference taken through the STI transport locks the device, and the ASPI side meets that
  // lock as a busy answer.
  sti.AddRef();
  SDKScsiC dev;
  dev.Initialize(0);
  dev.SelectDevice("SCSI 0");
  EXPECT_EQ(m470test::ThrownCode([&] { dev.ExecNone(kTestUnitReady, 0); }), ERR_DEVICE_BUSY);
  sti.Release();
  // Works without selecting again: a busy answer leaves the ASPI transport's selection as it was.
  dev.ExecNone(kTestUnitReady, 0);
}

TEST_F(DeviceAspi, TheTimeOutIsSentInWholeSecondsWhenItChanges) {
  SDKScsiC dev;
  dev.Initialize(0);
  dev.SelectDevice("SCSI 0");
  // Selecting a device sends no time-out. It goes out with the first command after it.
  EXPECT_EQ(m_Aspi.targetTimeout(0, 0, 0), 0u);
  dev.ExecNone(kTestUnitReady, 0);
  EXPECT_EQ(m_Aspi.targetTimeout(0, 0, 0), 5u);
  // SetTimeout returns the previous value and sends nothing by itself. 12001 ms is rounded up to
  // 13 seconds, so the layer never gives up earlier than asked.
  EXPECT_EQ(dev.SetTimeout(12001), SDKScsiC::kDefaultTimeoutMs);
  dev.ExecNone(kTestUnitReady, 0);
  EXPECT_EQ(m_Aspi.targetTimeout(0, 0, 0), 13u);
}

TEST_F(DeviceAspi, TheTransferLimitComesFromTheAdapterOfANewerLayer) {
  struct Case {
    const char* what;
    const char* identifier;
    uint32_t units;
    uint64_t version;
    uint32_t limit;
  };
  constexpr uint64_t k460 = uint64_t{4} << 48 | uint64_t{60} << 32;
  constexpr uint64_t k500 = uint64_t{5} << 48;
  constexpr uint64_t k404 = uint64_t{4} << 48 | uint64_t{4} << 32;
  // The limit is one unit less than reported, in units of 4096 bytes: 17 gives 16 * 4096 = 65536
  // and 3 gives 8192. One unit leaves 0, which counts as no limit, and 0 units wrap to 0xFFFFF000.
  // The named adapters are matched in either case, and text may follow the name.
  const Case cases[] = {
      {"17 units", "M470 SIM ASPI", 17, k460, 65536},
      {"version 5", "M470 SIM ASPI", 3, k500, 8192},
      {"one unit tells nothing", "M470 SIM ASPI", 1, k460, SDKScsiC::kNoTransferLimit},
      {"no units wrap below the top", "M470 SIM ASPI", 0, k460, 0xFFFFF000},
      {"an older layer", "M470 SIM ASPI", 17, k404, SDKScsiC::kNoTransferLimit},
      {"adpu160m has none", "ADPU160M Ultra", 17, k460, SDKScsiC::kNoTransferLimit},
      {"kf650 has none", "kf650", 17, k460, SDKScsiC::kNoTransferLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AspiHostAdapter adapter = aspitest::AspiHost::Adapter(c.identifier, 3, c.units);
    m_Aspi.setAdapters(1, &adapter);
    m_Aspi.setFileVersion(c.version);
    SDKScsiC dev;
    // Layer and version are set before the transport exists, so each case is read afresh by its
    // own Initialize and SelectDevice.
    dev.Initialize(0);
    dev.SelectDevice("SCSI 0");
    EXPECT_EQ(dev.GetMaxTransfer(), c.limit);
  }

  // A read longer than the limit asks the device for the limit.
  const AspiHostAdapter adapter = aspitest::AspiHost::Adapter("M470 SIM ASPI", 3, 17);
  m_Aspi.setAdapters(1, &adapter);
  m_Aspi.setFileVersion(k460);
  SDKScsiC dev;
  dev.Initialize(0);
  dev.SelectDevice("SCSI 0");
  std::vector<uint8_t> big(100000);
  dev.ExecRead(kReadServiceData, big.data(), static_cast<uint32_t>(big.size()));
  EXPECT_EQ(LastDataLength(), 65536u);
  // READ(6) is not in the device's set; what it was asked for still shows.
  EXPECT_EQ(m470test::ThrownCode([&] { dev.ReadData(big.data(), 100000); }), ERR_DEVICE_CHECK_CONDITION);
  const auto received = *Sim().Received();
  // Searched from the newest command backwards by operation code, so READ(6) need not be the last
  // thing the device received.
  const auto read6 = std::find_if(received.rbegin(), received.rend(), [](const auto& c) { return c.cdb[0] == 0x08; });
  ASSERT_NE(read6, received.rend());
  EXPECT_EQ(read6->dataLength, 65536u);
  // The 24-bit length in the command itself is cut as well: 65536 is 01 00 00 in bytes 2 to 4. A
  // command still asking for 100000 would disagree with the buffer behind it.
  EXPECT_EQ(wire::LoadBE24(&read6->cdb[2]), 65536u);
}

TEST_F(DeviceAspi, TransferBufferSearchStepsDownBy8K) {
  struct Case {
    uint32_t asked;
    uint32_t layerLimit;
    bool newer;
    bool got;
    uint32_t size;
  };
  // The search starts from the size asked for or the transfer limit, whichever is smaller, and
  // goes down 8192 at a time until the layer agrees. With 500000 allowed, 524288, 516096 and
  // 507904 fail and 499712 fits. With 1000 allowed, even 8192 is too much and the search ends
  // without a buffer.
  const Case cases[] = {
      {0, 512 * 1024, false, true, 0x80000},       // 0 asks for 512 KB
      {0x80000, 512 * 1024, false, true, 0x80000},  // above 0x7FFFF too
      {0, 500000, false, true, 0x80000 - 3 * 8192},
      {0, 50000, true, true, 49152},  // from the 64 KB transfer limit: 65536, 57344, 49152
      {4096, 512 * 1024, true, true, 4096},
      {0, 1000, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked << " " << c.layerLimit);
    m_Aspi.setBufferLimit(c.layerLimit);
    m_Aspi.setFileVersion(c.newer ? uint64_t{4} << 48 | uint64_t{60} << 32 : uint64_t{4} << 48);
    SDKScsiC dev;
    dev.Initialize(0);
    dev.SelectDevice("SCSI 0");
    EXPECT_EQ(dev.AllocTransferBuffer(c.asked), c.got);
    EXPECT_EQ(dev.GetTransferBuffer().size(), c.size);
    // A second buffer replaces the first, and Terminate gives it back.
    if (c.got) {
      EXPECT_TRUE(dev.AllocTransferBuffer(c.asked));
    }
    // Also runs in the case that got no buffer, so Terminate has to cope with having nothing to
    // give back.
    dev.Terminate();
    EXPECT_TRUE(dev.GetTransferBuffer().empty());
  }
}

TEST_F(DeviceAspi, RescanReachesEveryPresentAdapter) {
  const AspiHostAdapter adapters[] = {aspitest::AspiHost::Adapter("A0", 3, 17),
                                      aspitest::AspiHost::Adapter("", 0, 0, 0xFF),
                                      aspitest::AspiHost::Adapter("A2", 3, 17)};
  m_Aspi.setAdapters(3, adapters);
  SDKScsiC dev;
  dev.Initialize(0);
  EXPECT_THAT(Enumerate(dev), ElementsAre("SCSI 0"));

  // A device placed since is seen after the rescan.
  ASSERT_EQ(m_Aspi.placeDevice(2, 6, 0, kDevice), 1);
  dev.RescanBus();
  EXPECT_EQ(m_Aspi.rescanCount(0), 1u);
  // The empty slot is passed over: a rescan is asked only of adapters that are present.
  EXPECT_EQ(m_Aspi.rescanCount(1), 0u);
  EXPECT_EQ(m_Aspi.rescanCount(2), 1u);
  // Placing the device moved it, so its old address no longer answers and only the new one is
  // listed.
  EXPECT_THAT(Enumerate(dev), ElementsAre("SCSI 2-6"));
}

// A hung command: the user is asked whether to keep waiting, in virtual time.
class DeviceAspiHung : public DeviceAspi {
 protected:
  // The stall comes last because the command before it must finish on this thread, where nobody
  // would be left to move the virtual clock.
  DeviceAspiHung() {
    m_Dev.Initialize(0);
    m_Dev.SelectDevice("SCSI 0");
    m_Dev.ExecNone(kTestUnitReady, 0);  // the time-out is sent
    m_Aspi.stall(1);
  }

  // Runs a command on another thread; the test moves the clock.
  std::future<int32_t> Start(const std::function<void()>& command) {
    // The async policy forces a real thread. A deferred call would not start until get(), after
    // the clock steps that wait for it. ThrownCode turns a thrown error into the result, and 0
    // means nothing was thrown. What the command captures by reference must live until get().
    return std::async(std::launch::async, [command] { return m470test::ThrownCode(command); });
  }
  // Waits until the command is blocked on the clock before moving it, or the time could pass
  // before the wait has begun. The assertion leaves only this helper when it fails; the test
  // itself goes on.
  void PassMs(uint64_t ms) {
    ASSERT_TRUE(m_Clock.AwaitWaiters(1));
    m_Clock.Advance(ms);
  }

  // Declared before the scope that installs it and before the device, so the device is destroyed
  // while the virtual clock is still in place.
  platform::VirtualClock m_Clock;
  platform::ScopedClock m_ScopedClock{m_Clock};
  JudgedScsi m_Dev;
  std::vector<platform::ui::MessageBoxCall> m_Boxes;
};

TEST_F(DeviceAspiHung, CancelAbortsTheCommandAndReportsATimeOut) {
  platform::ui::SetMessageBoxScript([&](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
    m_Boxes.push_back(call);
    // The box is counted before the answer is chosen, so the first two get Retry and the third
    // gets Cancel. That matches the three clock steps below.
    return m_Boxes.size() < 3 ? IDRETRY : IDCANCEL;
  });
  std::vector<uint8_t> data(128, 0xAA);
  auto result = Start([&] { m_Dev.ExecRead(kReadServiceData, data.data(), 128); });
  // The first box appears only after the time-out and the grace period together. Each Retry then
  // buys one more retry period.
  PassMs(SDKScsiC::kDefaultTimeoutMs + SDKScsiC::kHungGraceMs);
  PassMs(SDKScsiC::kHungRetryMs);
  PassMs(SDKScsiC::kHungRetryMs);
  // get() also orders the threads: m_Boxes and the recorded codes are written by the command's
  // thread and are read here only after it has finished.
  EXPECT_EQ(result.get(), ERR_DEVICE_TIMEOUT);
  ASSERT_EQ(m_Boxes.size(), 3u);
  EXPECT_EQ(m_Boxes[0].caption, "SCSI Command Hung");
  EXPECT_EQ(m_Boxes[0].text,
            "Retry means wait for command to abort, Cancel means exit loop.  Note that cancelling may cause "
            "unexpected results including crashing your computer");
  EXPECT_EQ(m_Boxes[0].type,
            platform::ui::MB_RETRYCANCEL | platform::ui::MB_ICONWARNING | platform::ui::MB_DEFBUTTON2);
  EXPECT_EQ(m_Boxes[0].owner, platform::ui::HWND{});
  EXPECT_EQ(m_Dev.codes.back(), ERR_DEVICE_TIMEOUT);

  // The layer holds nothing of ours any more: letting it go on changes nothing.
  EXPECT_EQ(m_Aspi.pendingCount(), 0u);
  EXPECT_EQ(m_Aspi.completeStalled(), 0u);
  // The buffer still holds its filling, so the given-up request did not write into memory the
  // caller may have released by then.
  EXPECT_THAT(data, ::testing::Each(uint8_t{0xAA}));
}

// Nobody answers the box (no screen, no script): its default ends the wait, and the command
// fails as timed out. The layer's request is given up; should the default keep waiting, the third
// box lets the command end so that the test ends too.
TEST_F(DeviceAspiHung, ABoxNobodyAnswersEndsTheWait) {
  // Atomic because the box script counts on the command's thread while the test runs on its own.
  std::atomic<int> boxes{0};
  platform::ui::SetMessageBoxScript([&](const platform::ui::MessageBoxCall&) -> std::optional<int> {
    if (++boxes == 3) m_Aspi.completeStalled();
    return std::nullopt;
  });
  auto result = Start([&] { m_Dev.ExecNone(kTestUnitReady, 0); });
  PassMs(SDKScsiC::kDefaultTimeoutMs + SDKScsiC::kHungGraceMs);
  // A fixed number of clock steps would not do: PassMs expects a waiter, and in the expected run
  // none comes after the first box. The loop advances only when someone waits, so it ends whether
  // the default stops or continues.
  while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (m_Clock.Waiters() > 0) m_Clock.Advance(SDKScsiC::kHungRetryMs);
    std::this_thread::yield();
  }
  EXPECT_EQ(result.get(), ERR_DEVICE_TIMEOUT);
  EXPECT_EQ(boxes.load(), 1);
  EXPECT_EQ(m_Aspi.pendingCount(), 0u);
}

TEST_F(DeviceAspiHung, ACommandThatEndsWhileTheUserWaitsStillFails) {
  platform::ui::SetMessageBoxScript([&](const platform::ui::MessageBoxCall& call) -> std::optional<int> {
    m_Boxes.push_back(call);
    // The command completes while the second box is open, and the Retry that follows leads into
    // one more wait. That is why a third clock step is needed although no third box appears.
    if (m_Boxes.size() == 2) m_Aspi.completeStalled();
    return IDRETRY;
  });
  auto result = Start([&] { m_Dev.ExecNone(kTestUnitReady, 0); });
  PassMs(SDKScsiC::kDefaultTimeoutMs + SDKScsiC::kHungGraceMs);
  PassMs(SDKScsiC::kHungRetryMs);
  PassMs(SDKScsiC::kHungRetryMs);
  EXPECT_EQ(result.get(), ERR_DEVICE_TIMEOUT);
  EXPECT_EQ(m_Boxes.size(), 2u) << "no box once the command has ended";

  // After the failure the same transport runs a normal command again, with no new selection or
  // Initialize.
  m_Aspi.stall(0);
  m_Dev.ExecNone(kTestUnitReady, 0);
}

TEST_F(DeviceAspiHung, AHungProbeFindsNoDevice) {
  platform::ui::QueueMessageBoxAnswer(IDCANCEL);
  // Drops the 0 recorded by the fixture's own command, so the list below speaks for the probes
  // alone.
  m_Dev.codes.clear();
  auto result = Start([&] { EXPECT_TRUE(Enumerate(m_Dev).empty()); });
  PassMs(SDKScsiC::kDefaultTimeoutMs + SDKScsiC::kHungGraceMs);
  // 0 means that no error left the walk: the timed-out probe counts as an address without a
  // device.
  EXPECT_EQ(result.get(), 0);
  EXPECT_TRUE(m_Dev.codes.empty()) << "the driver does not judge a probe";
  EXPECT_EQ(m_Aspi.pendingCount(), 0u);
}

TEST_F(DeviceAspi, TheStiTransportFallsBackToAspiDevices) {
  // No STI device is accepted, so the ASPI walk lists the M-470 by its address.
  class NoStiDevices : public DriverDevice {
   public:
    bool AcceptStiDevice(const SDKStiDeviceRecord&) override { return false; }
  } dev;
  dev.Initialize(0);
  EXPECT_THAT(Enumerate(dev), ElementsAre("SCSI 0"));
  dev.SelectDevice("SCSI 0");
  // The form of the name picks the transport: a "SCSI" name sends the commands that follow over
  // ASPI, even in a driver built on the STI transport.
  EXPECT_TRUE(dev.IsAspiSelected());
  dev.Inquiry(36);
  EXPECT_EQ(std::string(dev.GetInquiryData().begin() + 16, dev.GetInquiryData().begin() + 21), "M-470");
  EXPECT_EQ(m470test::ThrownCode([&] { dev.ExecNone(kRezeroUnit, 0); }), ERR_DEVICE_CHECK_CONDITION);
  // The transfer buffer comes from the ASPI side as well, since an ASPI device is selected.
  EXPECT_TRUE(dev.AllocTransferBuffer(0));
}

}  // namespace
