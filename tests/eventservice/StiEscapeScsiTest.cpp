// One command through the escape the way the plug-in sends it.

#include <gtest/gtest.h>

#include "host/sti/scsi/StiEscapeScsi.h"
#include "tests/eventservice/PluginHost.h"

namespace {

using namespace svctest;

// Passes every escape on to the device and keeps the command blocks it saw.
class WatchedDevice final : public IStiDevice {
 public:
  explicit WatchedDevice(IStiDevice* device) : m_Device(device) {}
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  wire::StiResult LockDevice(uint32_t timeoutMs) override { return m_Device->LockDevice(timeoutMs); }
  wire::StiResult UnLockDevice() override { return m_Device->UnLockDevice(); }
  wire::StiResult Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                         uint32_t* returned) override {
    if (code == wire::kStiEscapeScsi && inSize >= 24) {
      opcodes.push_back(static_cast<const uint8_t*>(in)[4]);
      sizes.emplace_back(inSize, outSize);
    }
    return m_Device->Escape(code, in, inSize, out, outSize, returned);
  }
  std::vector<uint8_t> opcodes;
  std::vector<std::pair<uint32_t, uint32_t>> sizes;

 private:
  IStiDevice* m_Device;
};

constexpr uint8_t kReadPanel[10] = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
constexpr uint8_t kTestUnitReady[6] = {0, 0, 0, 0, 0, 0};

class ScsiEscape : public PluginHost {};

TEST_F(ScsiEscape, ACommandReadsItsDataInBuffersOfTheServiceSize) {
  WatchedDevice device(m_Device.get());
  ASSERT_TRUE(m_Control.SetJobDigit(8));
  std::array<uint8_t, 8> page{};
  sti::StiEscapeScsi(&device, kReadPanel, page, wire::StiDirection::In);
  EXPECT_EQ(page[3], 8);
  EXPECT_EQ(sti::LastStiScsiStatus().head[0], 1) << "the status word";
  sti::StiEscapeScsi(&device, kTestUnitReady, {}, wire::StiDirection::None);
  ASSERT_EQ(device.sizes.size(), 2u);
  EXPECT_EQ(device.sizes[0], std::make_pair(28u, 76u));
  EXPECT_EQ(device.sizes[1], std::make_pair(28u, 72u));
}

TEST_F(ScsiEscape, AFailedCommandAsksForItsSenseOnceAndThrowsFour) {
  WatchedDevice device(m_Device.get());
  ASSERT_TRUE(m_Control.InjectSense(5, 0x2400));
  std::array<uint8_t, 8> page{};
  try {
    sti::StiEscapeScsi(&device, kReadPanel, page, wire::StiDirection::In);
    ADD_FAILURE() << "no throw";
  } catch (const sti::StiScsiFailure& failure) {
    EXPECT_EQ(failure.code, 4);
  }
  EXPECT_EQ(device.opcodes, (std::vector<uint8_t>{0x28, 0x03}));
}

// The device went away: its REQUEST SENSE fails as well, and that failure is not asked about again.
TEST_F(ScsiEscape, AFailingRequestSenseDoesNotRecurseAndTheCallerGetsFour) {
  WatchedDevice device(m_Device.get());
  ASSERT_TRUE(m_Control.SetPlugged(false));
  std::array<uint8_t, 8> page{};
  try {
    sti::StiEscapeScsi(&device, kReadPanel, page, wire::StiDirection::In);
    ADD_FAILURE() << "no throw";
  } catch (const sti::StiScsiFailure& failure) {
    EXPECT_EQ(failure.code, 4);
  }
  EXPECT_EQ(device.opcodes, (std::vector<uint8_t>{0x28, 0x03}));
  // And the next command fails the same way, not short of its own REQUEST SENSE.
  device.opcodes.clear();
  EXPECT_THROW(sti::StiEscapeScsi(&device, kTestUnitReady, {}, wire::StiDirection::None), sti::StiScsiFailure);
  EXPECT_EQ(device.opcodes, (std::vector<uint8_t>{0x00, 0x03}));
}

}  // namespace
