// The vendor INQUIRY page into the device record, and the transfer sizes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/commands/SenseTable.h"
#include "driver/commands/VendorInquiry.h"
#include "tests/driver/CommandTestSupport.h"
#include "wire/VendorInquiryPage.h"

namespace {

using namespace cmdtest;
using ::testing::ElementsAre;

// The fixture has already forgotten the vendor record and cleared the simulator's list, so the
// first unforced read must reach the device. The block is a SCSI INQUIRY (0x12) with the vital
// product data bit set, page 0xF0 and an allocation length of 40 bytes.
TEST_F(CommandTest, TheVendorPageIsReadOnceUnlessForced) {
  const VendorInquiryInfo info = Driver().GetVendorInquiry(false);
  EXPECT_THAT(Cdbs(), ElementsAre(ElementsAre(0x12, 0x01, 0xF0, 0x00, 40, 0x00)));
  EXPECT_EQ(info.BasicXResolution, 600);
  EXPECT_EQ(info.BasicYResolution, 600);
  EXPECT_EQ(info.ResStepX, 1);
  EXPECT_EQ(info.MinimumXResolution, 50);
  EXPECT_EQ(info.StandardResolution, 300);
  EXPECT_EQ(info.WindowWidth, kM470WindowWidth);
  EXPECT_EQ(info.WindowLength, 8400u);
  EXPECT_EQ(info.USS, 1u);
  EXPECT_EQ(info.Imprinter, 0u);
  EXPECT_EQ(info.SDRAMSize, 128u << 20);
  EXPECT_THAT(TraceLines("Inquiry"), ElementsAre("Inquiry"));

  // A second driver shows that the record outlives the driver that read it. Connecting it and
  // asking unforced adds no command, so the count stays at 1; only the forced read below sends
  // another.
  BrskDriverC second;
  Connect(second);
  EXPECT_EQ(second.GetVendorInquiry(false).WindowLength, 8400u);
  EXPECT_EQ(Cdbs().size(), 1u) << "the record is the process's";
  Driver().GetVendorInquiry(true);
  EXPECT_EQ(Cdbs().size(), 2u);
}

// The driver's page block reads the bytes the device's layout writes.
TEST(VendorInquiryBlock, ReadsTheDevicesLayout) {
  // X and Y fields get different values, so an offset that mixes up two neighbours shows. The four
  // bytes of the memory size all differ as well, which exposes a wrong byte order.
  wire::VendorInquiryPage page;
  page.basicX = 400;
  page.basicY = 300;
  page.stepX = 3;
  page.stepY = 4;
  page.maximumX = 1200;
  page.minimumY = 75;
  page.windowWidth = 9999;
  page.windowLength = 12345;
  page.function = 7;
  page.imprinter = true;
  page.imprinter2 = true;
  page.uss = true;
  page.memoryBytes = 0x01020304;
  VendorInquiryData block;
  block.Load(wire::EncodeVendorInquiryPage(page, 40));
  EXPECT_EQ(block.Get(VendorInquiryData::Basic_X_Resolution), 400u);
  EXPECT_EQ(block.Get(VendorInquiryData::Basic_Y_Resolution), 300u);
  EXPECT_EQ(block.Get(VendorInquiryData::ResStepX), 3u);
  EXPECT_EQ(block.Get(VendorInquiryData::ResStepY), 4u);
  EXPECT_EQ(block.Get(VendorInquiryData::Maximum_X_Resolution), 1200u);
  EXPECT_EQ(block.Get(VendorInquiryData::Minimum_Y_Resolution), 75u);
  EXPECT_EQ(block.Get(VendorInquiryData::WindowWidth), 9999u);
  EXPECT_EQ(block.Get(VendorInquiryData::WindowLength), 12345u);
  EXPECT_EQ(block.Get(VendorInquiryData::Function), 7u);
  EXPECT_EQ(block.Get(VendorInquiryData::Imprinter), 1u);
  EXPECT_EQ(block.Get(VendorInquiryData::Imprinter2), 1u);
  EXPECT_EQ(block.Get(VendorInquiryData::USS), 1u);
  // The barcode field is never set on the page above, so it must read as 0 although the imprinter
  // and USS flags are set.
  EXPECT_EQ(block.Get(VendorInquiryData::Barcode), 0u);
  EXPECT_EQ(block.Get(VendorInquiryData::SDRAMSize), 0x01020304u);
}

// With "None" selected no simulator answers, so the numbers come from the driver itself. The
// window width is the one value the model driver has to fill in. The pixel widths scale with the
// resolution and round down: 2552 at 300 gives 2552 * 200 / 300 = 1701.33, hence 1701 at 200.
TEST_F(CommandTest, TheSimulatedConnectionHasFixedLimitsAndTheModelsWidth) {
  BrskDriverC simulated;
  simulated.StiDevice().SelectDevice("None");
  const VendorInquiryInfo info = simulated.GetVendorInquiry(true);
  EXPECT_EQ(info.BasicXResolution, 600);
  EXPECT_EQ(info.BasicYResolution, 600);
  EXPECT_EQ(info.WindowLength, 8400u);
  EXPECT_EQ(info.SDRAMSize, 134217728u);
  EXPECT_EQ(info.WindowWidth, kM470WindowWidth) << "the page reported 0";
  EXPECT_EQ(simulated.GetMaxWidthPixels(300), 2552);
  EXPECT_EQ(simulated.GetMaxWidthPixels(200), 1701);
}

// A page without a base resolution is no record: the next use reads it again.
TEST_F(CommandTest, APageWithoutBaseResolutionIsRefusedAndReadAgain) {
  // The common class is used here because a page of zeros stays without a base resolution in it.
  // The call is made twice to show that a refused page is not kept: a stored record would let the
  // second call succeed. The width calculation depends on the same record and fails with the same
  // code.
  CommonDriver common;
  common.StiDevice().SelectDevice("None");  // zeros
  EXPECT_EQ(m470test::ThrownCode([&] { common.GetVendorInquiry(false); }), kErrNoBaseResolution);
  EXPECT_EQ(m470test::ThrownCode([&] { common.GetVendorInquiry(false); }), kErrNoBaseResolution);
  EXPECT_EQ(m470test::ThrownCode([&] { common.GetMaxWidthPixels(300); }), kErrNoBaseResolution);

  // The same driver object recovers once it is connected to the simulator. Exactly one command is
  // listed, since the refused reads over "None" never reached the device.
  Connect(common);
  EXPECT_EQ(common.GetVendorInquiry(false).BasicXResolution, 600);
  EXPECT_THAT(Cdbs(), ElementsAre(ElementsAre(0x12, 0x01, 0xF0, 0x00, 30, 0x00))) << "the common 30-byte page";
}

TEST_F(CommandTest, BytesPerLineByDepthDeskewAndTextEnhancement) {
  Driver().NewDriver();
  drivertest::StartLikeDivOrod(Driver());
  SDKTagBaseC* deskew = Driver().FindTagByName("OxaDeskew");
  SDKTagBaseC* text = Driver().FindTagByName("FilterTextEnhanced");
  ASSERT_NE(deskew, nullptr);
  ASSERT_NE(text, nullptr);
  deskew->SetLong(0, 0);
  text->SetLong(0, 0);
  // One bit per pixel rounds up to whole bytes: 1001 / 8 = 125.125, so 126. Three samples of 8
  // bits take 1001 * 3 = 3003 bytes. A width of 0 raises an error instead of giving an empty line.
  EXPECT_EQ(Driver().GetSyncFromWidth(1001, false, 1, 1), 126);
  EXPECT_EQ(Driver().GetSyncFromWidth(1001, false, 3, 8), 3003);
  EXPECT_EQ(Driver().GetSyncFromWidth(1001, false, 1, 8), 1001);
  EXPECT_EQ(m470test::ThrownCode([&] { Driver().GetSyncFromWidth(0, false, 1, 1); }), ZIZ_ERR_SOFTWARE);
  deskew->SetLong(0, 1);
  EXPECT_EQ(Driver().GetSyncFromWidth(1001, false, 1, 1), 1001) << "deskew scans bitonal pages as grey";
  // Deskew goes back to 0 before text enhancement is switched on, so each result below comes from
  // one setting alone. With text enhancement a colour line takes one byte per pixel, 1001 in place
  // of 3003.
  deskew->SetLong(0, 0);
  text->SetLong(0, 1);
  EXPECT_EQ(Driver().GetSyncFromWidth(1001, false, 3, 8), 1001);
  EXPECT_EQ(Driver().GetSyncFromWidth(1001, true, 3, 8), 3003) << "the check flag ignores text enhancement";
  Driver().EndDriver();
}

TEST_F(CommandTest, ATransferHoldsAnEvenNumberOfWholeLines) {
  CommonDriver common;
  struct Case {
    int32_t lineBytes;
    uint32_t granularity;
    uint32_t maxBytes;
    uint32_t lines;  // 0: no whole line fits
  };
  // The line count is rounded down until it is even and the total is a multiple of the
  // granularity. For 1000-byte lines in 5999 bytes, 5 fit and 4 are used. For 1001-byte lines with
  // granularity 4 in 7007 bytes, 7 fit, 6 would give 6006, which 4 does not divide, so 4 remain. A
  // single line is allowed when only one fits and its length suits the granularity: 1000 with 2
  // passes, 1001 with 2 does not.
  const Case cases[] = {
      {1000, 2, 5000, 4}, {1000, 2, 5999, 4}, {1000, 2, 2000, 2}, {1000, 2, 1000, 1}, {1000, 2, 3999, 2},
      {1001, 2, 1001, 0}, {1001, 2, 2002, 2}, {1001, 1, 1001, 1}, {1000, 2, 999, 0},  {1001, 4, 7007, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lineBytes << " " << c.granularity << " " << c.maxBytes);
    // A line length of 0 or more replaces the calculated one in CommonDriver, so the resolution
    // and depth passed below do not affect it.
    common.lineBytes = c.lineBytes;
    common.Members()->m_TransferGranularity = c.granularity;
    // A row with 0 lines expects an error, not a size with no lines in it, so there is no result
    // to compare.
    if (c.lines == 0) {
      EXPECT_EQ(m470test::ThrownCode([&] { common.ReadTransferByteCalc(c.maxBytes, 300, false, false, 1, 8); }),
                ZIZ_ERR_SOFTWARE);
      continue;
    }
    const TransferSize size = common.ReadTransferByteCalc(c.maxBytes, 300, false, false, 1, 8);
    EXPECT_EQ(size.Lines, c.lines);
    EXPECT_EQ(size.PANLineByte, static_cast<uint32_t>(c.lineBytes));
    EXPECT_EQ(size.Bytes, c.lines * static_cast<uint32_t>(c.lineBytes));
  }
  // Whole pixels only: a colour line loses its partial pixel.
  common.lineBytes = 3001;
  // Granularity 1 leaves the pixel rule as the only limit. At 3 bytes per pixel 3001 is cut to
  // 3000, and a line of 2 bytes is cut to nothing, which is an error.
  common.Members()->m_TransferGranularity = 1;
  EXPECT_EQ(common.ReadTransferByteCalc(6000, 300, false, false, 3, 8).PANLineByte, 3000u);
  common.lineBytes = 2;
  EXPECT_EQ(m470test::ThrownCode([&] { common.ReadTransferByteCalc(6000, 300, false, false, 3, 8); }),
            ZIZ_ERR_SOFTWARE)
      << "less than a pixel per line";
}

TEST_F(CommandTest, ADuplexLineCarriesBothSidesOnlyWhereTheDeviceJoinsThem) {
  // In the common class duplex doubles the line from 1000 to 2000 bytes. Five such lines fit into
  // 10000, and the even count makes it 4.
  CommonDriver common;
  common.lineBytes = 1000;
  common.Members()->m_TransferGranularity = 2;
  common.Members()->m_Spine.m_bDuplex = true;
  const TransferSize joined = common.ReadTransferByteCalc(10000, 300, false, false, 1, 8);
  EXPECT_EQ(joined.PANLineByte, 2000u);
  EXPECT_EQ(joined.Lines, 4u);

  // The model sends the sides one after the other: its line stays one side's.
  Driver().NewDriver();
  drivertest::StartLikeDivOrod(Driver());
  // The one-sided length is measured first and serves as the reference, so the check does not
  // depend on the page width the start settings give.
  const uint32_t simplex = Driver().ReadTransferByteCalc(1000000, 300, false, false, 1, 8).PANLineByte;
  Members().m_Spine.m_bDuplex = true;
  EXPECT_EQ(Driver().ReadTransferByteCalc(1000000, 300, false, false, 1, 8).PANLineByte, simplex);
  Members().m_Spine.m_bDuplex = false;
  Driver().EndDriver();
}

TEST_F(CommandTest, TheLargestTransferOverStiIsCappedForTheModel) {
  // The model's cap is 4 MiB. The common driver, connected to the same device, gets 8388604, which
  // is 4 bytes short of 8 MiB, and the trace must show that value.
  EXPECT_EQ(Driver().GetMaxTransferBytes(0), 4194304u);
  CommonDriver common;
  Connect(common);
  EXPECT_EQ(common.GetMaxTransferBytes(0), 8388604u);
  EXPECT_THAT(TraceLines("CONTROL_TYPE"), ::testing::Contains("CONTROL_TYPE_GET_MAXTRANSBYTES return 8388604"));
}

TEST(CropLines, PacksLinesInPlaceOrIntoATarget) {
  CommonDriver driver;
  // Three lines of 8 bytes: line l, byte b holds 10 l + b.
  uint8_t buffer[24];
  for (int i = 0; i < 24; ++i) buffer[i] = static_cast<uint8_t>(10 * (i / 8) + i % 8);
  uint8_t target[9] = {};
  EXPECT_TRUE(driver.CropLines(8, 3, 2, 0, 3, 3, buffer, target));
  EXPECT_THAT(target, ElementsAre(2, 3, 4, 12, 13, 14, 22, 23, 24));
  EXPECT_TRUE(driver.CropLines(8, 3, 5, 1, 3, 2, buffer, target));
  EXPECT_THAT(std::span(target).first(6), ElementsAre(15, 16, 17, 25, 26, 27));

  // Left 6 plus width 3 is 9, beyond the 8-byte line; top 2 plus height 2 is 4, beyond the 3
  // lines.
  EXPECT_FALSE(driver.CropLines(8, 3, 6, 0, 3, 3, buffer, target)) << "past the line";
  EXPECT_FALSE(driver.CropLines(8, 3, 0, 2, 3, 2, buffer, target)) << "past the buffer";
  // Without a target the lines are packed to the front of the source itself: line l moves from 8 l
  // + 1 to 6 l. This call comes last because it overwrites the pattern the earlier calls read.
  EXPECT_TRUE(driver.CropLines(8, 3, 1, 0, 6, 3, buffer, nullptr));
  EXPECT_THAT(std::span(buffer).first(18), ElementsAre(1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26));
}

}  // namespace
