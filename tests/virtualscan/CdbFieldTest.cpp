// Field access of command blocks and data pages: the five kinds against a plain reference, and the
// refusals that keep a short page or an oversize value from touching a byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

namespace {

using ::testing::ElementsAreArray;
using m470test::ThrownCode;

// Checks reading and writing of big-endian integers and masked bits in byte pages, on raw pages
// and on the typed pages with their field tables. Page loads bytes, a field descriptor of kind,
// offset and mask drives GetField and SetField, and BytesOf takes the result back out for
// comparison. Reference decodes the same bytes independently, so reads are not judged by the code
// under test. Failure has two forms: a write returns false and leaves the bytes as they were,
// while a read beyond the page throws kVsInvalid.
COxaCdbData Page(std::vector<uint8_t> bytes) {
  COxaCdbData page;
  page.Copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return page;
}

std::vector<uint8_t> BytesOf(const COxaCdbData& page) { return {page.Bytes().begin(), page.Bytes().end()}; }

// The value of a field read byte by byte, most significant first.
uint32_t Reference(const std::vector<uint8_t>& b, const CdbField& f) {
  uint32_t value = 0;
  if (f.kind == CdbKind::Bits) {
    // Without this return the loop below would never end, because a zero mask has no set bit to
    // shift down to bit 0.
    if (f.mask == 0) return 0;
    uint8_t mask = f.mask;
    uint32_t byte = b[f.offset] & f.mask;
    // Mask and value move down together until the lowest mask bit reaches bit 0. With byte 0xA5
    // and mask 0x70, the masked value 0x20 is shifted four times and gives 2.
    while ((mask & 1) == 0) {
      mask >>= 1;
      byte >>= 1;
    }
    return byte;
  }
  // Earlier bytes move up by eight bits as each new one enters, so 0x01, 0x02, 0x03 become
  // 0x010203.
  for (uint32_t i = 0; i < CdbFieldBytes(f.kind); ++i) value = value << 8 | b[f.offset + i];
  return value;
}

TEST(CdbField, EveryKindAtEveryOffsetReadsAsTheReference) {
  std::vector<uint8_t> bytes(12);
  // The factor is odd, so the twelve bytes all differ (0xCE, 0x6B, ...), and a read from the wrong
  // offset or in the wrong byte order shows up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x9D * (i + 1) + 0x31);
  const COxaCdbData page = Page(bytes);
  const CdbField kinds[] = {
      {.kind = CdbKind::U32, .offset = 0, .mask = 0},  {.kind = CdbKind::U24, .offset = 0, .mask = 0},
      {.kind = CdbKind::U16, .offset = 0, .mask = 0},  {.kind = CdbKind::Byte, .offset = 0, .mask = 0},
      {.kind = CdbKind::Bits, .offset = 0, .mask = 0x70}, {.kind = CdbKind::Bits, .offset = 0, .mask = 0x01},
      {.kind = CdbKind::Bits, .offset = 0, .mask = 0x80}, {.kind = CdbKind::Bits, .offset = 0, .mask = 0x3F},
  };
  // Taken by value, since the inner loop overwrites the offset.
  for (CdbField f : kinds) {
    // The last start is where the field ends exactly at the page end: 8 for a 32-bit field, 11 for
    // a single byte.
    for (uint32_t at = 0; at + CdbFieldBytes(f.kind) <= bytes.size(); ++at) {
      f.offset = static_cast<uint8_t>(at);
      EXPECT_EQ(page.GetField(f), Reference(bytes, f)) << "kind " << int(f.kind) << " at " << at;
    }
  }
}

TEST(CdbField, WritesTouchOnlyTheFieldsBytes) {
  struct Case {
    CdbField field;
    uint32_t value;
    std::vector<uint8_t> expected;  // on a page of eight 0xAA bytes
  };
  // The fill 0xAA alternates set and clear bits, so a bit write that disturbs its neighbours is
  // visible whichever way it changes them. Clearing bit 7, for example, must give 0x2A.
  const Case cases[] = {
      {{.kind = CdbKind::U32, .offset = 2, .mask = 0}, 0x01020304, {0xAA, 0xAA, 1, 2, 3, 4, 0xAA, 0xAA}},
      {{.kind = CdbKind::U24, .offset = 5, .mask = 0}, 0x0A0B0C, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x0A, 0x0B, 0x0C}},
      {{.kind = CdbKind::U16, .offset = 0, .mask = 0}, 0xFFFF, {0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {{.kind = CdbKind::Byte, .offset = 7, .mask = 0}, 0x5A, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x5A}},
      // 0xAA with bits 6-4 set to 7, and with bit 0 set.
      {{.kind = CdbKind::Bits, .offset = 1, .mask = 0x70}, 7, {0xAA, 0xFA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {{.kind = CdbKind::Bits, .offset = 1, .mask = 0x01}, 1, {0xAA, 0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {{.kind = CdbKind::Bits, .offset = 1, .mask = 0x80}, 0, {0xAA, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      // A zero mask takes nothing and succeeds.
      {{.kind = CdbKind::Bits, .offset = 1, .mask = 0x00}, 1, std::vector<uint8_t>(8, 0xAA)},
  };
  for (const Case& c : cases) {
    // A new page for each case keeps one write from showing up in the next comparison.
    COxaCdbData page = Page(std::vector<uint8_t>(8, 0xAA));
    EXPECT_TRUE(page.SetField(c.field, c.value));
    EXPECT_THAT(BytesOf(page), ElementsAreArray(c.expected)) << "kind " << int(c.field.kind);
  }
}

TEST(CdbField, BitFieldOfTheWindowReadsAndWritesShifted) {
  COxaWindowData window;
  // A window page starts with no bytes, so it needs a size before At(37) can be used.
  window.SetSize(COxaSetWindowCDB::kPageSize);
  *window.At(37) = 0xA5;
  EXPECT_EQ(window.GetDataContent(WindowField::RGBFormat), 2u);
  EXPECT_TRUE(window.SetDataContent(WindowField::RGBFormat, 7));
  EXPECT_EQ(*window.At(37), 0xF5);
  EXPECT_EQ(window.GetDataContent(WindowField::PaddingType), 5u);
}

TEST(CdbField, ValuesThatDoNotFitAreRefusedAndChangeNothing) {
  struct Case {
    CdbKind kind;
    uint8_t mask;
    uint32_t largest;
  };
  // For bits the limit is the mask shifted down to bit 0, so 0x70 allows 7 and refuses 8. The
  // 32-bit kind is tested apart, because its largest value plus one wraps to 0, which fits.
  const Case cases[] = {
      {.kind = CdbKind::U24, .mask = 0, .largest = 0xFFFFFF},
      {.kind = CdbKind::U16, .mask = 0, .largest = 0xFFFF},
      {.kind = CdbKind::Byte, .mask = 0, .largest = 0xFF},
      {.kind = CdbKind::Bits, .mask = 0x70, .largest = 7},
      {.kind = CdbKind::Bits, .mask = 0x0F, .largest = 15},
      {.kind = CdbKind::Bits, .mask = 0x80, .largest = 1},
  };
  for (const Case& c : cases) {
    const CdbField field{.kind = c.kind, .offset = 1, .mask = c.mask};
    // The field starts at byte 1, which leaves a neighbour on each side even for the 24-bit kind.
    // The refused write comes first, while the original bytes are still there to compare.
    COxaCdbData page = Page({0x11, 0x22, 0x33, 0x44, 0x55});
    EXPECT_FALSE(page.SetField(field, c.largest + 1)) << "kind " << int(c.kind) << " mask " << int(c.mask);
    EXPECT_THAT(BytesOf(page), ElementsAreArray<uint8_t>({0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_TRUE(page.SetField(field, c.largest));
    EXPECT_EQ(page.GetField(field), c.largest);
  }
  // Any value fits 32 bits.
  COxaCdbData page = Page({0, 0, 0, 0});
  EXPECT_TRUE(page.SetField({.kind = CdbKind::U32, .offset = 0, .mask = 0}, 0xFFFFFFFF));
  EXPECT_THAT(BytesOf(page), ElementsAreArray<uint8_t>({0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(CdbField, SixteenBitFieldTakesFFFFButNot10000) {
  COxaModeSelectData units;
  units.SetSize(12);
  // Cut to 16 bits, 0x10000 would store 0 and look like the untouched page, so the returned false
  // is what tells a refusal from a truncation.
  EXPECT_FALSE(units.SetDataContent(ModeSelectField::MUD, 0x10000));
  EXPECT_THAT(BytesOf(units), ElementsAreArray(std::vector<uint8_t>(12, 0)));
  EXPECT_TRUE(units.SetDataContent(ModeSelectField::MUD, 0xFFFF));
  EXPECT_EQ(*units.At(8), 0xFF);
  EXPECT_EQ(*units.At(9), 0xFF);
}

TEST(CdbField, UnknownKindReadsZeroAndCannotBeWritten) {
  // 9 matches none of the five kinds. The field lies inside the page and the value written below
  // is 0, so neither extent nor size explains the refusal.
  const CdbField odd{.kind = static_cast<CdbKind>(9), .offset = 0, .mask = 0};
  COxaCdbData page = Page({1, 2, 3, 4});
  EXPECT_EQ(page.GetField(odd), 0u);
  EXPECT_FALSE(page.SetField(odd, 0));
  EXPECT_THAT(BytesOf(page), ElementsAreArray<uint8_t>({1, 2, 3, 4}));
}

TEST(CdbField, AFieldPastTheEndOfAShortPageIsRefusedWhole) {
  // A 12-byte page: a field at byte 12 lies outside; so does a 32-bit field at byte 10, whose first
  // byte alone would be inside.
  COxaCdbData page = Page(std::vector<uint8_t>(12, 0x77));
  // Each field reaches at least one byte past index 11. The last has a zero mask, which succeeds
  // inside a page, so this case shows that the extent still counts when no bit would be written.
  for (const CdbField f : {CdbField{.kind = CdbKind::Byte, .offset = 12, .mask = 0},
                           CdbField{.kind = CdbKind::U32, .offset = 10, .mask = 0},
                           CdbField{.kind = CdbKind::U24, .offset = 10, .mask = 0},
                           CdbField{.kind = CdbKind::U16, .offset = 11, .mask = 0},
                           CdbField{.kind = CdbKind::Bits, .offset = 200, .mask = 0}}) {
    EXPECT_FALSE(page.Holds(f));
    EXPECT_FALSE(page.SetField(f, 1)) << "kind " << int(f.kind) << " at " << int(f.offset);
    EXPECT_EQ(ThrownCode([&] { page.GetField(f); }), kVsInvalid);
  }
  EXPECT_THAT(BytesOf(page), ElementsAreArray(std::vector<uint8_t>(12, 0x77)));
  // Bytes 10 and 11 are the last two, so a field ending exactly at the page size is accepted.
  EXPECT_TRUE(page.SetField({.kind = CdbKind::U16, .offset = 10, .mask = 0}, 0x1234));
}

TEST(CdbField, EmptyPageRefusesEveryField) {
  COxaWindowData window;
  for (const auto& row : kWindowFields) {
    // Zero fits a field of any width, so only the missing bytes can cause the refusal.
    EXPECT_FALSE(window.SetDataContent(row.id, 0)) << row.name;
    EXPECT_EQ(ThrownCode([&] { window.GetDataContent(row.id); }), kVsInvalid) << row.name;
  }
  EXPECT_EQ(window.GetSize(), 0u);
  EXPECT_EQ(window.GetBuffer(), nullptr);
}

// Every field of every table, on a page that ends one byte before the field's end and on one that
// ends exactly there.
template <class Page>
void CheckEveryFieldAgainstItsExtent(const char* table) {
  for (const auto& row : Page::Table()) {
    // One past the field's last byte, and so the smallest page that holds it. A 16-bit field at
    // offset 8 gives 10: a 9-byte page must refuse it and a 10-byte page must take it.
    const uint32_t end = row.offset + CdbFieldBytes(row.kind);
    Page shortPage;
    shortPage.SetSize(end - 1);
    // Overwrites whatever the class starts with. When end is 1 the page is empty, the loop does
    // not run and the count below expects 0.
    for (uint32_t i = 0; i + 1 < end; ++i) *shortPage.At(i) = 0xC3;
    // The value 0 differs from the 0xC3 fill, so a partly written field would lower the count
    // checked below.
    EXPECT_FALSE(shortPage.SetDataContent(row.id, 0)) << table << "." << row.name;
    EXPECT_EQ(ThrownCode([&] { shortPage.GetDataContent(row.id); }), kVsInvalid) << table << "." << row.name;
    EXPECT_EQ(std::count(shortPage.Bytes().begin(), shortPage.Bytes().end(), 0xC3), end - 1)
        << table << "." << row.name;

    Page exact;
    exact.SetSize(end);
    // 1 fits even a one-bit field, so the same value serves every row. A row with a zero mask
    // would fail the read back.
    EXPECT_TRUE(exact.SetDataContent(row.id, 1)) << table << "." << row.name;
    EXPECT_EQ(exact.GetDataContent(row.id), 1u) << table << "." << row.name;
  }
}

TEST(CdbField, EveryTableRefusesAPageTooShortForAField) {
  // A page class is covered only if it is listed here. It must be default constructible and offer
  // Table(), whose rows supply id, name, offset and kind.
  CheckEveryFieldAgainstItsExtent<COxaInquiryCDB>("InquiryCDB");
  CheckEveryFieldAgainstItsExtent<COxaInquiryExData>("InquiryExData");
  CheckEveryFieldAgainstItsExtent<COxaModeSelectData>("ModeSelectData");
  CheckEveryFieldAgainstItsExtent<COxaWindowData>("WindowData");
  CheckEveryFieldAgainstItsExtent<COxaDefineScanModeCDB>("DefineScanModeCDB");
  CheckEveryFieldAgainstItsExtent<COxaDefineScanModeData>("DefineScanModeData");
  CheckEveryFieldAgainstItsExtent<COxaGetScanModeCDB>("GetScanModeCDB");
  CheckEveryFieldAgainstItsExtent<COxaObjectPositionCDB>("ObjectPositionCDB");
  CheckEveryFieldAgainstItsExtent<COxaScanCDB>("ScanCDB");
  CheckEveryFieldAgainstItsExtent<COxaScanData>("ScanData");
  CheckEveryFieldAgainstItsExtent<COxaReadCDB>("ReadCDB");
  CheckEveryFieldAgainstItsExtent<COxaSendCDB>("SendCDB");
  CheckEveryFieldAgainstItsExtent<COxaReadData>("ReadData");
  CheckEveryFieldAgainstItsExtent<COxaSendData>("SendData");
  CheckEveryFieldAgainstItsExtent<COxaDiscardData>("DiscardData");
  CheckEveryFieldAgainstItsExtent<COxaRequestSenseData>("RequestSenseData");
  CheckEveryFieldAgainstItsExtent<COxaAdjustData>("AdjustData");
  CheckEveryFieldAgainstItsExtent<COxaGetMemoryCDB>("GetMemoryCDB");
  CheckEveryFieldAgainstItsExtent<COxaGetScannerStatusCDB>("GetScannerStatusCDB");
}

TEST(CdbField, ByteOutsideThePageIsARangeError) {
  COxaCdbData page = Page({1, 2});
  // Direct byte access reports a bad index with the standard exception, not with the kVsInvalid
  // code that field reads throw.
  EXPECT_THROW(page.At(2), std::out_of_range);
  // A null source and a zero length are each refused on their own, and the page keeps its earlier
  // bytes instead of becoming empty.
  EXPECT_FALSE(page.Copy(nullptr, 4));
  const uint8_t one = 1;
  EXPECT_FALSE(page.Copy(&one, 0));
  EXPECT_THAT(BytesOf(page), ElementsAreArray<uint8_t>({1, 2}));
}

}  // namespace
