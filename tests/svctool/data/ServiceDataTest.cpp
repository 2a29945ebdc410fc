/*
 * Checks the 128-byte service data page behind CServiceData, together with the panel page helpers
 * and the lookup of a board's part number. Several tests write by one route and read by another:
 * fields set on the page come back through getters, and what a method changes is compared as raw
 * bytes at fixed offsets. There a wrong offset cannot cancel itself out between a setter and its
 * getter.
 */
#include "svctool/data/ServiceData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/time/Clock.h"

namespace {

// A bank-0 page whose every byte is distinct from zero.
std::array<uint8_t, 128> Patterned() {
  std::array<uint8_t, 128> bytes{};
  // The values run from 0x80 at index 0 to 0xFF at index 127, so the bytes also differ from one
  // another and a misplaced copy shows as clearly as a cleared byte.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x80 | i);
  return bytes;
}

uint32_t At(const CServiceData& d, size_t offset) {
  const auto& b = d.Page().Bytes();
  // Big-endian, straight from the page: bytes 00 00 2E E0 give 12000. Bytes are widened before
  // shifting, since 0x80 promoted to int would overflow at 24 bits.
  return uint32_t{b[offset]} << 24 | uint32_t{b[offset + 1]} << 16 | uint32_t{b[offset + 2]} << 8 | b[offset + 3];
}

TEST(ServiceData, ClearCountersZeroesOnlyTheCounters) {
  const auto before = Patterned();
  CServiceData d(before);
  d.ClearCounters();
  const auto& after = d.Page().Bytes();
  for (size_t offset : {4, 28, 32, 36, 40, 68, 72, 76, 80, 84, 88}) EXPECT_EQ(At(d, offset), 0u) << offset;
  for (size_t i = 0; i < 128; ++i) {
    // Eleven four-byte fields make up these 44 bytes; the other 84 must keep their pattern. Bytes
    // 68 to 83 hold the roller and pad replacement counts and times, so clearing drops those too.
    const bool cleared = (i >= 4 && i < 8) || (i >= 28 && i < 44) || (i >= 68 && i < 92);
    if (!cleared) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
}

TEST(ServiceData, RollerAndPadCountsFollowTheirReset) {
  CServiceData d;
  d.Page().Set(wire::ServiceField::PaperSupply, 12000);
  d.Page().Set(wire::ServiceField::RollerBaseCount, 2000);
  d.Page().Set(wire::ServiceField::PadBaseCount, 11000);
  // Both counts are the total less the total noted at the replacement: 12000 - 2000 and 12000 -
  // 11000.
  EXPECT_EQ(d.GetTotalCount(), 12000u);
  EXPECT_EQ(d.GetRollerCount(), 10000);
  EXPECT_EQ(d.GetPadCount(), 1000);

  d.Page().Set(wire::ServiceField::PadResetTime, 77);
  platform::VirtualClock clock(1'000'000, 1'700'000'000);
  platform::ScopedClock scoped(clock);
  d.ResetRollerCount();
  EXPECT_EQ(At(d, 68), 12000u);
  EXPECT_EQ(At(d, 72), 1'700'000'000u) << "the reset's time, as the property page records it";
  EXPECT_EQ(At(d, 80), 77u) << "the pad's replacement stays";
  EXPECT_EQ(d.GetRollerCount(), 0);
  EXPECT_EQ(d.GetPadCount(), 1000);
  // The clock advances in milliseconds while the page stores whole seconds, so 5000 moves the
  // recorded time by 5.
  clock.Advance(5000);
  d.ResetPadCount();
  EXPECT_EQ(At(d, 76), 12000u);
  EXPECT_EQ(At(d, 80), 1'700'000'005u);
  EXPECT_EQ(At(d, 72), 1'700'000'000u);
  EXPECT_EQ(d.GetPadCount(), 0);

  d.Page().Set(wire::ServiceField::PaperSupply, 0);
  // The difference is signed: 0 - 12000 gives -12000 instead of wrapping to a huge unsigned count.
  EXPECT_EQ(d.GetRollerCount(), -12000) << "a cleared total shows below the replacement";
}

TEST(ServiceData, SerialNumberRegisteredRule) {
  struct Case {
    std::string bytes;  // the 16 serial bytes
    bool registered;
  };
  // A field filled with one repeated '0', zero or 0xFF counts as unregistered; a single differing
  // byte, even the last, makes it registered.
  const Case cases[] = {
      {std::string(16, '0'), false},
      {std::string(16, '\0'), false},
      {std::string(16, '\xFF'), false},
      {std::string(15, '0') + "1", true},
      {std::string(15, '0') + '\0', true},
      {"SN0000000000042" + std::string(1, '\0'), true},
      {std::string(15, '\xFF') + '\xFE', true},
  };
  for (const Case& c : cases) {
    CServiceData d;
    // Copied raw, because the cases need zero and 0xFF bytes to reach the page unaltered by
    // SetSerialNumber.
    std::memcpy(d.Page().Bytes().data() + 108, c.bytes.data(), 16);
    EXPECT_EQ(d.IsSerialNumberRegistered(), c.registered) << c.bytes;
  }
}

// A serial number is at most 16 bytes, whatever the caller hands over.
TEST(ServiceData, SerialNumberStaysInItsSixteenBytes) {
  CServiceData d(Patterned());
  d.SetSerialNumber("ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_EQ(d.GetSerialNumber(), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(d.Page().Bytes()[124], 0x80 | 124) << "the byte after the serial is kept";
  // A shorter text must not let the tail of the earlier 16 characters show through.
  d.SetSerialNumber("M470-1");
  EXPECT_EQ(d.GetSerialNumber(), "M470-1");
}

TEST(ServiceData, SettingsBankFields) {
  CServiceData bank1;
  bank1.SetSleepModeTime(CServiceData::GetSleepModeOnValue());
  bank1.SetMaxDocumentLength(CServiceData::GetLongDocumentLength());
  EXPECT_EQ(At(bank1, 12), 10000u);
  EXPECT_EQ(At(bank1, 16), 1000000u);
  EXPECT_EQ(bank1.GetSleepModeTime(), 10000u);
  EXPECT_EQ(bank1.GetMaxDocumentLength(), 1000000u);
  EXPECT_EQ(CServiceData::GetNormalDocumentLength(), 355600u);
}

TEST(PanelPageUse, JobDigitBlinkAndEvents) {
  struct Case {
    char digit;
    uint8_t sent;
  };
  for (const Case c : {Case{'7', 7}, Case{'0', 0}, Case{'9', 9}, Case{'A', 0}, Case{' ', 0}}) {
    const wire::PanelPage page = PanelJobNumberPage(c.digit);
    EXPECT_EQ(page.Bytes()[3], c.sent) << c.digit;
    EXPECT_EQ(page.Bytes()[0] | page.Bytes()[1] | page.Bytes()[2] | page.Bytes()[4], 0);
  }
  const uint8_t shows12[8] = {0, 0, 0, 12, 0, 0, 0, 0};
  // 12 is no single digit, so the job digit falls back to '0'.
  EXPECT_EQ(PanelJobDigit(wire::PanelPage(shows12)), '0');
  const uint8_t shows4[8] = {0, 0, 0, 4, 0, 0, 0, 0};
  EXPECT_EQ(PanelJobDigit(wire::PanelPage(shows4)), '4');

  const wire::PanelPage blink = BlinkPowerLEDPage();
  const uint8_t expected[8] = {0, 0, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(blink.Bytes().data(), expected, 8), 0);
  const uint8_t blinkingJob[8] = {0, 0, 2, 3, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(PanelJobNumberPage('3', true).Bytes().data(), blinkingJob, 8), 0);

  // The ninth byte is set to prove that the check stops after eight.
  const uint8_t none[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_FALSE(IsNonZero8(none));
  EXPECT_TRUE(IsNonZero8(shows4));
  EXPECT_FALSE(IsNonZero8({}));
}

TEST(BoardPartNumber, ByBoardAndProduct) {
  struct Case {
    const char* board;
    const char* product;
    const char* expected;
  };
  const Case cases[] = {
      {"MAIN", "", "QJ2-????"},
      {"SUB", "TARVO   TX-7720C        ", "QK7-5802"},
      {"SUB", "TARVO   TX-6620C        1.00", "QK7-5817"},
      {"SUB", "TARVO   M-470           ", "QK7-????"},
      {"SUB", "TARVO   TX-6620C       ", ""},  // 23 characters
  };
  for (const Case& c : cases) EXPECT_EQ(GetBoardPartNumber(c.board, c.product), c.expected) << c.product;
}

}  // namespace
