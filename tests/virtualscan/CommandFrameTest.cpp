// The command frame on its own: the chunked image read and its residue, the read buffer's pattern,
// the sub-dispatch of READ and DEFINE SCAN MODE, the lock-free INQUIRY path, a handler that throws,
// and the bounded sense page. The device here is a script where the simulated M-470 has nothing to
// show (image data, a residue at a chosen piece); everything else runs against the simulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <stdexcept>
#include <vector>

#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/SimDriverHarness.h"
#include "virtualscan/VsError.h"
#include "virtualscan/nuv/OxaVSNuv.h"
#include "virtualscan/raster/ImageRaster.h"
#include "wire/Bytes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Each;

// A device that records every command and answers reads through a script.
struct ScriptedDevice {
  struct Sent {
    std::vector<uint8_t> cdb;
    uint32_t length;
  };
  std::vector<Sent> sent;
  std::function<int32_t(uint8_t*, uint32_t)> answerRead = [](uint8_t*, uint32_t) { return 0; };

  VSDriverInformation Information(uint32_t maxTransfer) {
    return {.write = &Write, .read = &Read, .noData = &None, .context = this,
            .maxTransferBytes = maxTransfer};
  }
  void Record(const uint8_t* cdb, uint32_t length) {
    const COxaVS::Opcode* row = COxaVS::FindOpcode(cdb[0]);
    sent.push_back({{cdb, cdb + (row ? row->cdbLength : 10)}, length});
  }
  static int32_t Write(const uint8_t* cdb, const uint8_t*, uint32_t length, void* context) {
    static_cast<ScriptedDevice*>(context)->Record(cdb, length);
    return 0;
  }
  static int32_t Read(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
    auto* self = static_cast<ScriptedDevice*>(context);
    self->Record(cdb, length);
    return self->answerRead(data, length);
  }
  static int32_t None(const uint8_t* cdb, uint32_t length, void* context) {
    static_cast<ScriptedDevice*>(context)->Record(cdb, length);
    return 0;
  }
};

// A short transfer's sense: ILI and the bytes not transferred.
std::array<uint8_t, 14> ShortTransfer(uint32_t residue) {
  std::array<uint8_t, 14> sense{0xF0, 0, 0x20};
  wire::StoreBE32(&sense[3], residue);
  sense[7] = 6;
  return sense;
}

TEST(CommandFrameTest, AnImageIsReadInPiecesOfTheMaximumTransfer) {
  ScriptedDevice device;
  COxaVS vs;
  ASSERT_TRUE(vs.SetDriverInformation(device.Information(65536)));
  device.sent.clear();
  COxaImageRaster raster;
  ASSERT_TRUE(raster.SetSize(1000000));
  EXPECT_EQ(vs.ExecReadImage(raster), 0);
  ASSERT_EQ(device.sent.size(), 16u);
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(device.sent[i].length, 65536u);
  EXPECT_EQ(device.sent[15].length, 16960u);
  EXPECT_THAT(device.sent[15].cdb, ElementsAre(0x28, 0, 0, 0, 0, 0, 0x00, 0x42, 0x40, 0));
}

TEST(CommandFrameTest, AShortPieceTellsTheResidueOfTheWholeRaster) {
  ScriptedDevice device;
  COxaVS vs;
  ASSERT_TRUE(vs.SetDriverInformation(device.Information(65536)));
  int reads = 0;
  device.answerRead = [&](uint8_t*, uint32_t) {
    if (++reads < 3) return 0;
    const auto sense = ShortTransfer(1000);
    vs.SetSenseData(sense.data(), sense.size());
    return vstest::kEndOfPage;
  };
  COxaImageRaster raster;
  ASSERT_TRUE(raster.SetSize(4 * 65536));
  EXPECT_EQ(vs.ExecReadImage(raster), vstest::kEndOfPage);
  EXPECT_EQ(vs.GetSensePage(SCANNER).GetDataContent(SenseField::Information), 66536u);
  COxaImageRaster empty;
  EXPECT_EQ(vs.ExecReadImage(empty), kVsInvalid);
}

// A raster read into is not cleared first: whatever the device did not deliver of a short or failed
// READ reads as zeros afterwards, never as the bytes the memory held before.
TEST(CommandFrameTest, WhatAShortOrFailedReadDidNotDeliverReadsAsZeros) {
  struct Case {
    const char* name;
    bool shortTransfer;       // the third piece comes short by 1000 bytes; else it fails without data
    uint32_t delivered;       // bytes of the raster the device wrote
  };
  const Case cases[] = {
      {"short transfer", true, 2 * 65536 + 64536},
      {"failed transfer", false, 2 * 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDevice device;
    COxaVS vs;
    ASSERT_TRUE(vs.SetDriverInformation(device.Information(65536)));
    int reads = 0;
    device.answerRead = [&](uint8_t* data, uint32_t length) {
      if (++reads < 3) {
        std::memset(data, 0x11, length);
        return 0;
      }
      if (!c.shortTransfer) return vstest::kEndOfPage;
      std::memset(data, 0x11, length - 1000);
      const auto sense = ShortTransfer(1000);
      vs.SetSenseData(sense.data(), sense.size());
      return vstest::kEndOfPage;
    };
    VSImageInfo info = EmptyImageInfo();
    info.Width = 65536;
    info.Height = 4;
    info.Sync = 65536;
    info.Bps = 8;
    info.Spp = 1;
    COxaImageRaster raster;
    ASSERT_TRUE(raster.CreateImageEx(info, false));
    ASSERT_EQ(raster.GetSize(), 4u * 65536);
    std::memset(raster.GetBuffer(), 0xEE, raster.GetSize());  // what the memory held before
    EXPECT_EQ(vs.ExecReadImage(raster), vstest::kEndOfPage);
    const uint8_t* bytes = raster.GetBuffer();
    EXPECT_TRUE(std::all_of(bytes, bytes + c.delivered, [](uint8_t b) { return b == 0x11; }));
    EXPECT_TRUE(std::all_of(bytes + c.delivered, bytes + raster.GetSize(), [](uint8_t b) { return b == 0; }));
  }
}

TEST(CommandFrameTest, AReadBufferCarriesThePatternWhereTheDeviceWroteNothing) {
  ScriptedDevice device;
  COxaVS vs;
  ASSERT_TRUE(vs.SetDriverInformation(device.Information(65536)));
  struct Case {
    uint32_t length;
    std::vector<uint32_t> marked;
  };
  const Case cases[] = {
      {.length = 1, .marked = {0}},
      {.length = 300, .marked = {0, 299}},
      {.length = 512, .marked = {0, 511}},
      {.length = 1300, .marked = {0, 256, 768, 1299}},
      {.length = 1281, .marked = {0, 256, 768, 1280}},
  };
  const uint8_t cdb[10] = {0x28, 0, 0x42, 0, 0, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> buffer(c.length, 0);
    ASSERT_EQ(vs.DeviceRead(cdb, buffer.data(), c.length), 0);
    std::vector<uint32_t> marked;
    for (uint32_t i = 0; i < c.length; ++i) {
      if (buffer[i] == COxaVS::kGuardByte) marked.push_back(i);
    }
    EXPECT_EQ(marked, c.marked);
  }
}

// The frame over the simulated M-470.
class FrameOnDeviceTest : public ::testing::Test {
 protected:
  FrameOnDeviceTest() : m_Driver(m_Sim.GetDevice()) {}

  template <class Vs>
  void Bind(Vs& vs) {
    m_Driver.SetSenseSink(
        [&vs](const uint8_t* sense, uint32_t length) { return vs.SetSenseData(sense, length); });
    ASSERT_TRUE(vs.SetDriverInformation(m_Driver.Information()));
    device().ClearReceived();
  }
  m470sim::Device& device() { return m_Sim.GetDevice(); }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  vstest::SimDriver m_Driver;
};

TEST_F(FrameOnDeviceTest, ReadsOfResultPagesGoByTheirTransferIdentification) {
  COxaVSNuv vs;
  Bind(vs);
  std::array<uint8_t, 16> page{};
  // The margins are the batch stage's: with no batch there are none ("medium not present").
  const uint8_t margins[10] = {0x28, 0, 0x80, 0, 0, 1, 0, 0, 16, 0};
  EXPECT_EQ(vs.ExecRead(margins, page.data(), page.size()), kVsSenseForDriver);
  EXPECT_TRUE(vs.GetSensePage(DRIVER).IsSense(3, 0x3A00));
  const uint8_t other[10] = {0x28, 0, 0x80, 0, 0, 2, 0, 0, 16, 0};
  EXPECT_EQ(vs.ExecRead(other, page.data(), page.size()), kVsRefused);
  EXPECT_THAT(vstest::Opcodes(device()), IsEmpty()) << "no result READ reached the device";
}

TEST_F(FrameOnDeviceTest, ASenseLongerThanThePageKeepsItsFirstBytes) {
  COxaVSNuv vs;
  Bind(vs);
  std::vector<uint8_t> huge(4096, 0x5A);
  EXPECT_TRUE(vs.SetSenseData(huge.data(), static_cast<uint32_t>(huge.size())));
  const COxaRequestSenseData page = vs.GetSensePage(SCANNER);
  ASSERT_EQ(page.GetSize(), COxaRequestSenseData::kSize);
  EXPECT_THAT(std::vector<uint8_t>(page.Data(), page.Data() + page.GetSize()), Each(0x5A));
  EXPECT_FALSE(vs.SetSenseData(huge.data(), 0));
}

// A handler that throws something other than a code.
class ThrowingFrame : public COxaVSNuv {
 public:
  int32_t OnSleepControl(const VsCommand&) override { throw std::runtime_error("broken"); }
};

TEST_F(FrameOnDeviceTest, AHandlerThatThrowsLeavesTheFrameUsable) {
  ThrowingFrame vs;
  Bind(vs);
  const uint8_t sleep[6] = {0xD9};
  EXPECT_EQ(vs.ExecNone(sleep, 6), kVsUnexpected);
  const uint8_t tur[6] = {};
  EXPECT_EQ(vs.ExecNone(tur, 6), 0);
  EXPECT_THAT(vstest::Opcodes(device()), ElementsAre(0x00));
}

// A TEST UNIT READY that holds the command lock until an INQUIRY has been answered.
class HoldingFrame : public COxaVSNuv {
 public:
  std::promise<void> entered;
  std::shared_future<void> release;
  int32_t OnTestUnitReady(const VsCommand& c) override {
    entered.set_value();
    release.wait();
    return COxaVSNuv::OnTestUnitReady(c);
  }
};

TEST_F(FrameOnDeviceTest, AnInquiryIsAnsweredWhileAnotherCommandHoldsTheLock) {
  HoldingFrame vs;
  Bind(vs);
  std::promise<void> release;
  vs.release = release.get_future().share();
  auto entered = vs.entered.get_future();
  auto tur = std::async(std::launch::async, [&] {
    const uint8_t cdb[6] = {};
    return vs.ExecNone(cdb, 6);
  });
  entered.wait();
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
  std::array<uint8_t, 36> answer{};
  const int32_t result = vs.ExecRead(inquiry, answer.data(), answer.size());
  release.set_value();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(answer[0], 0x06) << "a scanner answered";
  EXPECT_EQ(tur.get(), 0);
}

TEST_F(FrameOnDeviceTest, VitalProductPagesAreKeptByTheirPageCode) {
  COxaVSNuv vs;
  Bind(vs);
  const uint8_t vendor[6] = {0x12, 0x01, 0xF0, 0, 40, 0};
  std::array<uint8_t, 40> first{};
  ASSERT_EQ(vs.ExecRead(vendor, first.data(), first.size()), 0);
  std::array<uint8_t, 40> again{};
  ASSERT_EQ(vs.ExecRead(vendor, again.data(), again.size()), 0);
  EXPECT_EQ(first, again);
  EXPECT_THAT(vstest::Opcodes(device()), ElementsAre(0x12)) << "the page was asked once";

  // Another page is not the vendor page: the device is asked, and refuses it.
  const uint8_t other[6] = {0x12, 0x01, 0x80, 0, 40, 0};
  std::array<uint8_t, 40> refused{};
  EXPECT_EQ(vs.ExecRead(other, refused.data(), refused.size()), vstest::kDeviceFailed);
  EXPECT_NE(refused[1], 0xF0);
}

}  // namespace
