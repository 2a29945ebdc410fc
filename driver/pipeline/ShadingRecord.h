#pragma once
// The shading record the scan flow hands over with a page's data (the TIP's
// FrontBackShadingPointer): the device's calibration lines of both sides.
//
// Each table pointer addresses the front side's line of LineBytes bytes; the back side's line
// follows it at LineBytes, so every table holds 2 x LineBytes bytes. Samples are bytes for 8-bit
// data and packed 12-bit samples or little-endian 16-bit words for deeper data. A null table is a
// line the device did not deliver.

#include <array>
#include <cstdint>

#include "driver/OxaClassLib/Tip.h"

struct ShadingTableSet;

struct ShadingRecord {
  static constexpr int32_t kTables = 19;
  std::array<const uint8_t*, kTables> Tables{};
  int32_t LineBytes = 0;
  TipRational Resolution;  // of the tables' lines
};

// What a page really carries is the driver's table set: each of its tables holds Entries 16-bit
// values, that is the front line and then the back line of Entries bytes each, and its two words
// are the tables' resolution. The view borrows the set's tables; a set of no entries gives lines
// of no bytes, which the stage refuses when it needs them.
ShadingRecord ShadingRecordView(const ShadingTableSet& set);

// The shading the TIP's page carries, seen through `view`; null when the page brings none.
const ShadingRecord* PageShading(const TIP& tip, ShadingRecord& view);

// The table words of the two sets (the second one when ScannerState bit 21 is set).
struct ShadingTableWords {
  int32_t black;
  int32_t whiteMain;
  std::array<int32_t, 3> whiteChannel;
  std::array<int32_t, 3> whiteDropout;
  std::array<int32_t, 3> whiteEmphasis;
};
inline constexpr ShadingTableWords kShadingFirstSet{
    .black = 7, .whiteMain = 6, .whiteChannel = {1, 2, 0}, .whiteDropout = {4, 5, 3}, .whiteEmphasis = {8, 9, 10}};
inline constexpr ShadingTableWords kShadingSecondSet{
    .black = 11, .whiteMain = 12, .whiteChannel = {13, 14, 15}, .whiteDropout = {13, 14, 15},
    .whiteEmphasis = {16, 17, 18}};
