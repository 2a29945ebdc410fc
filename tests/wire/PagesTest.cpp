/*
 * Pins the byte layout of two fixed-size pages against literal bytes. The panel page is checked in
 * both directions: getters read a prepared buffer, then setters must rebuild that same buffer from
 * an empty page. The service data page is written field by field through a table of offsets, and
 * its raw bytes and vendor view are read back to show that they overlay one storage. Values wider
 * than a byte are big-endian in both pages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

namespace {

using ::testing::ElementsAreArray;
using namespace wire;

TEST(PanelPage, BitsOfBothViews) {
  // A page carrying a start event with job 7 while busy, MF and new-file keys, the start LED,
  // a blinking power LED and counter 0x01020304.
  const std::vector<uint8_t> bytes = {0x81, 0x05, 0x03, 7, 1, 2, 3, 4};
  const PanelPage page(bytes);
  EXPECT_TRUE(page.StartKey());
  EXPECT_TRUE(page.HasEvent());
  EXPECT_FALSE(page.StopKey());
  EXPECT_EQ(page.Busy(), 1);
  EXPECT_TRUE(page.MFKey());
  EXPECT_FALSE(page.CountOnlyKey());
  EXPECT_TRUE(page.NewFileKey());
  EXPECT_TRUE(page.StartLED());
  EXPECT_TRUE(page.PowerLEDBlink());
  EXPECT_EQ(page.JobNumber(), 7);
  EXPECT_EQ(page.PanelCounter(), 0x01020304u);
  EXPECT_FALSE(page.IsEmpty());

  // Starting from an empty page proves that the setters alone produce the bytes, with nothing
  // carried over from the parsed page.
  PanelPage built;
  EXPECT_TRUE(built.IsEmpty());
  built.SetStartKey(true);
  built.SetBusy(1);
  built.SetMFKey(true);
  built.SetNewFileKey(true);
  built.SetStartLED(true);
  built.SetPowerLEDBlink(true);
  built.SetJobNumber(7);
  built.SetPanelCounter(0x01020304);
  EXPECT_THAT(built.Bytes(), ElementsAreArray(bytes));

  // The busy value is masked to the low two bits: 0x81 becomes 0x83, and the start and stop bits
  // above it keep their state.
  built.SetBusy(0xFF);
  EXPECT_EQ(built.Bytes()[0], 0x83) << "busy bits stay in their place";
  built.SetStartKey(false);
  built.SetStopKey(true);
  built.SetCountOnlyKey(true);
  built.SetMFKey(false);
  // Start (0x80) is cleared, stop (0x40) is set and busy stays 3, giving 0x43. In byte 1, new-file
  // (0x01) stays, MF (0x04) goes and count-only (0x02) comes, giving 0x03.
  EXPECT_EQ(built.Bytes()[0], 0x43);
  EXPECT_EQ(built.Bytes()[1], 0x03);
}

TEST(PanelPage, ShortPageReadsZeros) {
  const PanelPage page(std::vector<uint8_t>{0x80});
  EXPECT_TRUE(page.HasEvent());
  EXPECT_EQ(page.PanelCounter(), 0u);
}

TEST(ServiceDataPage, FieldTableIsInEnumOrderWithinThePage) {
  for (size_t i = 0; i < std::size(kServiceFields); ++i) {
    // A field's enum value doubles as its table index, so an entry added out of order would make a
    // lookup by index hit another field's offset.
    EXPECT_EQ(static_cast<size_t>(kServiceFields[i].field), i) << kServiceFields[i].name;
    EXPECT_LE(kServiceFields[i].offset + 4u, ServiceDataPage::kSize);
    EXPECT_LE(kServiceFields[i].bank, 1);
  }
}

TEST(ServiceDataPage, DriverAndToolViewsShareTheBytes) {
  ServiceDataPage page;
  page.Set(ServiceField::PaperSupply, 123456);
  page.Set(ServiceField::RollerBaseCount, 1500);
  page.Set(ServiceField::RollerResetTime, static_cast<uint32_t>(-2001));
  page.Set(ServiceField::FrontBackOffset, static_cast<uint32_t>(-350));

  // Big-endian in place.
  EXPECT_THAT(std::vector<uint8_t>(page.Bytes().begin() + 4, page.Bytes().begin() + 8),
              ElementsAreArray<uint8_t>({0x00, 0x01, 0xE2, 0x40}));
  EXPECT_EQ(page.GetSigned(ServiceField::FrontBackOffset), -350);
  // The driver's vendor area holds the tool's roller slot and time.
  EXPECT_EQ(page.VendorArea()[4 + 3], 1500 & 0xFF);
  // The value 1500 passes because its magnitude is within 2000, while the neighbouring -2001 reads
  // as 0. The limit itself is accepted, as -2000 shows below.
  EXPECT_EQ(page.PlausibleVendorValue(0), 1500);
  EXPECT_EQ(page.PlausibleVendorValue(1), 0) << "magnitude above 2000";
  // INT32_MIN has no positive counterpart in 32 bits, so a magnitude test that simply negates the
  // value would overflow here.
  page.Set(ServiceField::RollerResetTime, static_cast<uint32_t>(INT32_MIN));
  EXPECT_EQ(page.PlausibleVendorValue(1), 0);
  page.Set(ServiceField::RollerResetTime, static_cast<uint32_t>(-2000));
  EXPECT_EQ(page.PlausibleVendorValue(1), -2000);

  // Bank 1 fields use their own offsets.
  ServiceDataPage settings;
  settings.Set(ServiceField::SleepTime, ServiceDataPage::kSleepModeOn);
  settings.Set(ServiceField::MaxDocumentLength, ServiceDataPage::kLongDocumentLength);
  // Sleep time sits at offset 12 as 0x2710 (10000) and the document length at 16 as 0x000F4240
  // (1000000).
  EXPECT_THAT(std::vector<uint8_t>(settings.Bytes().begin() + 12, settings.Bytes().begin() + 20),
              ElementsAreArray<uint8_t>({0, 0, 0x27, 0x10, 0, 0x0F, 0x42, 0x40}));
}

TEST(ServiceDataPage, SerialNumberIsAtMostSixteenBytes) {
  ServiceDataPage page;
  page.Bytes()[124] = 0xAB;
  page.SetSerialNumber("M470000000000001XYZ");
  EXPECT_EQ(page.SerialNumber(), "M470000000000001");
  EXPECT_EQ(page.Bytes()[124], 0xAB) << "byte after the serial untouched";
  // The serial occupies bytes 108 to 123. A shorter one must clear the rest of the old one, so
  // byte 110, which held '7', becomes 0.
  page.SetSerialNumber("A1");
  EXPECT_EQ(page.SerialNumber(), "A1");
  EXPECT_EQ(page.Bytes()[110], 0);
}

}  // namespace
