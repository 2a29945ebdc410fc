/*
 * Checks the vendor inquiry page in its 40-byte form and in the 48-byte form that appends two
 * extension words. A sample page is encoded to literal bytes in both forms and decoded again, then
 * the option flags are tested one at a time. The last test covers how the revision character
 * selects the form.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "wire/VendorInquiryPage.h"

namespace {

using ::testing::ElementsAreArray;
using namespace wire;

// Supplies a page whose paired values mostly differ, such as steps 1 and 2 or minimums 50 and 60,
// so that swapped X and Y fields show up in the bytes. The three flags land in three different
// option bytes.
VendorInquiryPage M470Page() {
  VendorInquiryPage p;
  p.basicX = 600;
  p.basicY = 600;
  p.stepX = 1;
  p.stepY = 2;
  p.maximumX = 600;
  p.maximumY = 1200;
  p.minimumX = 50;
  p.minimumY = 60;
  p.standard = 300;
  p.windowWidth = 5104;
  p.windowLength = 8400;
  p.function = 0x5A;
  p.imprinter = true;
  p.imprinter2 = true;
  p.uss = true;
  // 128 shifted left by 20 is 0x08000000 bytes, which is why the big-endian field begins with
  // 0x08.
  p.memoryBytes = 128u << 20;
  p.extension1 = 10200;
  p.extension2 = 14028;
  return p;
}

TEST(VendorInquiryPage, GoldenBytesOfBothForms) {
  const std::vector<uint8_t> expected40 = {
      0x06, 0xF0, 0x00, 0x00, 35,          // type, page code, JIS version, reserved, page length
      0x02, 0x58, 0x02, 0x58,              // basic X, basic Y: 600
      0x12,                                // X step 1, Y step 2
      0x02, 0x58, 0x04, 0xB0,              // maximum X 600, maximum Y 1200
      0x00, 0x32, 0x00, 0x3C,              // minimum X 50, minimum Y 60
      0x01, 0x2C,                          // standard 300
      0x00, 0x00, 0x13, 0xF0,              // window width 5104
      0x00, 0x00, 0x20, 0xD0,              // window length 8400
      0x5A,                                // function
      0x40, 0x40, 0x40,                    // imprinter, second imprinter, USS
      0x00, 0x00,                          // reserved
      0x08, 0x00, 0x00, 0x00,              // memory 128 MiB
      0x00, 0x00,                          // compression, reserved
  };
  EXPECT_THAT(EncodeVendorInquiryPage(M470Page(), 40), ElementsAreArray(expected40));

  std::vector<uint8_t> expected48 = expected40;
  // The length excludes the five header bytes, so it grows with the form: 40 - 5 = 35 and 48 - 5 =
  // 43. The rest of the first 40 bytes is unchanged.
  expected48[4] = 43;
  for (uint8_t b : {0x00, 0x00, 0x27, 0xD8, 0x00, 0x00, 0x36, 0xCC}) expected48.push_back(b);  // 10200, 14028
  EXPECT_THAT(EncodeVendorInquiryPage(M470Page(), 48), ElementsAreArray(expected48));

  EXPECT_EQ(DecodeVendorInquiryPage(expected48), M470Page());
  VendorInquiryPage without = M470Page();
  // The extension values cannot survive the short form, so the expected page has them at 0 before
  // the comparison.
  without.extension1 = without.extension2 = 0;
  EXPECT_EQ(DecodeVendorInquiryPage(expected40), without) << "the 40-byte form has no extension words";
  EXPECT_EQ(DecodeVendorInquiryPage(std::span(expected40).first(39)), std::nullopt);
}

TEST(VendorInquiryPage, EveryOptionBitHasItsPlace) {
  struct Case {
    // A pointer to member lets one loop set and read a different flag for each row.
    bool VendorInquiryPage::*flag;
    size_t byte;
    uint8_t bit;
  };
  const Case cases[] = {
      {&VendorInquiryPage::barcode, 29, 0x80},    {&VendorInquiryPage::imprinter, 29, 0x40},
      {&VendorInquiryPage::endorser, 29, 0x20},   {&VendorInquiryPage::micr, 29, 0x10},
      {&VendorInquiryPage::imprinter2, 30, 0x40}, {&VendorInquiryPage::endorser2, 30, 0x20},
      {&VendorInquiryPage::flatbed, 31, 0x80},    {&VendorInquiryPage::uss, 31, 0x40},
  };
  for (const Case& c : cases) {
    VendorInquiryPage page;
    page.*c.flag = true;
    const std::vector<uint8_t> bytes = EncodeVendorInquiryPage(page, 40);
    // With a single flag set on a default page, comparing the whole byte also shows that no other
    // bit in it is switched on. The byte index matters as much as the mask: the two imprinter
    // flags both use 0x40, in bytes 29 and 30.
    EXPECT_EQ(bytes[c.byte], c.bit) << c.byte;
    // value() throws if the page was refused, so a failed decode fails the test instead of reading
    // an empty optional.
    EXPECT_TRUE(DecodeVendorInquiryPage(bytes).value().*c.flag);
  }
}

TEST(VendorInquiryPage, TheRevisionDecidesTheForm) {
  EXPECT_EQ(VendorInquiryPageSize('1'), 40u);
  EXPECT_EQ(VendorInquiryPageSize('2'), 48u);
  EXPECT_EQ(VendorInquiryPageSize('3'), 48u);
  // A blank revision falls back to the short form, the same as '1', while '2' and '3' select the
  // long one.
  EXPECT_EQ(VendorInquiryPageSize(' '), 40u);
}

}  // namespace
