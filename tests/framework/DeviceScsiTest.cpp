/*
 * Tests the SCSI transport where no ASPI layer is present. The static helpers come first: command
 * lengths, device names, status mapping, the address walk and the INQUIRY match, which need no
 * device object. Then a transport without a layer must list nothing and fail its commands with a
 * clear code. The simulated device accepts commands and reads zeros.
 */
#include "framework/device/SDKScsiC.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "framework/SDKErrors.h"
#include "framework/device/SDKDevErrors.h"
#include "platform/ui/KeyState.h"
#include "tests/support/ThrownCode.h"

namespace {

// The top three bits of the operation code choose the length: 0x28 >> 5 is group 1, 10 bytes.
// Groups 3 and 4 (0x7F, 0x9F) give 0, which means the length is unknown and the command is
// refused.
TEST(DeviceScsi, CommandLengthByOperationCodeGroup) {
  const std::pair<uint8_t, uint32_t> cases[] = {
      {0x00, 6}, {0x12, 6}, {0x28, 10}, {0x55, 10}, {0x7F, 0}, {0x9F, 0}, {0xA8, 12}, {0xC5, 6}, {0xE1, 10}, {0xFF, 10},
  };
  for (const auto& [opcode, length] : cases) EXPECT_EQ(SDKScsiC::CdbLength(opcode), length) << int(opcode);
}

// One number is a target, two joined by a dash are adapter and target, and a colon adds the LUN.
// Parts left out are 0. The whole text must fit, so a trailing blank or a separator without a
// number is refused, as is a number out of range.
TEST(DeviceScsi, DeviceNamesParse) {
  const std::pair<const char*, SDKScsiAddress> good[] = {
      {"SCSI 2", {0, 2, 0}}, {"SCSI 1-3:1", {1, 3, 1}}, {"SCSI 0:5", {0, 0, 5}}, {"SCSI 7-15", {7, 15, 0}},
  };
  for (const auto& [name, address] : good) EXPECT_EQ(SDKScsiC::ParseDeviceName(name), address) << name;
  for (const char* bad : {"SCSI x", "scsi 2", "SCSI", "SCSI ", "SCSI 2-", "SCSI 2:", "SCSI 1-2-3", "SCSI 300",
                          "SCSI 2 ", "SCSI -2", "STI - 0001"}) {
    EXPECT_EQ(m470test::ThrownCode([&] { SDKScsiC::ParseDeviceName(bad); }), ERR_BAD_ARGUMENT) << bad;
  }
}

TEST(DeviceScsi, DeviceNamesFormat) {
  EXPECT_EQ(SDKScsiC::DeviceName({0, 4, 0}, false), "SCSI 4");
  EXPECT_EQ(SDKScsiC::DeviceName({0, 4, 2}, true), "SCSI 4:2");
  EXPECT_EQ(SDKScsiC::DeviceName({1, 4, 0}, false), "SCSI 1-4");
  EXPECT_EQ(SDKScsiC::DeviceName({1, 4, 2}, true), "SCSI 1-4:2");
  // Formatting with the LUN keeps all three parts, so parsing the name gives back the same
  // address.
  EXPECT_EQ(SDKScsiC::ParseDeviceName(SDKScsiC::DeviceName({3, 9, 6}, true)), (SDKScsiAddress{3, 9, 6}));
}

// The request status is looked at first. Only when it is 1, completed, do the adapter and target
// status count, and then busy (8) and reserved (0x18) keep their own codes. Other failures,
// including status values not known here, become a check condition, so nothing unknown passes as
// success.
TEST(DeviceScsi, RequestStatusToErrorCodes) {
  struct Case {
    uint8_t status, adapter, target;
    int32_t code;
  };
  const Case cases[] = {
      {1, 0, 0, 0},
      {1, 1, 0, ERR_DEVICE_CHECK_CONDITION},
      {1, 0, 2, ERR_DEVICE_CHECK_CONDITION},
      {1, 0, 8, ERR_DEVICE_BUSY},
      {1, 0, 0x18, ERR_DEVICE_RESERVED},
      {1, 0, 0x22, ERR_DEVICE_CHECK_CONDITION},
      {0, 0, 0, ERR_DEVICE_PENDING},
      {2, 0, 0, ERR_DEVICE_ABORTED},
      {0x80, 0, 0, ERR_DEVICE_INVALID_COMMAND},
      {0x81, 0, 0, ERR_DEVICE_INVALID_ADAPTER},
      {0x82, 0, 0, ERR_DEVICE_NOT_PRESENT},
      {4, 0, 0, ERR_DEVICE_CHECK_CONDITION},
      {0xE0, 0, 0, ERR_DEVICE_CHECK_CONDITION},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SDKScsiC::MapRequestStatus(c.status, c.adapter, c.target), c.code)
        << int(c.status) << "/" << int(c.adapter) << "/" << int(c.target);
  }
}

// Starts with first set, so that the opening step yields an address instead of moving past one.
// StepAddress gets the same variables each round, and they carry the position of the walk.
std::vector<std::string> Walk(std::initializer_list<int> adapters, bool withLun) {
  bool present[SDKScsiC::kMaxAdapters] = {};
  for (int a : adapters) present[a] = true;
  std::vector<std::string> names;
  SDKScsiAddress address;
  bool first = true;
  while (SDKScsiC::StepAddress(address, present, withLun, first)) names.push_back(SDKScsiC::DeviceName(address, withLun));
  return names;
}

TEST(DeviceScsi, AddressWalk) {
  const auto one = Walk({0}, false);
  ASSERT_EQ(one.size(), 16u);
  EXPECT_EQ(one.front(), "SCSI 0");
  EXPECT_EQ(one.back(), "SCSI 15");

  const auto two = Walk({0, 2}, true);
  // The LUN moves fastest, then the target, then the adapter. One adapter fills 16 * 8 = 128
  // entries, so entry 128 is the first of adapter 2; adapter 1 is absent and skipped.
  ASSERT_EQ(two.size(), 2u * 16 * 8);
  EXPECT_EQ(two[0], "SCSI 0:0");
  EXPECT_EQ(two[7], "SCSI 0:7");
  EXPECT_EQ(two[8], "SCSI 1:0");
  EXPECT_EQ(two[128], "SCSI 2-0:0");
  EXPECT_EQ(two.back(), "SCSI 2-15:7");
  EXPECT_TRUE(Walk({}, false).empty());
}

// Each mask character stands for one byte, and so for two hex digits. The result is 1 for a match,
// 0 for a mismatch and -1 when the data is too short to tell, which is what makes Match fetch more
// INQUIRY bytes.
TEST(DeviceScsi, InquiryMatchUnderAMask) {
  const std::vector<uint8_t> data = {0x12, 0x34, 0x56};
  EXPECT_EQ(SDKScsiC::MatchInquiry(data, "1200", "10", 2), 1) << "the second byte is not compared";
  EXPECT_EQ(SDKScsiC::MatchInquiry(data, "1299", "11", 2), 0);
  EXPECT_EQ(SDKScsiC::MatchInquiry(data, "12345a", "111", 3), 0);
  EXPECT_EQ(SDKScsiC::MatchInquiry(data, "123456", "111", 3), 1);
  EXPECT_EQ(SDKScsiC::MatchInquiry(data, "12", "11", 2), 0) << "hex text shorter than the mask wants";
  EXPECT_EQ(SDKScsiC::MatchInquiry(data, "1234560000", "11100", 5), -1) << "more bytes needed";
  // Compared as "%02X" writes them: upper-case hex digits only.
  const std::vector<uint8_t> letters = {0x5A, 0xBC};
  EXPECT_EQ(SDKScsiC::MatchInquiry(letters, "5ABC", "11", 2), 1);
  EXPECT_EQ(SDKScsiC::MatchInquiry(letters, "5abc", "11", 2), 0);
  EXPECT_EQ(SDKScsiC::MatchInquiry(letters, "5Abc", "10", 2), 1) << "an unmasked byte is not looked at";
  EXPECT_EQ(SDKScsiC::MatchInquiry(letters, "5aBC", "10", 2), 0);
}

TEST(DeviceScsi, WithoutAspiNothingIsListedAndCommandsFindNoDevice) {
  // Keys still held from an earlier test would offer the simulated connection and spoil the empty
  // list.
  platform::ui::ReleaseAllKeys();
  SDKScsiC dev;
  dev.Initialize(0);
  EXPECT_TRUE(dev.AspiMissing());
  EXPECT_EQ(dev.GetTimeout(), SDKScsiC::kDefaultTimeoutMs);
  EXPECT_EQ(dev.GetSenseLength(), 14);
  EXPECT_EQ(dev.GetAspiVersion(), 0u);
  EXPECT_FALSE(dev.AllocTransferBuffer(0));
  std::string name;
  dev.StartEnum();
  EXPECT_FALSE(dev.NextDevice(&name, nullptr));
  EXPECT_FALSE(dev.IsSimulated());

  dev.SelectDevice("SCSI 1-3:1");
  // The address is kept even though no layer could use it; only running a command fails.
  EXPECT_EQ(dev.SaveAddress(), 0x010301u);
  const uint8_t tur[6] = {};
  EXPECT_EQ(m470test::ThrownCode([&] { dev.ExecNone(tur, 0); }), ERR_NO_DEVICE);
  EXPECT_FALSE(dev.Match("06", "1", 1));
  const uint8_t group3[6] = {0x7F};
  // The unknown command length is reported ahead of the missing layer, which would have given
  // ERR_NO_DEVICE.
  EXPECT_EQ(m470test::ThrownCode([&] { dev.ExecNone(group3, 0); }), ERR_BAD_ARGUMENT);
  EXPECT_EQ(m470test::ThrownCode([&] { dev.SelectDevice("SCSI x"); }), ERR_BAD_ARGUMENT);

  SDKStatusBlock block;
  block.status = 1;
  block.targetStatus = 8;
  // With code 0 the status block decides, and target status 8 becomes busy. A code that is already
  // an error wins over the block, as the next check shows.
  EXPECT_EQ(m470test::ThrownCode([&] { dev.CheckError(0, &block); }), ERR_DEVICE_BUSY);
  EXPECT_EQ(m470test::ThrownCode([&] { dev.CheckError(-4401, &block); }), -4401);
  EXPECT_EQ(dev.CheckError(0, nullptr), 0);
}

TEST(DeviceScsi, ShiftAndCtrlOfferTheSimulatedConnection) {
  SDKScsiC dev;
  dev.Initialize(0);
  // Pressed after Initialize, so the enumeration reads the keys itself.
  platform::ui::ScopedKeys keys({platform::ui::VK_SHIFT, platform::ui::VK_CONTROL});
  std::string name;
  std::string description;
  dev.StartEnum();
  ASSERT_TRUE(dev.NextDevice(&name, &description));
  EXPECT_EQ(name, "None");
  EXPECT_EQ(description, "Simulated Connection");
  EXPECT_FALSE(dev.NextDevice(&name, &description));
}

TEST(DeviceScsi, TheSimulatedDeviceReadsZeros) {
  SDKScsiC dev;
  dev.Initialize(0);
  // The list shows "None", but the lower-case spelling selects the simulated device too.
  dev.SelectDevice("none");
  EXPECT_TRUE(dev.IsSimulated());
  std::vector<uint8_t> buffer(100, 0xAA);
  const uint8_t read[10] = {0x28};
  dev.ExecRead(read, buffer.data(), 100);
  EXPECT_THAT(buffer, ::testing::Each(uint8_t{0}));
  const std::vector<uint8_t> out(8, 0x55);
  dev.ExecWrite(read, out.data(), 8);
  // The simulated device matches whatever is asked, so a driver accepts it as its own model.
  EXPECT_TRUE(dev.Match("FF", "1", 1));
  EXPECT_EQ(dev.ReadData(buffer.data(), 100), 100);
}

}  // namespace
