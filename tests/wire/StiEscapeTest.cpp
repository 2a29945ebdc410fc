/*
 * Pins the buffers that carry SCSI commands through the STI escape call. A request is a 24-byte
 * little-endian header, optionally followed by data-out bytes. A reply is a 68-byte status block,
 * made of a status word and 64 sense bytes, followed by data. Two sizing rules and a guard-byte
 * pattern are tested along with encoding and decoding, because guard bytes stay visible wherever
 * no field overwrites them. The tests also fix which malformed requests and replies are refused,
 * and the separate request form that carries 32-bit addresses.
 */
#include "wire/StiEscape.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAreArray;
using namespace wire;

// Builds a command from a list of bytes. The list must fit the fixed command block, since the copy
// does not check its length, and cdbLength records how many bytes were given rather than the size
// of the block.
StiScsiCommand Command(StiDirection direction, std::vector<uint8_t> cdb, uint32_t dataLength) {
  StiScsiCommand c;
  c.direction = direction;
  std::copy(cdb.begin(), cdb.end(), c.cdb.begin());
  c.cdbLength = static_cast<uint16_t>(cdb.size());
  c.dataLength = dataLength;
  return c;
}

// A buffer the way the framework's transport fills it: guard bytes first, then the fields.
std::vector<uint8_t> FrameworkRequest(const StiScsiCommand& c, std::span<const uint8_t> dataOut = {}) {
  // The order matters: guards go in before the fields, so encoding overwrites those that land on
  // the header or data. With data in, the guard in the last of 28 bytes survives because the
  // header ends at byte 23. Guarding afterwards would damage the direction byte at offset 0.
  std::vector<uint8_t> request(StiRequestSize(StiSizing::Framework, c.direction, c.dataLength));
  StiWriteGuard(request);
  EXPECT_TRUE(StiEncodeRequest(c, dataOut, request));
  return request;
}

// Finds guards by value, so it gives meaningful positions just for buffers whose other bytes
// differ from the guard byte, such as the zero-filled ones used here.
std::vector<size_t> GuardOffsets(std::span<const uint8_t> bytes) {
  std::vector<size_t> at;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kStiGuardByte) at.push_back(i);
  }
  return at;
}

TEST(StiEscapeGolden, NoDataRequestAndReply) {
  const auto c = Command(StiDirection::None, {0x00, 0, 0, 0, 0, 0}, 0);  // TEST UNIT READY
  EXPECT_THAT(FrameworkRequest(c), ElementsAreArray<uint8_t>({
                                       0, 0, 0, 0,                    // direction: no data
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // command block
                                       6, 0,                          // its length
                                       0, 0, 0, 0,                    // zero
                                       0, 0, 0, 0,                    // data length
                                   }));

  std::vector<uint8_t> reply(StiReplySize(StiSizing::Framework, c.direction, 0));
  // 68 status block bytes plus a minimum of 4 data bytes, even though this command transfers
  // nothing. The guards then fall on the first and last byte, 0 and 71.
  ASSERT_EQ(reply.size(), 72u);
  StiWriteGuard(reply);
  EXPECT_THAT(GuardOffsets(reply), ElementsAreArray<size_t>({0, 71}));

  // The plug-in's sizing: a 28-byte request, zero filled.
  std::vector<uint8_t> compact(StiRequestSize(StiSizing::Service, c.direction, 0));
  ASSERT_TRUE(StiEncodeRequest(c, {}, compact));
  EXPECT_EQ(compact.size(), 28u);
  // The four bytes after the 24-byte header are padding: this sizing reserves room for at least
  // four data bytes, whatever the direction.
  EXPECT_THAT(std::vector<uint8_t>(compact.begin() + 24, compact.end()), ElementsAreArray<uint8_t>({0, 0, 0, 0}));
}

TEST(StiEscapeGolden, DataInCarriesGuardBytesAt256PlusMultiplesOf512) {
  // READ(10) of 1024 image bytes.
  const auto c = Command(StiDirection::In, {0x28, 0, 0, 0, 0, 0, 0, 0x04, 0, 0}, 1024);
  EXPECT_THAT(FrameworkRequest(c), ElementsAreArray<uint8_t>({
                                       1, 0, 0, 0,                                      // data in
                                       0x28, 0, 0, 0, 0, 0, 0, 0x04, 0, 0,              // command block
                                       10, 0,                                           //
                                       0, 0, 0, 0,                                      //
                                       0x00, 0x04, 0, 0,                                // 1024, little-endian
                                       0, 0, 0, kStiGuardByte,                          // carries nothing
                                   }));

  std::vector<uint8_t> reply(StiReplySize(StiSizing::Framework, c.direction, c.dataLength));
  ASSERT_EQ(reply.size(), 68u + 1024u);
  StiWriteGuard(reply);
  // Guards are placed over the whole reply, status block included, so the last one is at 68 + 1024
  // - 1 = 1091.
  EXPECT_THAT(GuardOffsets(reply), ElementsAreArray<size_t>({0, 256, 768, 1091}));

  // The service tool guards the data area of the reply instead.
  std::vector<uint8_t> toolReply(StiReplySize(StiSizing::Service, c.direction, c.dataLength));
  // Here positions count from the start of the data, which moves the guards by 68. The area is
  // exactly 1024 bytes, so it gets no guard at 768, unlike the 1092-byte reply above.
  StiWriteGuard(std::span(toolReply).subspan(kStiStatusBlockSize));
  EXPECT_THAT(GuardOffsets(toolReply), ElementsAreArray<size_t>({68, 68 + 256, 68 + 1023}));
}

TEST(StiEscapeGolden, DataOutTravelsAfterTheHeader) {
  const std::vector<uint8_t> page = {0, 0x05, 0x01, 7, 0, 0, 0x01, 0x02};
  const auto c = Command(StiDirection::Out, {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0}, 8);  // SEND panel page
  const auto request = FrameworkRequest(c, page);
  // No guard byte is left in this request: the header and the 8 data bytes together overwrite all
  // 32 bytes.
  EXPECT_THAT(request, ElementsAreArray<uint8_t>({
                           2, 0, 0, 0,                                  // data out
                           0x2A, 0, 0x84, 0, 0, 0, 0, 0, 0x08, 0,       //
                           10, 0,                                       //
                           0, 0, 0, 0,                                  //
                           8, 0, 0, 0,                                  //
                           0, 0x05, 0x01, 7, 0, 0, 0x01, 0x02,          // the page
                       }));

  StiDecodedRequest decoded;
  // ASSERT is used because the fields checked below mean nothing if decoding failed.
  ASSERT_EQ(StiDecodeRequest(request, &decoded), StiRequestError::None);
  EXPECT_EQ(decoded.command.direction, StiDirection::Out);
  EXPECT_EQ(decoded.command.cdbLength, 10);
  EXPECT_EQ(decoded.command.cdb[2], 0x84);
  EXPECT_THAT(std::vector<uint8_t>(decoded.dataOut.begin(), decoded.dataOut.end()), ElementsAreArray(page));
}

// Framework requests need 24 bytes without data and 28 for data in, and its replies are 68 plus
// the exact data-in length. Service sizing rounds the data part up to at least 4 bytes on both
// sides. A 2-byte read therefore gets a 70-byte framework reply but a 72-byte service reply, and 5
// bytes out need a 24 + 5 = 29-byte service request.
TEST(StiEscapeSizes, TheTwoSizingsFollowTheirSenders) {
  struct Case {
    StiSizing sizing;
    StiDirection direction;
    uint32_t length;
    size_t request;
    size_t reply;
  };
  const Case cases[] = {
      {StiSizing::Framework, StiDirection::None, 0, 24, 72},
      {StiSizing::Framework, StiDirection::In, 4096, 28, 4164},
      {StiSizing::Framework, StiDirection::In, 2, 28, 70},
      {StiSizing::Framework, StiDirection::Out, 4, 28, 72},
      {StiSizing::Framework, StiDirection::Out, 128, 152, 72},
      {StiSizing::Framework, StiDirection::SetSenseLength, 0, 24, 72},
      {StiSizing::Service, StiDirection::None, 0, 28, 72},
      {StiSizing::Service, StiDirection::In, 2, 28, 72},
      {StiSizing::Service, StiDirection::In, 4, 28, 72},
      {StiSizing::Service, StiDirection::In, 36, 28, 104},
      {StiSizing::Service, StiDirection::Out, 4, 28, 72},
      {StiSizing::Service, StiDirection::Out, 5, 29, 72},
  };
  for (const Case& c : cases) {
    // Adds the sizing, direction and length to a failure message, since every row runs through the
    // same two checks.
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.sizing) << " " << static_cast<int>(c.direction) << " "
                                    << c.length);
    EXPECT_EQ(StiRequestSize(c.sizing, c.direction, c.length), c.request);
    EXPECT_EQ(StiReplySize(c.sizing, c.direction, c.length), c.reply);
  }
}

TEST(StiEscapeGuard, PositionsByBufferSize) {
  struct Case {
    size_t size;
    std::vector<size_t> at;
  };
  // The first and last byte are guarded, which coincide at size 1. A guard inside, at 256 or 768,
  // appears once the buffer extends past the 512-byte block around it: 512 bytes have none at 256
  // but 513 do, and 768 needs 1025. Sizes on both sides of each boundary catch an off-by-one in
  // that rule.
  const Case cases[] = {
      {0, {}}, {1, {0}}, {2, {0, 1}}, {511, {0, 510}}, {512, {0, 511}}, {513, {0, 256, 512}},
      {1024, {0, 256, 1023}}, {1025, {0, 256, 768, 1024}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.size);
    StiWriteGuard(buffer);
    EXPECT_THAT(GuardOffsets(buffer), ElementsAreArray(c.at)) << c.size;
  }
}

TEST(StiEscapeRequest, DecodeRejectsWhatTheDeviceCannotUse) {
  // Writes the header by hand instead of through the encoder, so that values which the encoder
  // refuses can reach the decoder. Size must cover the 24-byte header. Just the low byte of the
  // direction is stored, which is enough for the values 0 to 4 used here.
  auto make = [](uint32_t direction, uint16_t cdbLength, uint32_t dataLength, size_t size) {
    std::vector<uint8_t> r(size);
    r[0] = static_cast<uint8_t>(direction);
    r[4] = 0x12;
    r[14] = static_cast<uint8_t>(cdbLength);
    r[15] = static_cast<uint8_t>(cdbLength >> 8);
    for (int i = 0; i < 4; ++i) r[20 + i] = static_cast<uint8_t>(dataLength >> (8 * i));
    return r;
  };
  struct Case {
    std::vector<uint8_t> request;
    StiRequestError error;
  };
  // The rows sit on the limits. Command lengths 0 and 11 fail while 10 is accepted, and direction
  // 3 takes a length of 2 but not 6. Eight data-out bytes need 24 + 8 = 32, so 31 is one short.
  // For 0xFFFFFFF0, adding 24 in 32 bits would wrap to 8 and seem to fit into 40, so the length
  // limit has to be applied before the sum is trusted. A data-in length of 36 passes in 28 bytes
  // because that data arrives in the reply.
  const Case cases[] = {
      {std::vector<uint8_t>(23), StiRequestError::TooShort},
      {make(4, 6, 0, 24), StiRequestError::BadDirection},
      {make(0, 0, 0, 24), StiRequestError::BadCdbLength},
      {make(0, 11, 0, 24), StiRequestError::BadCdbLength},
      {make(3, 6, 0, 24), StiRequestError::BadCdbLength},
      {make(1, 6, kStiMaxDataLength + 1, 28), StiRequestError::DataTooLong},
      {make(2, 10, 8, 31), StiRequestError::MissingData},
      {make(2, 10, 0xFFFFFFF0u, 40), StiRequestError::DataTooLong},
      {make(1, 6, 36, 28), StiRequestError::None},
      {make(0, 6, 99, 28), StiRequestError::None},
      {make(3, 2, 0, 24), StiRequestError::None},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    StiDecodedRequest out;
    EXPECT_EQ(StiDecodeRequest(cases[i].request, &out), cases[i].error) << i;
  }
  StiDecodedRequest out;
  ASSERT_EQ(StiDecodeRequest(make(0, 6, 99, 28), &out), StiRequestError::None);
  EXPECT_EQ(out.command.dataLength, 0u) << "no data: the length is ignored";
}

TEST(StiEscapeRequest, EncodeRefusesInconsistentCommands) {
  // The fill value makes a partial write visible. Each refusal must happen before the first byte
  // is stored, which the final comparison confirms for the four calls together.
  std::vector<uint8_t> buffer(64, 0xAA);
  auto c = Command(StiDirection::Out, {0x2A}, 8);
  const std::vector<uint8_t> seven(7);
  // Seven bytes are supplied where the command declares 8. The buffer is large enough, so the
  // mismatch is the sole reason to refuse.
  EXPECT_FALSE(StiEncodeRequest(c, seven, buffer));
  c.cdbLength = 11;
  // The data now matches the declared 8 bytes, leaving the command length of 11, one above the
  // limit, as the cause.
  EXPECT_FALSE(StiEncodeRequest(c, std::vector<uint8_t>(8), buffer));
  c = Command(StiDirection::In, {0x12}, 36);
  EXPECT_FALSE(StiEncodeRequest(c, seven, buffer)) << "data out bytes on a data-in command";
  // One byte less than the 24-byte header.
  EXPECT_FALSE(StiEncodeRequest(c, {}, std::span(buffer).first(23)));
  EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xAA)) << "nothing written";
}

TEST(StiEscapeReply, CountsOnlyWithTheExactLength) {
  StiStatusBlock sent;
  sent.status = kStiStatusError;
  sent.sense[0] = 0x70;
  // Setting the first and last sense byte shows that the block spans reply bytes 4 to 67, with
  // data starting at 68.
  sent.sense[63] = 0x5A;
  const std::vector<uint8_t> data = {1, 2, 3};
  std::vector<uint8_t> reply(72);
  ASSERT_TRUE(StiEncodeReply(sent, data, reply));
  EXPECT_THAT(std::vector<uint8_t>(reply.begin(), reply.begin() + 5), ElementsAreArray<uint8_t>({4, 0, 0, 0, 0x70}));
  EXPECT_EQ(reply[67], 0x5A);
  // Three data bytes go into a 4-byte area, and the unused last byte reads 0.
  EXPECT_THAT(std::vector<uint8_t>(reply.begin() + 68, reply.end()), ElementsAreArray<uint8_t>({1, 2, 3, 0}));

  StiStatusBlock got;
  // An arbitrary marker, used to detect whether a refused reply touched the output.
  got.status = 77;
  // The second argument is the number of bytes reported as returned. It must equal the buffer size
  // exactly: both 71 and 73 fail for a 72-byte reply.
  EXPECT_FALSE(StiDecodeReply(reply, 71, &got));
  EXPECT_FALSE(StiDecodeReply(reply, 73, &got));
  EXPECT_EQ(got.status, 77u) << "a reply that does not count changes nothing";
  // The count matches the buffer this time, but 60 bytes cannot hold the 68-byte status block.
  EXPECT_FALSE(StiDecodeReply(std::span(reply).first(60), 60, &got));
  ASSERT_TRUE(StiDecodeReply(reply, 72, &got));
  EXPECT_EQ(got.status, kStiStatusError);
  EXPECT_EQ(got.sense, sent.sense);

  EXPECT_EQ(StiReplyData(reply, 4).size(), 4u);
  // The area holds 72 - 68 = 4 bytes. Asking for more gives an empty span, not a shortened one, so
  // a caller must check the size before reading.
  EXPECT_TRUE(StiReplyData(reply, 5).empty());
  EXPECT_FALSE(StiEncodeReply(sent, std::vector<uint8_t>(5), reply)) << "data beyond the reply";
}

TEST(StiEscapeStatus, PassingWords) {
  for (uint32_t s : {1u, 3u, 0xE0u, 0xE4u, 0xE6u}) EXPECT_TRUE(StiStatusPasses(s)) << s;
  // The full 32-bit word is compared: 0x101 fails although its low byte is the passing value 1.
  // Zero does not pass either, so the usual zero-means-success test would be wrong here.
  for (uint32_t s : {0u, 2u, 4u, 0x80u, 0x81u, 0x82u, 0xE1u, 0x101u}) EXPECT_FALSE(StiStatusPasses(s)) << s;
}

TEST(StiEscapeValue, LittleEndianWord) {
  EXPECT_THAT(StiEncodeValue(0x01020304), ElementsAreArray<uint8_t>({4, 3, 2, 1}));
  const std::array<uint8_t, 4> bytes = {0x30, 0x75, 0, 0};
  // 0x30, 0x75 is 0x7530, or 30000, with the low byte first.
  EXPECT_EQ(StiDecodeValue(bytes), 30000u);
}

TEST(StiEscapePointerForm, LayoutFor32BitAddresses) {
  const auto c = Command(StiDirection::In, {0x12, 0, 0, 0, 0x24, 0}, 36);
  // Filling with 0xEE proves that the encoder writes the whole request itself, including the
  // unused command bytes and the closing zero word.
  std::vector<uint8_t> request(kStiPointerRequestSize, 0xEE);
  ASSERT_TRUE(StiEncodePointerRequest(c, 0x00401000, 0x00402000, request));
  // This form differs from the plain header: the data length directly follows the command length
  // at offset 16, with no zero word between, and the two addresses take 20 and 24. The total is 32
  // bytes.
  EXPECT_THAT(request, ElementsAreArray<uint8_t>({
                           1, 0, 0, 0,                               //
                           0x12, 0, 0, 0, 0x24, 0, 0, 0, 0, 0,       //
                           6, 0,                                     //
                           36, 0, 0, 0,                              // data length
                           0x00, 0x10, 0x40, 0x00,                   // data address
                           0x00, 0x20, 0x40, 0x00,                   // status block address
                           0, 0, 0, 0,                               //
                       }));
}

}  // namespace
