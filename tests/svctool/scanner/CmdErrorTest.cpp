// The text a command error shows, from what the transport returned.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "svctool/scanner/CmdError.h"
#include "wire/SenseData.h"

namespace {

// One sense and the line it must give. A null `detail` means that SetDetail is not called at all.
struct SenseTextCase {
  uint8_t key;
  uint8_t asc;
  uint8_t ascq;
  const char* detail;
  const char* text;
};

// Builds fixed-format sense data: the key is in byte 2, the two additional codes are in bytes 12
// and 13, and byte 7 counts the 6 bytes that follow it, which makes 14.
std::array<uint8_t, 14> SenseBytes(uint8_t key, uint8_t asc, uint8_t ascq) {
  std::array<uint8_t, 14> sense{};
  sense[0] = 0x70;
  sense[2] = key;
  sense[7] = 6;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

class SenseTexts : public ::testing::TestWithParam<SenseTextCase> {};

TEST_P(SenseTexts, EachSenseGivesItsLine) {
  const SenseTextCase& c = GetParam();
  const auto sense = SenseBytes(c.key, c.asc, c.ascq);
  CCmdError error(sense.data(), sense.size());
  if (c.detail) error.SetDetail(c.detail);
  EXPECT_EQ(error.GetErrorText(), c.text);
  EXPECT_TRUE(error.HasSense());
  EXPECT_EQ(error.GetSenseKey(), c.key);
  // The two codes form one number with ASC in the high byte: 0x80 and 4 give 0x8004.
  EXPECT_EQ(error.GetASCASCQ(), c.asc << 8 | c.ascq);
  EXPECT_TRUE(error.IsSense(c.key, c.asc, c.ascq));
}

// Under keys 3 and 5 a code without a text of its own is shown as three decimal numbers: 0x53
// gives "3-83-0" and 0x25 gives "5-37-0". The rows with keys 0, 2 and 6 give the bare "Unknown
// error." instead. A detail is appended after " - " to known and unknown texts alike.
INSTANTIATE_TEST_SUITE_P(
    Table, SenseTexts,
    ::testing::Values(SenseTextCase{3, 0x3A, 0, nullptr, "No page was found in the feeder."},
                      SenseTextCase{3, 0x60, 0, nullptr, "Lamp was over."},
                      SenseTextCase{3, 0x80, 0, nullptr, "Paper jammed in scanner; clear paper and continue."},
                      SenseTextCase{3, 0x80, 1, nullptr, "Scanner cover is open."},
                      SenseTextCase{3, 0x80, 2, nullptr, "Paper jammed in scanner; clear paper and continue."},
                      SenseTextCase{3, 0x53, 0, nullptr, "Unknown error. 3-83-0"},
                      SenseTextCase{4, 0x80, 4, nullptr, "Scanner hardware problem."},
                      SenseTextCase{4, 0x80, 4, "Main Motor Error", "Scanner hardware problem. - Main Motor Error"},
                      SenseTextCase{5, 0x1A, 0, nullptr, "Paramater list length error."},
                      SenseTextCase{5, 0x20, 0, nullptr, "Invalid operation code"},
                      SenseTextCase{5, 0x24, 0, nullptr, "Invalid cdb"},
                      SenseTextCase{5, 0x26, 0, nullptr, "Invalid field in parameter list."},
                      SenseTextCase{5, 0x2C, 0, nullptr, "Command sequence error."},
                      SenseTextCase{5, 0x2C, 1, nullptr, "Too many Windows specified."},
                      SenseTextCase{5, 0x3A, 0, nullptr, "No page was found in the feeder."},
                      SenseTextCase{5, 0x25, 0, nullptr, "Unknown error. 5-37-0"},
                      SenseTextCase{0, 0, 0, nullptr, "Unknown error."},
                      SenseTextCase{6, 0x29, 0, nullptr, "Unknown error."},
                      SenseTextCase{2, 0x04, 1, "x", "Unknown error. - x"}));

TEST(CmdError, ErrorsWithoutSenseSayWhatTheyHold) {
  CCmdError number(-4500);
  EXPECT_EQ(number.GetErrorText(), "Unknown error.");
  EXPECT_EQ(number.GetNumber(), -4500);
  EXPECT_FALSE(number.HasSense());

  CCmdError text("Adjustment failed.");
  EXPECT_EQ(text.GetErrorText(), "Adjustment failed.");
  text.SetDetail("Red");
  EXPECT_EQ(text.GetErrorText(), "Adjustment failed. - Red");
  EXPECT_FALSE(text.IsILI());
  EXPECT_EQ(text.GetInformation(), 0u);
  uint8_t copy[14];
  // Filled with a value other than zero, so the zeros found below must have been written by
  // GetSense, even though it returns null.
  std::fill(std::begin(copy), std::end(copy), 0xAA);
  EXPECT_EQ(text.GetSense(copy), nullptr);
  EXPECT_TRUE(std::all_of(std::begin(copy), std::end(copy), [](uint8_t b) { return b == 0; }));

  // Clear drops the text but keeps the detail, which is then appended to the default text.
  text.Clear();
  EXPECT_EQ(text.GetErrorText(), "Unknown error. - Red");
}

TEST(CmdError, AnImageOfARequestBlockIsReadByItsStatusAndSense) {
  // The block keeps its status in byte 1 and its sense from byte 64 on, so 64 + 2 is the key and
  // 64 + 12 the ASC.
  std::array<uint8_t, 80> srb{};
  srb[1] = 1;
  srb[64 + 2] = 5;
  srb[64 + 12] = 0x24;
  EXPECT_EQ(CCmdError::FromSrb(srb).GetErrorText(), "Invalid cdb");
  // The sense bytes stay in place; the status alone makes the text fall back to the unknown error.
  srb[1] = 2;  // neither completed nor failed
  EXPECT_EQ(CCmdError::FromSrb(srb).GetErrorText(), "Unknown error.");
  // One byte short of the full 80.
  EXPECT_FALSE(CCmdError::FromSrb(std::span(srb).first(79)).HasSense());
}

TEST(CmdError, AShortTransferTellsItsResidue) {
  // Four different bytes, so a residue read in the wrong byte order would not match.
  const auto sense = wire::EncodeSense(wire::MakeShortTransferSense(0x01020304));
  const CCmdError error(sense.data(), sense.size());
  EXPECT_TRUE(error.IsILI());
  EXPECT_EQ(error.GetInformation(), 0x01020304u);
  EXPECT_EQ(error.GetErrorText(), "Unknown error.");
  // Only 14 sense bytes are kept, whatever is offered.
  std::array<uint8_t, 64> longSense{};
  longSense[2] = 4;
  // Bytes 14 and 15 are the first beyond the limit; had they been copied, they would land at 64 +
  // 14 = 78 and 64 + 15 = 79, the two positions checked below.
  longSense[14] = 0xFF;
  longSense[15] = 0xFF;
  const CCmdError cut(longSense.data(), longSense.size());
  // Asserted first because the next lines index up to 79.
  ASSERT_EQ(cut.HeldBytes().size(), 80u);
  EXPECT_EQ(cut.HeldBytes()[78], 0) << "nothing past the 14 sense bytes";
  EXPECT_EQ(cut.HeldBytes()[79], 0);
  EXPECT_EQ(cut.GetErrorText(), "Scanner hardware problem.");
}

}  // namespace
