// Command blocks and data pages byte for byte: the templates the virtual scanner starts from, the
// commands it builds, and the pages filled field by field, with the meaning of each byte beside it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ThrownCode.h"
#include "virtualscan/cdb/AdjustPages.h"
#include "virtualscan/cdb/DeviceStatusPages.h"
#include "virtualscan/cdb/InquiryPages.h"
#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/cdb/ScanModePages.h"
#include "virtualscan/cdb/ScanPages.h"
#include "virtualscan/cdb/SensePage.h"
#include "virtualscan/cdb/WindowPages.h"
#include "wire/SenseData.h"

namespace {

using ::testing::ElementsAreArray;

std::vector<uint8_t> BytesOf(const COxaCdbData& page) { return {page.Bytes().begin(), page.Bytes().end()}; }

TEST(CdbTemplates, EveryClassStartsWithItsBytes) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    std::vector<uint8_t> expected;
  };
  const auto make = [](auto page) { return [page] { return BytesOf(page); }; };
  std::vector<uint8_t> identity(256);
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  const Case cases[] = {
      {"INQUIRY", make(COxaInquiryCDB{}), {0x12, 0, 0, 0, 0, 0}},
      {"SET WINDOW", make(COxaSetWindowCDB{}), {0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}},
      {"DEFINE SCAN MODE", make(COxaDefineScanModeCDB{}), {0xD6, 0x10, 0, 0, 0x14, 0}},
      {"GET SCAN MODE", make(COxaGetScanModeCDB{}), {0xD5, 0, 0, 0, 0, 0}},
      {"OBJECT POSITION", make(COxaObjectPositionCDB{}), {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SCAN", make(COxaScanCDB{}), {0x1B, 0, 0, 0, 0, 0}},
      {"READ image", make(COxaReadCDB{}), {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SEND page", make(COxaSendData{}), identity},
      {"REQUEST SENSE page", make(COxaRequestSenseData{}), {0xF0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0}},
      {"GET MEMORY", make(COxaGetMemoryCDB{}), {0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SET ADJUST DATA", make(COxaSetAdjustDataCDB{}), {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x20, 0}},
      {"adjust page",
       make(COxaAdjustData{}),
       {
           0x01, 0x01, 0x01, 0x01,  // front gain, flatbed green gain, front offset, flatbed green offset
           0, 0, 0, 0, 0, 0,        // front LED red, green, blue
           0, 0, 0, 0, 0, 0,        // front opposite LED red, green, blue
           0x01, 0x00, 0x01, 0x00,  // back gain, -, back offset, -
           0, 0, 0, 0, 0, 0,        // back LED red, green, blue
           0, 0, 0, 0, 0, 0,        // back opposite LED red, green, blue
       }},
      {"GET SCANNER STATUS", make(COxaGetScannerStatusCDB{}), {0xC5, 0, 0, 0, 0x08, 0}},
      {"plain page", make(COxaCdbData{}), {}},
      {"window page", make(COxaWindowData{}), {}},
  };
  for (const Case& c : cases) EXPECT_THAT(c.make(), ElementsAreArray(c.expected)) << c.name;
}

TEST(CdbTemplates, ReadCommandForEachDataType) {
  struct Case {
    uint32_t type;
    uint32_t qualifier;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      //                 op    -  type  -  qualifier  length (24-bit)  -
      {0x80, 1, /*    */ {0x28, 0, 0x80, 0, 0x00, 0x01, 0x00, 0x00, 0x10, 0}},  // margins, 16 bytes
      {0x80, 4, /*    */ {0x28, 0, 0x80, 0, 0x00, 0x04, 0x00, 0x00, 0x10, 0}},  // paper size
      {0x84, 0, /*    */ {0x28, 0, 0x84, 0, 0x00, 0x00, 0x00, 0x00, 0x08, 0}},  // panel page
      {0x8C, 0, /*    */ {0x28, 0, 0x8C, 0, 0x00, 0x00, 0x00, 0x00, 0x80, 0}},  // service data bank 0
      {0x9C, 0, /*    */ {0x28, 0, 0x9C, 0, 0x00, 0x00, 0x00, 0x00, 0x01, 0}},  // paper in feeder
      {0x28, 5, /*    */ {0x28, 0, 0x28, 0, 0x00, 0x05, 0x00, 0x00, 0x00, 0}},  // other: no length
      {0xA0, 0x0102, /**/ {0x28, 0, 0xA0, 0, 0x01, 0x02, 0x00, 0x00, 0x00, 0}},
  };
  for (const Case& c : cases) {
    COxaReadCDB read;
    EXPECT_TRUE(read.SetTransferDataType(c.type, c.qualifier));
    EXPECT_THAT(BytesOf(read), ElementsAreArray(c.expected)) << std::hex << c.type;
    EXPECT_THAT(BytesOf(COxaReadCDB(c.type, c.qualifier)), ElementsAreArray(c.expected));
  }
  // A type or qualifier that does not fit its field fails.
  COxaReadCDB read;
  EXPECT_FALSE(read.SetTransferDataType(0x100, 0));
  EXPECT_FALSE(read.SetTransferDataType(0x80, 0x10000));

  // Length of an image read, and the bits that share byte 4 with the qualifier.
  COxaReadCDB image;
  EXPECT_TRUE(image.SetTransferLength(0x012345));
  EXPECT_FALSE(image.SetTransferLength(0x1000000));
  EXPECT_TRUE(image.SetDataContent(TransferCdbField::Back, 1));
  EXPECT_TRUE(image.SetDataContent(TransferCdbField::ColorType, 0x05));
  EXPECT_THAT(BytesOf(image), ElementsAreArray<uint8_t>({0x28, 0, 0, 0, 0x45, 0, 0x01, 0x23, 0x45, 0}));
  EXPECT_EQ(image.GetDataContent(TransferCdbField::DataTypeQualifier), 0x4500u);
  EXPECT_EQ(image.GetTransferLength(), 0x012345u);
}

TEST(CdbTemplates, VendorInquiryRequest) {
  COxaInquiryCDB inquiry;
  EXPECT_FALSE(inquiry.IsEVPD());
  ASSERT_TRUE(inquiry.MakeCDBEx(48));
  EXPECT_THAT(BytesOf(inquiry), ElementsAreArray<uint8_t>({0x12, 0x01, 0xF0, 0x00, 0x30, 0x00}));
  EXPECT_TRUE(inquiry.IsEVPD());
  EXPECT_EQ(inquiry.GetAllocationLength(), 48u);
  EXPECT_FALSE(inquiry.MakeCDBEx(256));  // the length is one byte

  COxaInquiryCDB empty;
  empty.SetSize(0);
  EXPECT_FALSE(empty.IsEVPD());
}

TEST(CdbTemplates, OwnDeviceCommands) {
  COxaGetMemoryCDB memory;
  EXPECT_TRUE(memory.SetAddress(0x10080000));
  EXPECT_TRUE(memory.SetTransferLength(8192));
  //                                                   op   -   address (32-bit)         length (24-bit)   -
  EXPECT_THAT(BytesOf(memory), ElementsAreArray<uint8_t>({0x3B, 0, 0x10, 0x08, 0x00, 0x00, 0x00, 0x20, 0x00, 0}));
  EXPECT_FALSE(memory.SetTransferLength(0x1000000));

  COxaCdbData status;
  EXPECT_FALSE(COxaGetScannerStatusCDB::IsBatchRunning(status));
  const uint8_t running[8] = {0x04};
  status.Copy(running, sizeof running);
  EXPECT_TRUE(COxaGetScannerStatusCDB::IsBatchRunning(status));
  EXPECT_EQ(COxaGetScannerStatusCDB{}.GetDataContent(GetScannerStatusField::AllocationLength), 8u);

  COxaObjectPositionCDB position;
  EXPECT_TRUE(position.SetDataContent(ObjectPositionField::PositionFunction, 2));
  EXPECT_TRUE(position.SetDataContent(ObjectPositionField::Count, 1));
  EXPECT_THAT(BytesOf(position), ElementsAreArray<uint8_t>({0x31, 0x02, 0, 0, 0x01, 0, 0, 0, 0, 0}));
}

TEST(CdbPages, WindowPageFieldByField) {
  COxaWindowData window;
  window.SetSize(COxaSetWindowCDB::kPageSize);
  using enum WindowField;
  const std::pair<WindowField, uint32_t> writes[] = {
      {WindowIdentifier, 1}, {XResolution, 300},    {YResolution, 600},   {ULX, 0x01020304},
      {ULY, 0x05060708},     {Width, 10200},        {Length, 14028},      {Brightness, 0x80},
      {Threshold, 0x81},     {Contrast, 0x82},      {ImageComposition, 5}, {BitsPerPixel, 24},
      {HalftonePattern, 0x0203}, {RGBFormat, 1},    {PaddingType, 3},     {BitOrdering, 0x0405},
      {CompressionType, 0x83}, {CompressionArgument, 0x84}, {GRC, 1},
  };
  for (const auto& [id, value] : writes) EXPECT_TRUE(window.SetDataContent(id, value));
  EXPECT_THAT(BytesOf(window), ElementsAreArray<uint8_t>({
                                   0, 0, 0, 0, 0, 0, 0, 0,  // header
                                   0x01, 0x00,              // window identifier, -
                                   0x01, 0x2C,              // X resolution 300
                                   0x02, 0x58,              // Y resolution 600
                                   0x01, 0x02, 0x03, 0x04,  // upper left X
                                   0x05, 0x06, 0x07, 0x08,  // upper left Y
                                   0x00, 0x00, 0x27, 0xD8,  // width 10200
                                   0x00, 0x00, 0x36, 0xCC,  // length 14028
                                   0x80, 0x81, 0x82,        // brightness, threshold, contrast
                                   0x05, 0x18,              // composition colour, 24 bits
                                   0x02, 0x03,              // halftone pattern
                                   0x13,                    // RGB format 1, padding 3
                                   0x04, 0x05,              // bit ordering
                                   0x83, 0x84,              // compression type and argument
                                   0, 0, 0, 0, 0, 0, 0, 0,  // -
                                   0x08,                    // GRC
                                   0,                       // -
                               }));
  for (const auto& [id, value] : writes) EXPECT_EQ(window.GetDataContent(id), value);
  EXPECT_EQ(window.GetYResolution(), 600u);
}

TEST(CdbPages, MultiLevelKeepsColourAndMakesAnythingElseGray) {
  struct Case {
    uint32_t composition;
    uint32_t bits;
    uint32_t expectedComposition;
  };
  for (const Case& c : {Case{5, 24, 5}, Case{0, 8, 2}, Case{2, 8, 2}, Case{3, 12, 2}}) {
    COxaWindowData window;
    window.SetSize(COxaSetWindowCDB::kPageSize);
    window.SetDataContent(WindowField::ImageComposition, c.composition);
    EXPECT_TRUE(window.SetMultiLevel(c.bits));
    EXPECT_EQ(window.GetDataContent(WindowField::ImageComposition), c.expectedComposition);
    EXPECT_EQ(window.GetDataContent(WindowField::BitsPerPixel), c.bits);
  }
  COxaWindowData window;
  window.SetSize(COxaSetWindowCDB::kPageSize);
  EXPECT_FALSE(window.SetMultiLevel(256));
  COxaWindowData cut;
  cut.SetSize(34);  // ends before BitsPerPixel
  EXPECT_FALSE(cut.SetMultiLevel(8));
}

TEST(CdbPages, VendorInquiryPageInBothForms) {
  std::vector<uint8_t> page48 = {
      0x00, 0xF0, 0x00, 0x00, 0x00,  // header, page code
      0x02, 0x58,                    // basic X resolution 600
      0x02, 0x58,                    // basic Y resolution 600
      0x12,                          // steps X 1, Y 2
      0x04, 0xB0, 0x04, 0xB0,        // maximum X, Y 1200
      0x00, 0x32, 0x00, 0x32,        // minimum X, Y 50
      0x01, 0x2C,                    // standard 300
      0x00, 0x00, 0x13, 0xEC,        // window width 5100
      0x00, 0x00, 0x1B, 0x66,        // window length 7014
      0xA5,                          // function
      0x01, 0x02, 0x43,              // options; bit 6 of their last byte is USS
      0, 0, 0, 0, 0, 0, 0, 0,        // -
      0x00, 0x00, 0x27, 0xD8,        // extension word 1: 10200
      0x00, 0x00, 0x36, 0xCC,        // extension word 2: 14028
  };
  ASSERT_EQ(page48.size(), 48u);
  COxaInquiryExData inquiry;
  inquiry.Copy(page48.data(), 48);
  using enum InquiryExField;
  const std::pair<InquiryExField, uint32_t> expected[] = {
      {Basic_X_Resolution, 600}, {Basic_Y_Resolution, 600}, {ResStepX, 1},          {ResStepY, 2},
      {Maximum_X_Resolution, 1200}, {Maximum_Y_Resolution, 1200}, {Minimum_X_Resolution, 50},
      {Minimum_Y_Resolution, 50}, {StandardResolution, 300}, {WindowWidth, 5100}, {WindowLength, 7014},
      {Function, 0xA5},          {Options, 0x010243},       {USS, 1},               {ExtensionWord1, 10200},
      {ExtensionWord2, 14028},
  };
  for (const auto& [id, value] : expected) EXPECT_EQ(inquiry.GetDataContent(id), value);
  EXPECT_EQ(inquiry.GetExtensionWord1(), 10200u);
  EXPECT_EQ(inquiry.GetExtensionWord2(), 14028u);

  // The 40-byte form has no extension words: the defaults stand in, nothing is read past the end.
  COxaInquiryExData short40;
  short40.Copy(page48.data(), 40);
  EXPECT_EQ(short40.GetExtensionWord1(), 0u);
  short40.SetDefaultExtensionWords(10200, 14028);
  EXPECT_EQ(short40.GetExtensionWord1(), 10200u);
  EXPECT_EQ(short40.GetExtensionWord2(), 14028u);
  EXPECT_EQ(m470test::ThrownCode([&] { short40.GetDataContent(ExtensionWord1); }), kVsInvalid);
  // 44 bytes: the first word is there, the second is not.
  COxaInquiryExData short44;
  short44.Copy(page48.data(), 44);
  EXPECT_EQ(short44.GetExtensionWord1(), 10200u);
  EXPECT_EQ(short44.GetExtensionWord2(), 0u);
}

TEST(CdbPages, ScanModePagesShareTheirBytes) {
  // A scan-mode page 0x32: both sides, batch of 5 with automatic size.
  COxaDefineScanModeData mode;
  mode.SetSize(COxaDefineScanModeCDB::kPageSize);
  using enum ScanModeField;
  EXPECT_TRUE(mode.SetDataContent(PageCode, COxaDefineScanModeData::kPageScanMode));
  EXPECT_TRUE(mode.SetDataContent(ScanSide, 2));
  EXPECT_TRUE(mode.SetDataContent(BothScanMode, 1));
  EXPECT_TRUE(mode.SetDataContent(AUTO_SIZE, 1));
  EXPECT_TRUE(mode.SetDataContent(BATCH, 1));
  EXPECT_TRUE(mode.SetDataContent(MaximumNumberOfDocumentsInBatchMode, 5));
  EXPECT_TRUE(mode.SetDataContent(Separation, 1));
  EXPECT_THAT(BytesOf(mode), ElementsAreArray<uint8_t>({
                                 0, 0, 0, 0,  // header
                                 0x32,        // page code
                                 0,           //
                                 0x02,        // scan side: both
                                 0x01,        // both sides in one stream
                                 0, 0,        //
                                 0x60,        // BATCH, AUTO_SIZE
                                 0,           //
                                 0x00, 0x05,  // at most 5 documents
                                 0x80,        // separation
                                 0, 0, 0, 0, 0,
                             }));
  // Read as an add-on page, the same bytes give other fields.
  EXPECT_EQ(mode.GetDataContent(Imprinter), 0u);
  EXPECT_EQ(mode.GetDataContent(DFDlength), 1u);
  EXPECT_EQ(mode.GetDataContent(DetectColorOrGray1), 0x60u);
  EXPECT_EQ(mode.GetDataContent(RemoveBackPageSetting), 0x80u);
}

TEST(CdbPages, AddOnPageFieldByField) {
  COxaDefineScanModeData addOn;
  addOn.SetSize(COxaDefineScanModeCDB::kPageSize);
  using enum ScanModeField;
  for (ScanModeField bit : {Renewal, Imprinter, Addon, DFDlength, DFDthickness, DFDultrasonic, Deskew, DeskewDetect,
                            MICREnable, DetectColorOrGray, ReSamplingCompatible, ReSampling, ContinueScan,
                            RemoveBackPage, HighQtyReduceMoire, HighSpdReduceMoire}) {
    EXPECT_TRUE(addOn.SetDataContent(bit, 1)) << COxaDefineScanModeData::Row(bit).name;
  }
  EXPECT_TRUE(addOn.SetDataContent(PageCode, COxaDefineScanModeData::kPageAddOn));
  EXPECT_TRUE(addOn.SetDataContent(DetectColorOrGray1, 0x11));
  EXPECT_TRUE(addOn.SetDataContent(DetectColorOrGray2, 0x22));
  EXPECT_TRUE(addOn.SetDataContent(RemoveBackPageSetting, 0x33));
  EXPECT_THAT(BytesOf(addOn), ElementsAreArray<uint8_t>({
                                  0, 0, 0, 0,  // header
                                  0xB0,        // renewal, page code 0x30
                                  0,           //
                                  0x03,        // add-on, imprinter
                                  0x67,        // deskew detect, deskew, double feed: ultrasonic, thickness, length
                                  0x84,        // colour-or-gray detection, MICR
                                  0xF9,        // both moire reductions, back page, continue, both re-samplings
                                  0x11, 0x22,  // colour-or-gray levels
                                  0, 0,        //
                                  0x33,        // back page removal setting
                                  0, 0, 0, 0, 0,
                              }));
}

TEST(CdbPages, DropOutPageQueriesAndClears) {
  COxaDefineScanModeData dropOut;
  dropOut.SetSize(COxaDefineScanModeCDB::kPageSize);
  dropOut.SetDataContent(ScanModeField::PageCode, COxaDefineScanModeData::kPageDropOut);
  EXPECT_FALSE(dropOut.IsDropOutOrEmphasis());
  // Each of the six asks for it on its own.
  for (ScanModeField id : {ScanModeField::FrontDropOutColor, ScanModeField::BackDropOutColor,
                           ScanModeField::FrontEmphasisColor, ScanModeField::BackEmphasisColor,
                           ScanModeField::FrontDropOutOption, ScanModeField::BackDropOutOption}) {
    COxaDefineScanModeData page = dropOut;
    page.SetDataContent(id, 1);
    EXPECT_TRUE(page.IsDropOutOrEmphasis()) << COxaDefineScanModeData::Row(id).name;
  }
  // The filter modes and the second options do not.
  COxaDefineScanModeData filters = dropOut;
  filters.SetDataContent(ScanModeField::FrontFilterMode, 3);
  filters.SetDataContent(ScanModeField::FrontDropOutOption2, 1);
  EXPECT_FALSE(filters.IsDropOutOrEmphasis());

  EXPECT_TRUE(dropOut.SetDropOutColor(0, 1));
  EXPECT_TRUE(dropOut.SetDropOutColor(1, 2));
  EXPECT_TRUE(dropOut.SetEmphasisColor(0, 3));
  EXPECT_TRUE(dropOut.SetEmphasisColor(7, 4));  // any side but 0 is the back
  EXPECT_EQ(dropOut.GetDropOutColor(0), 1u);
  EXPECT_EQ(dropOut.GetDropOutColor(1), 2u);
  EXPECT_EQ(dropOut.GetEmphasisColor(0), 3u);
  EXPECT_EQ(dropOut.GetEmphasisColor(1), 4u);
  EXPECT_FALSE(dropOut.SetDropOutColor(0, 0x100));

  // A 16-byte page: bytes 11 to 15 are cleared, then BackFilterMode (byte 16) does not fit.
  COxaDefineScanModeData cut;
  cut.SetSize(16);
  for (uint32_t i = 0; i < 16; ++i) *cut.At(i) = 0xEE;
  EXPECT_FALSE(cut.ClearDropOutAndEmphasis());
  EXPECT_THAT(BytesOf(cut), ElementsAreArray<uint8_t>({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                                      0xEE, 0, 0, 0, 0, 0}));
  // The whole page clears all eight, the second options stay.
  COxaDefineScanModeData full;
  full.SetSize(20);
  for (uint32_t i = 0; i < 20; ++i) *full.At(i) = 0xFF;
  EXPECT_TRUE(full.ClearDropOutAndEmphasis());
  EXPECT_THAT(BytesOf(full), ElementsAreArray<uint8_t>({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0, 0, 0, 0, 0, 0, 0x7F, 0x7F, 0xFF}));
}

TEST(CdbPages, ReadResultPages) {
  COxaReadData slant;
  slant.SetSize(COxaReadData::kSlantPageSize);
  for (uint32_t i = 0; i < slant.GetSize(); ++i) *slant.At(i) = static_cast<uint8_t>(i);
  EXPECT_EQ(slant.GetDataContent(ReadDataField::LeftTopX), 0x00010203u);
  EXPECT_EQ(slant.GetDataContent(ReadDataField::RightBottomY), 0x1C1D1E1Fu);
  EXPECT_EQ(slant.GetDataContent(ReadDataField::SlantY), 0x24252627u);
  // The size and margin pages read the first 16 bytes of the same page.
  EXPECT_EQ(slant.GetDataContent(ReadDataField::Length), 0x0C0D0E0Fu);
  EXPECT_EQ(slant.GetDataContent(ReadDataField::BottomMargin), 0x0C0D0E0Fu);

  // A paper size not yet known.
  COxaReadData size;
  size.SetSize(COxaReadData::kSizePageSize);
  EXPECT_TRUE(size.SetDataContent(ReadDataField::Length, 0xFFFFFFFF));
  EXPECT_EQ(static_cast<int32_t>(size.GetDataContent(ReadDataField::Length)), -1);
  EXPECT_EQ(m470test::ThrownCode([&] { size.GetDataContent(ReadDataField::SlantX); }), kVsInvalid);

  COxaReadData dcg;
  dcg.SetSize(COxaReadData::kColorOrGrayPageSize);
  EXPECT_TRUE(dcg.SetDataContent(ReadDataField::DCGResultFront, 1));
  EXPECT_TRUE(dcg.SetDataContent(ReadDataField::DCGColorLinesFront, 0x0203));
  EXPECT_TRUE(dcg.SetDataContent(ReadDataField::DCGResultBack, 0));
  EXPECT_TRUE(dcg.SetDataContent(ReadDataField::DCGColorLinesBack, 0x0405));
  EXPECT_THAT(BytesOf(dcg), ElementsAreArray<uint8_t>({0x01, 0x02, 0x03, 0, 0x00, 0x04, 0x05, 0}));

  const uint8_t ready = 1;
  COxaReadData feeder;
  feeder.Copy(&ready, 1);
  EXPECT_EQ(feeder.GetDataContent(ReadDataField::PaperInFeeder), 1u);
}

TEST(CdbPages, CustomColourSendPage) {
  COxaSendData send;
  const uint8_t custom[] = {0x00, 0x11, 0x22, 0x33, 0x00, 0x00, 0x00, 0x20};
  send.Copy(custom, sizeof custom);
  EXPECT_EQ(send.GetDataContent(SendDataField::CustomColor), 0x00112233u);
  EXPECT_EQ(send.GetDataContent(SendDataField::CustomRange), 0x20u);
}

TEST(CdbPages, RescanAndDiscardPagesTakeTheDriversBytes) {
  const uint8_t back = 1;
  COxaRescanData rescan(&back, 1);
  EXPECT_EQ(rescan.GetDataContent(RescanField::RescanSide), 1u);
  COxaRescanData none(nullptr, 0);
  EXPECT_EQ(none.GetSize(), 0u);
  EXPECT_EQ(m470test::ThrownCode([&] { none.GetDataContent(RescanField::RescanSide); }), kVsInvalid);

  COxaDiscardData discard;
  discard.Copy(&back, 1);
  EXPECT_EQ(discard.GetDataContent(DiscardField::DiscardSide), 1u);
}

}  // namespace
