// The escape buffers of one command as the tool sends them, byte for byte, and what it makes of
// the reply.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "svctool/scanner/StiWorker.h"
#include "tests/svctool/scanner/SimulatedScanner.h"

namespace {

using namespace scannertest;
using Bytes = std::vector<uint8_t>;

// The bytes of the request header: direction, the command block padded to 10, its length, 0, the
// data length (all little-endian).
Bytes RequestHeader(uint32_t direction, const Bytes& cdb, uint32_t length) {
  // The header is 24 bytes: direction at 0, command block at 4, its length at 14, the data length
  // at 20. Data out follows from byte 24.
  Bytes header = {static_cast<uint8_t>(direction), 0, 0, 0};
  Bytes block = cdb;
  block.resize(10, 0);
  header.insert(header.end(), block.begin(), block.end());
  header.push_back(static_cast<uint8_t>(cdb.size()));
  header.push_back(0);
  header.insert(header.end(), {0, 0, 0, 0});
  // The top byte is fixed at 0, so this helper holds for lengths below 16777216.
  header.insert(header.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length >> 16), 0});
  return header;
}

// A request has room for at least 4 data bytes, 24 + 4 = 28, and a reply likewise, 68 + 4 = 72.
// Smaller transfers leave the rest zero instead of shrinking the buffers.
TEST(StiFlatBuffers, SmallTransfersUseTheFixedSizes) {
  const Bytes readFeedSensor = {0xFF, 0, 0x4D, 0, 0, 0, 0, 0, 0x02, 0};
  StiFlatBuffers in = MakeStiFlatBuffers(readFeedSensor, wire::StiDirection::In, nullptr, 2);
  Bytes request = RequestHeader(1, readFeedSensor, 2);
  request.resize(28, 0);
  EXPECT_EQ(in.request, request);
  EXPECT_EQ(in.reply, Bytes(72, 0));

  const Bytes setResist = {0xFF, 0, 0x48, 0, 0, 0, 0, 0, 0x04, 0};
  const uint8_t four[] = {1, 2, 3, 4};
  // Four bytes fill the fixed request exactly; the five bytes further down are the first size that
  // makes it grow, to 24 + 5 = 29.
  StiFlatBuffers out4 = MakeStiFlatBuffers(setResist, wire::StiDirection::Out, four, 4);
  request = RequestHeader(2, setResist, 4);
  request.insert(request.end(), {1, 2, 3, 4});
  EXPECT_EQ(out4.request, request);
  EXPECT_EQ(out4.reply, Bytes(72, 0));

  const Bytes setLed = {0xFF, 0, 0x53, 0, 0, 0, 0, 0, 0x05, 0};
  const uint8_t five[] = {0x40, 0, 1, 0, 0x11};
  StiFlatBuffers out5 = MakeStiFlatBuffers(setLed, wire::StiDirection::Out, five, 5);
  request = RequestHeader(2, setLed, 5);
  request.insert(request.end(), {0x40, 0, 1, 0, 0x11});
  EXPECT_EQ(out5.request, request);
  EXPECT_EQ(out5.request.size(), 29u);

  // A six-byte command is padded to 10 in its block, but the length byte still says 6.
  const Bytes unitReady = {0, 0, 0, 0, 0, 0};
  StiFlatBuffers none = MakeStiFlatBuffers(unitReady, wire::StiDirection::None, nullptr, 0);
  request = RequestHeader(0, unitReady, 0);
  request.resize(28, 0);
  EXPECT_EQ(none.request, request);
  EXPECT_EQ(none.reply, Bytes(72, 0));

  // Eleven bytes do not fit the 10-byte block; the empty request is how the refusal shows.
  EXPECT_TRUE(MakeStiFlatBuffers(Bytes(11, 0), wire::StiDirection::None, nullptr, 0).request.empty());
}

// Guards start at 512 bytes of data: one on the first byte, one on the last, and from 1024 on also
// inside. For 2048 the inner ones go in steps of 512 from 256 and stop at 1280, so 1792 stays
// zero.
TEST(StiFlatBuffers, LargeRepliesCarryGuardBytes) {
  struct Case {
    uint32_t length;
    std::vector<uint32_t> guards;  // data offsets
  };
  for (const Case& c : {Case{511, {}}, Case{512, {0, 511}}, Case{1024, {0, 256, 1023}},
                        Case{2048, {0, 256, 768, 1280, 2047}}}) {
    // The command carries the length high byte first in bytes 6 to 8, so 2048 becomes 0, 8, 0; the
    // request header has it low byte first.
    const Bytes read = {0x28, 0, 0, 0, 0, 0, static_cast<uint8_t>(c.length >> 16), static_cast<uint8_t>(c.length >> 8),
                        static_cast<uint8_t>(c.length), 0};
    StiFlatBuffers buffers = MakeStiFlatBuffers(read, wire::StiDirection::In, nullptr, c.length);
    ASSERT_EQ(buffers.reply.size(), 68 + c.length);
    Bytes expected(68 + c.length, 0);
    // Data begins at byte 68 of the reply. For 512 bytes the reply is 580 long, with guards at 68
    // and 579.
    for (uint32_t offset : c.guards) expected[68 + offset] = 'b';
    EXPECT_EQ(buffers.reply, expected) << c.length;
    EXPECT_EQ(buffers.request.size(), 28u);
  }
}

// Passes every escape on to the real device and keeps what went in; may answer less than came.
class PassingDevice final : public IStiDevice {
 public:
  explicit PassingDevice(IStiDevice* device) : m_Device(device) {}
  // The wrapper lives on the test's stack, so its count is a constant and is not passed on; the
  // fixture alone releases the real device.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  wire::StiResult LockDevice(uint32_t ms) override { return m_Device->LockDevice(ms); }
  wire::StiResult UnLockDevice() override { return m_Device->UnLockDevice(); }
  wire::StiResult Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                         uint32_t* returned) override {
    const auto* bytes = static_cast<const uint8_t*>(in);
    // The bytes are copied before the call, so a test can look at them after the sender's buffer
    // is gone.
    requests.emplace_back(bytes, bytes + inSize);
    replySizes.push_back(outSize);
    const wire::StiResult result = m_Device->Escape(code, in, inSize, out, outSize, returned);
    // Just the first escape is cut short. A REQUEST SENSE that followed would come back whole, so
    // the shortfall stays tied to the command under test.
    if (shortBy && returned && requests.size() == 1) *returned -= shortBy;
    return result;
  }
  std::vector<Bytes> requests;
  std::vector<uint32_t> replySizes;
  uint32_t shortBy = 0;

 private:
  IStiDevice* m_Device;
};

// Sets up what ExecuteScsi needs without a CScanner: a still-image object, a device made from it
// and a running worker. Tests put a PassingDevice around m_Device to see each escape.
class StiCommand : public SimulatedScanner {
 protected:
  void SetUp() override {
    StartDevice();
    ASSERT_EQ(StiCreateInstanceW(nullptr, STI_VERSION, &m_Image, nullptr), wire::kStiOk);
    ASSERT_EQ(m_Image->CreateDevice(m470sim::kInternalName, STI_DEVICE_MODE_STATUS_AND_DATA, &m_Device, nullptr),
              wire::kStiOk);
    ASSERT_TRUE(m_Worker.Start());
  }
  void TearDown() override {
    // The worker stops first, so that none of its work can still use the device; then the device
    // goes, before the object that made it. The null checks matter because gtest runs TearDown
    // even when an assertion in SetUp failed.
    m_Worker.Stop();
    if (m_Device) m_Device->Release();
    if (m_Image) m_Image->Release();
    SimulatedScanner::TearDown();
  }
  IStillImageW* m_Image = nullptr;
  IStiDevice* m_Device = nullptr;
  CStiWorker m_Worker;
};

TEST_F(StiCommand, ATwoByteReadSendsTheSmallBuffersAndCopiesTwoBytesBack) {
  ASSERT_TRUE(m_Simulator->SetJobDigit(6));
  PassingDevice device(m_Device);
  const Bytes readPanel = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 0x02, 0};
  // The array is longer than the two bytes asked for, and the reply has room for four. The last
  // two must keep 0xAA, which shows that the copy follows the requested length and not the reply's
  // size.
  uint8_t data[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  uint8_t sense[14];
  ASSERT_EQ(ExecuteScsi(m_Worker, &device, readPanel, data, 2, sense, false), wire::kStiOk);
  ASSERT_EQ(device.requests.size(), 1u);
  Bytes request = RequestHeader(1, readPanel, 2);
  request.resize(28, 0);
  EXPECT_EQ(device.requests[0], request);
  EXPECT_EQ(device.replySizes[0], 72u);
  EXPECT_EQ(data[2], 0xAA);
  EXPECT_EQ(data[3], 0xAA);
}

TEST_F(StiCommand, AFailedCommandFetchesItsSenseOnce) {
  PassingDevice device(m_Device);
  ASSERT_TRUE(m_Simulator->InjectSense(5, 0x2600));
  uint8_t sense[14] = {};
  const Bytes unitReady = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ExecuteScsi(m_Worker, &device, unitReady, nullptr, 0, sense, false), wire::kStiErrFail);
  ASSERT_EQ(device.requests.size(), 2u);
  // The command block starts at byte 4 of the request, so this is the operation code. The check
  // after it reads byte 4 of the command, the allocation length: 0x0E is 14, the size of the sense
  // array.
  EXPECT_EQ(device.requests[1][4], 0x03) << "REQUEST SENSE";
  EXPECT_EQ(device.requests[1][4 + 4], 0x0E);
  // In fixed-format sense the key is the low half of byte 2 and the additional code is byte 12, so
  // 0x2600 leaves 0x26 there.
  EXPECT_EQ(sense[2] & 0x0F, 5);
  EXPECT_EQ(sense[12], 0x26);

  // A device that is gone fails its REQUEST SENSE too: one failure that says the device is gone (not
  // a refusal with a sense), zero sense, no third escape.
  device.requests.clear();
  ASSERT_TRUE(m_Simulator->SetPlugged(false));
  // Filled with 0xFF so that the zeros checked below must have been written by this call.
  std::fill(std::begin(sense), std::end(sense), 0xFF);
  EXPECT_EQ(ExecuteScsi(m_Worker, &device, unitReady, nullptr, 0, sense, false), wire::kStiErrNotConnected);
  EXPECT_EQ(device.requests.size(), 2u);
  EXPECT_TRUE(std::all_of(std::begin(sense), std::end(sense), [](uint8_t b) { return b == 0; }));
}

// The simulated driver always answers its whole reply; a driver that answers less is the fault
// shown here.
TEST_F(StiCommand, AShortReplyIsAShortTransferNotData) {
  PassingDevice device(m_Device);
  // Five of the eight data bytes are held back, so three arrive: data[0] to data[2] may change,
  // data[3] may not.
  device.shortBy = 5;
  const Bytes readPanel = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0};
  uint8_t data[8];
  std::fill(std::begin(data), std::end(data), 0xAA);
  uint8_t sense[14] = {};
  EXPECT_EQ(ExecuteScsi(m_Worker, &device, readPanel, data, 8, sense, false), wire::kStiErrFail);
  EXPECT_EQ(device.requests.size(), 1u) << "the device is not asked for sense it does not have";
  EXPECT_EQ(data[3], 0xAA) << "bytes that did not come are not written";
  EXPECT_NE(sense[2] & 0x20, 0) << "ILI";
  // The information field takes bytes 3 to 6, high byte first, so a small residue shows in byte 6.
  // GetInformation puts the four bytes together and gives the same 5.
  EXPECT_EQ(sense[6], 5) << "the residue";
  const CCmdError error(sense, sizeof sense);
  EXPECT_TRUE(error.IsILI());
  EXPECT_EQ(error.GetInformation(), 5u);
}

}  // namespace
