// libwnaspi32 through its entry points: request blocks against the simulated M-470 of the
// still-image service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sync/Event.h"
#include "tests/host/sti/AspiTestSupport.h"
#include "tests/host/sti/StiTestSupport.h"
#include "wire/Bytes.h"
#include "wire/SenseData.h"

namespace {

using ::testing::ElementsAre;

// The sysroot is declared before the ASPI host because the host loads its library from the staged
// tree. Destruction runs the other way round, so the host's last bus reset still happens with the
// tree in place.
class AspiService : public ::testing::Test {
 protected:
  // Starts from a zeroed block, so adapter and lun are 0 unless a test changes them afterwards.
  // The block keeps only the pointer to the data, so the caller's buffer has to live until the
  // command is finished.
  AspiExecute Command(uint8_t target, std::vector<uint8_t> cdb, uint8_t flags = 0, uint8_t* data = nullptr,
                      uint32_t length = 0) {
    AspiExecute r{};
    r.command = ASPI_CMD_EXECUTE;
    r.flags = flags;
    r.target = target;
    r.cdbLength = static_cast<uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), r.cdb);
    r.data = data;
    r.dataLength = length;
    // Less than the sense area holds, which lets a test check that the bytes beyond it are left
    // alone.
    r.senseLength = 14;
    return r;
  }

  aspitest::StagedSysroot m_Sysroot;  // the in-process simulator: one M-470, "M-470\0000"
  aspitest::AspiHost m_Aspi;
};

TEST_F(AspiService, OneAdapterWithTheSimulatedDeviceAtTarget0) {
  // The low byte counts the adapters and the byte above it is the status: 0x0101 is one adapter
  // with status 1.
  EXPECT_EQ(m_Aspi.supportInfo(), 0x0101u);
  AspiAdapterInquiry inquiry{};
  inquiry.command = ASPI_CMD_ADAPTER_INQUIRY;
  EXPECT_EQ(m_Aspi.send(&inquiry), ASPI_STATUS_COMPLETE);
  EXPECT_EQ(inquiry.adapterCount, 1);
  EXPECT_EQ(inquiry.scsiId, 7);
  EXPECT_STREQ(inquiry.identifier, "M470 SIM ASPI");
  EXPECT_EQ(wire::LoadLE16(inquiry.alignmentMask), 3);
  EXPECT_EQ(wire::LoadLE32(inquiry.transferUnits), 17u);
  // Adapters are numbered from 0, so with one adapter, 1 is the first number to be refused.
  inquiry.adapter = 1;
  EXPECT_EQ(m_Aspi.send(&inquiry), ASPI_STATUS_INVALID_ADAPTER);

  // Filled with 0xEE so that the vendor name found later can only have come from the device.
  std::vector<uint8_t> data(36, 0xEE);
  AspiExecute r = Command(0, {0x12, 0, 0, 0, 36, 0}, ASPI_FLAG_DATA_IN, data.data(), 36);
  EXPECT_EQ(m_Aspi.send(&r), ASPI_STATUS_COMPLETE);
  EXPECT_EQ(r.targetStatus, ASPI_TARGET_GOOD);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 13), "TARVO");

  // An empty target and an unused lun of an occupied target get the same answer.
  AspiExecute absent = Command(1, {0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(m_Aspi.send(&absent), ASPI_STATUS_NO_DEVICE);
  AspiExecute otherLun = Command(0, {0x00, 0, 0, 0, 0, 0});
  otherLun.lun = 1;
  EXPECT_EQ(m_Aspi.send(&otherLun), ASPI_STATUS_NO_DEVICE);
}

TEST_F(AspiService, CheckConditionBringsItsSenseWithIt) {
  AspiExecute r = Command(0, {0x01, 0, 0, 0, 0, 0});  // REZERO UNIT: not in the device's set
  EXPECT_EQ(m_Aspi.send(&r), ASPI_STATUS_ERROR);
  EXPECT_EQ(r.targetStatus, ASPI_TARGET_CHECK_CONDITION);
  const auto sense = wire::DecodeSense(std::span<const uint8_t>(r.sense, 14));
  ASSERT_TRUE(sense);
  EXPECT_EQ(sense->senseKey, wire::kSenseIllegalRequest);
  // The block was zeroed and 14 bytes were asked for, so anything other than zero here would be
  // sense written past the requested length.
  EXPECT_THAT(std::vector<uint8_t>(r.sense + 14, r.sense + ASPI_SENSE_MAX), ::testing::Each(0));

  // A sense length above the block's area is cut to it; 0 asks for none.
  AspiExecute big = Command(0, {0x01, 0, 0, 0, 0, 0});
  big.senseLength = 200;
  EXPECT_EQ(m_Aspi.send(&big), ASPI_STATUS_ERROR);
  AspiExecute none = Command(0, {0x01, 0, 0, 0, 0, 0});
  none.senseLength = 0;
  EXPECT_EQ(m_Aspi.send(&none), ASPI_STATUS_ERROR);
  // The command still ends in error, but the caller who asked for no sense finds the area
  // untouched.
  EXPECT_THAT(std::vector<uint8_t>(none.sense, none.sense + ASPI_SENSE_MAX), ::testing::Each(0));
}

TEST_F(AspiService, MalformedBlocksAreRefused) {
  EXPECT_EQ(m_Aspi.send(nullptr), ASPI_STATUS_INVALID_BLOCK);
  AspiHeader unknown{0x55, 0, 0, 0, 0};
  EXPECT_EQ(m_Aspi.send(&unknown), ASPI_STATUS_INVALID_COMMAND);

  struct Case {
    const char* what;
    uint8_t cdbLength;
    uint8_t flags;
    uint32_t length;
    uint8_t status;
  };
  // The last row differs in kind: 12 bytes are within the block's limit of 16, so the block itself
  // is well formed and the status is that of an invalid command, not of an invalid block.
  const Case cases[] = {
      {"no command bytes", 0, 0, 0, ASPI_STATUS_INVALID_BLOCK},
      {"more than 16 command bytes", 17, 0, 0, ASPI_STATUS_INVALID_BLOCK},
      {"both directions", 6, ASPI_FLAG_DATA_IN | ASPI_FLAG_DATA_OUT, 0, ASPI_STATUS_INVALID_BLOCK},
      {"data without a buffer", 6, ASPI_FLAG_DATA_IN, 36, ASPI_STATUS_INVALID_BLOCK},
      {"12 command bytes do not fit the device's escape", 12, 0, 0, ASPI_STATUS_INVALID_COMMAND},
  };
  for (const Case& c : cases) {
    AspiExecute r = Command(0, {0x12, 0, 0, 0, 36, 0}, c.flags, nullptr, c.length);
    // Set after the block is built, so it can claim a length other than the six bytes really
    // copied.
    r.cdbLength = c.cdbLength;
    EXPECT_EQ(m_Aspi.send(&r), c.status) << c.what;
  }
}

TEST_F(AspiService, AStalledCommandWaitsForTheHostOrAnAbort) {
  // Manual reset keeps the event set once it is signalled, so it can be looked at after the
  // completion without being used up.
  platform::Event done(platform::EventReset::Manual);
  m_Aspi.stall(1);
  std::vector<uint8_t> data(36, 0xEE);
  // The completion comes after send has returned and writes the status, the data and the event, so
  // the block, the buffer and the event must all outlive the pending request.
  AspiExecute first = Command(0, {0x12, 0, 0, 0, 36, 0}, ASPI_FLAG_DATA_IN | ASPI_FLAG_EVENT_NOTIFY, data.data(), 36);
  first.event = &done;
  AspiExecute second = Command(0, {0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(m_Aspi.send(&first), ASPI_STATUS_PENDING);
  EXPECT_EQ(m_Aspi.send(&second), ASPI_STATUS_PENDING);
  EXPECT_EQ(m_Aspi.pendingCount(), 2u);
  EXPECT_FALSE(done.IsSet());

  AspiAbort abort{};
  abort.command = ASPI_CMD_ABORT;
  // The request to abort is named by the address of its block. The abort has a status of its own,
  // and the aborted block gets ASPI_STATUS_ABORTED.
  abort.request = &second;
  EXPECT_EQ(m_Aspi.send(&abort), ASPI_STATUS_COMPLETE);
  EXPECT_EQ(second.status, ASPI_STATUS_ABORTED);
  EXPECT_EQ(m_Aspi.send(&abort), ASPI_STATUS_ABORT_FAILED) << "no longer pending";

  // Two commands were pending and one was aborted, so one is left to complete. It is the one with
  // the event and the data buffer.
  EXPECT_EQ(m_Aspi.completeStalled(), 1u);
  EXPECT_EQ(first.status, ASPI_STATUS_COMPLETE);
  EXPECT_TRUE(done.IsSet());
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 13), "TARVO");
  EXPECT_EQ(m_Aspi.pendingCount(), 0u);
}

TEST_F(AspiService, TransferBuffers) {
  // The third field, 1, asks for a buffer filled with zeros, which the all_of check below relies
  // on.
  AspiBuffer buffer{nullptr, 65536, 1, 0};
  ASSERT_EQ(m_Aspi.getBuffer(&buffer), 1);
  ASSERT_NE(buffer.buffer, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.buffer) % 4096, 0u);
  EXPECT_TRUE(std::all_of(buffer.buffer, buffer.buffer + buffer.length, [](uint8_t b) { return b == 0; }));
  // Freeing clears the pointer in the structure it is given, so the copy is what keeps the old
  // address for trying a second free.
  AspiBuffer copy = buffer;
  EXPECT_EQ(m_Aspi.freeBuffer(&buffer), 1);
  EXPECT_EQ(buffer.buffer, nullptr);
  EXPECT_EQ(m_Aspi.freeBuffer(&copy), 0) << "given back already";

  m_Aspi.setBufferLimit(40000);
  // One byte over the limit of 40000.
  AspiBuffer tooBig{nullptr, 40001, 0, 0};
  EXPECT_EQ(m_Aspi.getBuffer(&tooBig), 0);
  AspiBuffer empty{nullptr, 0, 0, 0};
  EXPECT_EQ(m_Aspi.getBuffer(&empty), 0);
  EXPECT_EQ(m_Aspi.getBuffer(nullptr), 0);
  // This memory never came from getBuffer, so it must be refused even though the pointer and the
  // length are plausible.
  uint8_t foreign[16];
  AspiBuffer notOurs{foreign, 16, 0, 0};
  EXPECT_EQ(m_Aspi.freeBuffer(&notOurs), 0);
}

TEST_F(AspiService, TimeOutsAndRescansAreKeptPerAddress) {
  AspiSetTimeouts timeouts{};
  timeouts.command = ASPI_CMD_SET_TIMEOUTS;
  timeouts.target = 3;
  timeouts.seconds = 9;
  EXPECT_EQ(m_Aspi.send(&timeouts), ASPI_STATUS_COMPLETE);
  // The arguments are adapter, target and lun: the 9 seconds belong to target 3 only, and target 0
  // still reads 0.
  EXPECT_EQ(m_Aspi.targetTimeout(0, 3, 0), 9u);
  EXPECT_EQ(m_Aspi.targetTimeout(0, 0, 0), 0u);

  AspiRescan rescan{};
  rescan.command = ASPI_CMD_RESCAN_BUS;
  EXPECT_EQ(m_Aspi.send(&rescan), ASPI_STATUS_COMPLETE);
  rescan.adapter = 4;
  EXPECT_EQ(m_Aspi.send(&rescan), ASPI_STATUS_INVALID_ADAPTER);
  // Of the two rescans sent, the one for adapter 4 was refused and is not counted for adapter 0.
  EXPECT_EQ(m_Aspi.rescanCount(0), 1u);

  // A placed device is found at its new address after the rescan.
  EXPECT_EQ(m_Aspi.placeDevice(0, 16, 0, "M-470\\0000"), 0) << "no target 16";
  EXPECT_EQ(m_Aspi.placeDevice(0, 9, 1, "M-470\\0000"), 1);
  // The block still carries the refused adapter 4 from above.
  rescan.adapter = 0;
  m_Aspi.send(&rescan);
  AspiExecute moved = Command(9, {0x00, 0, 0, 0, 0, 0});
  moved.lun = 1;
  EXPECT_EQ(m_Aspi.send(&moved), ASPI_STATUS_COMPLETE);
  AspiExecute old = Command(0, {0x00, 0, 0, 0, 0, 0});
  // The device has moved, not been doubled: its former address, target 0 and lun 0, is empty now.
  EXPECT_EQ(m_Aspi.send(&old), ASPI_STATUS_NO_DEVICE);
}

// The lock is taken through one library and felt through the other. The block completes normally
// and the refusal shows only in the target status, so a caller that looks at the block status
// alone would miss it.
TEST_F(AspiService, ADeviceLockedThroughTheStillImageServiceAnswersBusy) {
  stitest::Image image = stitest::CreateImage();
  stitest::Device device = stitest::Open(*image, "M-470\\0000");
  ASSERT_EQ(device->LockDevice(0), wire::kStiOk);
  AspiExecute r = Command(0, {0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(m_Aspi.send(&r), ASPI_STATUS_COMPLETE);
  EXPECT_EQ(r.targetStatus, ASPI_TARGET_BUSY);
  device->UnLockDevice();
  // The same block is sent again without being rebuilt, and its target status is overwritten by
  // the new result.
  EXPECT_EQ(m_Aspi.send(&r), ASPI_STATUS_COMPLETE);
  EXPECT_EQ(r.targetStatus, ASPI_TARGET_GOOD);
}

TEST_F(AspiService, NoAdaptersIsReportedAsSuch) {
  m_Aspi.setAdapters(0, nullptr);
  // The shift leaves the status and drops the adapter count in the low byte.
  EXPECT_EQ(m_Aspi.supportInfo() >> 8, ASPI_STATUS_NO_ADAPTERS);
  AspiExecute r = Command(0, {0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(m_Aspi.send(&r), ASPI_STATUS_INVALID_ADAPTER);
}

}  // namespace
