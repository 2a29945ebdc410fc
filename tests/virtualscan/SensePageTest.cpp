// The sense page of the virtual scanner against the one sense codec the driver and the simulator
// speak, its predicates and the presets the pipeline answers with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ThrownCode.h"
#include "virtualscan/cdb/SensePage.h"
#include "wire/SenseData.h"

namespace {

using ::testing::ElementsAreArray;

// Copies the page's bytes into a vector, so that a failed comparison prints both byte sequences
// and not just that they differ.
std::vector<uint8_t> BytesOf(const COxaCdbData& page) { return {page.Bytes().begin(), page.Bytes().end()}; }

// Fills the page from the codec's bytes, not through the page's own setters: an offset that getter
// and setter both had wrong would otherwise cancel out and go unseen.
COxaRequestSenseData FromWire(const wire::SenseData& sense) {
  const auto bytes = wire::EncodeSense(sense);
  COxaRequestSenseData page;
  page.Copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return page;
}

// One sense goes both ways: encoded by the codec and read through the page's fields, then set
// field by field and decoded by the codec. The numbers in the wider fields have a different value
// in each byte, so swapped bytes show.
TEST(SensePage, FieldsAreTheWireLayout) {
  wire::SenseData sense = wire::MakeSense(wire::kSenseHardwareError, 0x8003);
  sense.valid = true;
  sense.segment = 9;
  sense.filemark = true;
  sense.endOfMedium = true;
  sense.ili = true;
  sense.information = 0x01020304;
  sense.commandSpecific = 0xA0B0C0D0;

  // Read through our fields...
  const COxaRequestSenseData page = FromWire(sense);
  EXPECT_EQ(page.GetDataContent(SenseField::Valid), 1u);
  EXPECT_EQ(page.GetDataContent(SenseField::ErrorCode), wire::kSenseCurrentError);
  EXPECT_EQ(page.GetDataContent(SenseField::SegmentNumber), 9u);
  EXPECT_EQ(page.GetDataContent(SenseField::Filemark), 1u);
  EXPECT_EQ(page.GetDataContent(SenseField::EOM), 1u);
  EXPECT_EQ(page.GetDataContent(SenseField::ILI), 1u);
  EXPECT_EQ(page.GetDataContent(SenseField::SenseKey), wire::kSenseHardwareError);
  EXPECT_EQ(page.GetDataContent(SenseField::Information), 0x01020304u);
  // The additional length counts the bytes after the first eight. The second half of the test
  // writes it as a plain 6, which makes the page 14 bytes long.
  EXPECT_EQ(page.GetDataContent(SenseField::AdditionalSenseLength), wire::kSenseDataSize - 8);
  EXPECT_EQ(page.GetDataContent(SenseField::CommandSpecificInformation), 0xA0B0C0D0u);
  // GetCode joins ASC and ASCQ, the first as the high byte: 0x80 and 0x03 give 0x8003.
  EXPECT_EQ(page.GetCode(), 0x8003u);

  // ...and written through them, the codec reads the same sense back.
  COxaRequestSenseData built;
  using enum SenseField;
  // Valid and ErrorCode are not in this list, yet the decoded sense must have them: the page has
  // to supply both without being told.
  for (const auto& [id, value] : std::initializer_list<std::pair<SenseField, uint32_t>>{
           {SegmentNumber, 9}, {Filemark, 1}, {EOM, 1}, {ILI, 1}, {SenseKey, wire::kSenseHardwareError},
           {Information, 0x01020304}, {AdditionalSenseLength, 6}, {CommandSpecificInformation, 0xA0B0C0D0},
           {ASC, 0x80}, {ASCQ, 0x03}}) {
    EXPECT_TRUE(built.SetDataContent(id, value)) << COxaRequestSenseData::Row(id).name;
  }
  const auto decoded = wire::DecodeSense(built.Bytes());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, sense);
  EXPECT_EQ(BytesOf(built), BytesOf(page));
}

// Runs each preset on a page that still holds a short read's residue, to pin down what a preset
// overwrites and what it leaves.
TEST(SensePage, PresetsGiveTheSensesTheDriverExpects) {
  struct Case {
    const char* name;
    bool (COxaRequestSenseData::*preset)();
    uint8_t key;
    uint16_t code;
  };
  const Case cases[] = {
      {"unknown error", &COxaRequestSenseData::SetUnKnownError, 7, 0x0100},
      {"command sequence", &COxaRequestSenseData::SetCommandSequenceError, wire::kSenseIllegalRequest, 0x2C00},
      {"medium not present", &COxaRequestSenseData::SetMediumNotPresent, wire::kSenseMediumError, 0x3A00},
      {"resource failure", &COxaRequestSenseData::SetSystemResourceFailure, wire::kSenseIllegalRequest, 0x5500},
  };
  for (const Case& c : cases) {
    COxaRequestSenseData page;
    ASSERT_TRUE(page.SetInformationBytes(100));  // an ILI left over from a short read
    ASSERT_TRUE((page.*c.preset)()) << c.name;
    wire::SenseData expected = wire::MakeSense(c.key, c.code);
    // SetInformationBytes marked the sense valid. A preset clears ILI but not Valid, so the
    // expected sense has to carry it.
    expected.valid = true;
    expected.information = 100;  // the presets leave Information as it was
    EXPECT_EQ(wire::DecodeSense(page.Bytes()), expected) << c.name;
    EXPECT_FALSE(page.IsILISet());
  }
}

// Starts from key 7 with code 0x0100 to show that SetInformationBytes replaces an older error and
// does not merely add ILI and the residue to it: GetCode must be 0 afterwards.
TEST(SensePage, ShortReadSenseIsTheWireShortTransfer) {
  COxaRequestSenseData page;
  page.SetUnKnownError();
  ASSERT_TRUE(page.SetInformationBytes(100));
  EXPECT_THAT(BytesOf(page), ElementsAreArray(wire::EncodeSense(wire::MakeShortTransferSense(100))));
  EXPECT_TRUE(page.IsILISet());
  EXPECT_EQ(page.GetDataContent(SenseField::Information), 100u);
  EXPECT_EQ(page.GetCode(), 0u);
}

TEST(SensePage, Predicates) {
  struct Case {
    const char* name;
    wire::SenseData sense;
    bool error;
    bool powerOnReset;
  };
  // Code 0x3A00 is no error under key 3 or key 5, while 0x3A01 under key 3 is one, so ASCQ counts
  // as well as ASC. A power-on reset has its own predicate and is no error either.
  const Case cases[] = {
      {"no sense", wire::MakeSense(0, 0), false, false},
      {"short read", wire::MakeShortTransferSense(12), false, false},
      {"medium not present", wire::MakeSense(3, 0x3A00), false, false},
      {"medium not present, illegal request", wire::MakeSense(5, 0x3A00), false, false},
      {"power-on reset", wire::MakeSense(6, 0x2900), false, true},
      {"medium error 3A01", wire::MakeSense(3, 0x3A01), true, false},
      {"hardware error", wire::MakeSense(4, 0x8001), true, false},
      {"command sequence", wire::MakeSense(5, 0x2C00), true, false},
  };
  for (const Case& c : cases) {
    const COxaRequestSenseData page = FromWire(c.sense);
    EXPECT_EQ(page.IsErrorSense(), c.error) << c.name;
    EXPECT_EQ(page.IsPowerOnReset(), c.powerOnReset) << c.name;
  }
  // A hardware error with ILI set counts as no error.
  wire::SenseData withIli = wire::MakeSense(4, 0x8001);
  // The same key and code without ILI is an error in the table above, so the flag alone turns the
  // answer.
  withIli.ili = true;
  EXPECT_FALSE(FromWire(withIli).IsErrorSense());
}

TEST(SensePage, CopyTakesThePageAndItsWord) {
  COxaRequestSenseData device = FromWire(wire::MakeSense(4, 0x8001));
  device.SetWord(0x1234);
  COxaRequestSenseData driver;
  driver.SetSenseData(device);
  EXPECT_EQ(BytesOf(driver), BytesOf(device));
  EXPECT_EQ(driver.GetWord(), 0x1234u);
}

// The key sits in the third byte and can still be read, but ASC lies past the end. The preset
// therefore returns false and IsErrorSense throws. The last check shows that the refused preset
// wrote nothing, not even its key 3 over the 5.
TEST(SensePage, ShortSenseFromTheDeviceIsRefusedNotReadPast) {
  const uint8_t three[] = {0x70, 0x00, 0x05};
  COxaRequestSenseData page;
  page.Copy(three, sizeof three);
  EXPECT_EQ(page.GetDataContent(SenseField::SenseKey), 5u);
  EXPECT_FALSE(page.SetMediumNotPresent());
  EXPECT_EQ(m470test::ThrownCode([&] { page.IsErrorSense(); }), kVsInvalid);
  EXPECT_THAT(BytesOf(page), ElementsAreArray(three));
}

}  // namespace
