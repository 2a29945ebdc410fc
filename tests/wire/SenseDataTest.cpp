/*
 * Checks that fixed-format SCSI sense data is built as 14 bytes and parsed back from buffers of
 * other lengths. Encoding is compared with literal bytes, and a round trip covers the remaining
 * fields. Decoding is then given short, foreign, truncated and oversized input, where it must
 * either return nothing or read absent fields as 0.
 */
#include "wire/SenseData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAreArray;
using namespace wire;

TEST(SenseData, ShortTransferCarriesResidueAndIli) {
  // 0xF0 is response code 0x70 with the valid bit 0x80, 0x20 is ILI with sense key 0, and the
  // residue 100 ends the big-endian information field in bytes 3 to 6.
  EXPECT_THAT(EncodeSense(MakeShortTransferSense(100)),
              ElementsAreArray<uint8_t>({0xF0, 0, 0x20, 0, 0, 0, 100, 6, 0, 0, 0, 0, 0, 0}));
}

TEST(SenseData, ConditionCarriesKeyAndCodes) {
  const SenseData sense = MakeSense(kSenseIllegalRequest, 0x2400);
  // Without information the valid bit stays clear. The 16-bit code is split into ASC at byte 12
  // and ASCQ at 13.
  EXPECT_THAT(EncodeSense(sense), ElementsAreArray<uint8_t>({0x70, 0, 0x05, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x24, 0}));
  EXPECT_EQ(sense.Code(), 0x2400);
}

TEST(SenseData, RoundTrip) {
  SenseData sense = MakeSense(kSenseHardwareError, 0x8003);
  sense.valid = true;
  sense.information = 0x01020304;
  sense.commandSpecific = 0xA0B0C0D0;
  sense.filemark = sense.endOfMedium = true;
  sense.segment = 9;
  const auto bytes = EncodeSense(sense);
  const auto back = DecodeSense(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sense);
}

TEST(SenseData, UntrustedBytesFromTheDevice) {
  // Too short or not fixed format: nothing.
  EXPECT_FALSE(DecodeSense(std::vector<uint8_t>{0x70, 0}));
  // Length alone is not enough: response code 0 is refused, and so is 0x72, which marks descriptor
  // format.
  EXPECT_FALSE(DecodeSense(std::vector<uint8_t>(14, 0)));
  EXPECT_FALSE(DecodeSense(std::vector<uint8_t>{0x72, 0, 5, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0x20, 0}));

  // Truncated: what is missing reads as 0.
  const auto three = DecodeSense(std::vector<uint8_t>{0x70, 0, 0x22});
  ASSERT_TRUE(three);
  EXPECT_EQ(three->senseKey, 2);
  EXPECT_TRUE(three->ili);
  EXPECT_EQ(three->Code(), 0);

  // An additional length of 4 leaves out ASC and ASCQ even when bytes follow.
  const auto cut = DecodeSense(std::vector<uint8_t>{0x71, 0, 4, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0x80, 0x01});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->responseCode, 0x71);
  EXPECT_EQ(cut->information, 1u);
  EXPECT_EQ(cut->Code(), 0);

  // Longer than 14 bytes: the rest is ignored.
  std::vector<uint8_t> longer(64, 0xFF);
  longer[0] = 0x70;
  longer[7] = 0xFF;
  const auto wide = DecodeSense(longer);
  ASSERT_TRUE(wide);
  // The key is the low four bits of byte 2, so 0xFF yields 0x0F and the flag bits above do not
  // leak in.
  EXPECT_EQ(wide->senseKey, 0x0F);
  EXPECT_EQ(wide->Code(), 0xFFFF);
}

}  // namespace
