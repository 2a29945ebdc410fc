#pragma once
// The size notice of the model: after a page scanned with the automatic size, the detected document
// area (inches, as the size detection leaves it: left A, top B, width C, length D and a vertical
// shift E) becomes the page's geometry in pixels at the page's resolutions X and Y:
//   left = A x X, top = B x Y, right = (A + C) x X, bottom = (B + D) x Y (each cut to an integer),
//   then top and bottom move down by E x Y.
// The page keeps the full width W of the device's widest window at X; its bytes per line are
// (bits x samples x W + 7) / 8 and its length is the rectangle's.
//
// Whether a page may be re-sampled at all (CanReSample): never with the text enhancement; a
// bi-level page not with the third dither or the second text-enhancement mode; a colour page not
// at 400 dpi or more in both directions with the automatic size, nor when its raw size reaches
// 32 MiB; a grey (or such a colour) page not when it comes as JPEG and TagReadPage has bit 2.

#include <cstdint>

#include "driver/core/PageFlowState.h"
#include "framework/cmd/SDKCmdC.h"
#include "driver/scan/ScanGeometry.h"

// The raw page size from which a colour page is not re-sampled.
inline constexpr int64_t kReSampleColourLimit = 0x2000000;

struct SizeNoticeGeometry {
  PixelRect Rect;         // after the vertical shift
  int32_t PageWidth = 0;  // W
  int64_t LineBytes = 0;
  int32_t Length = 0;
};

// The arithmetic of the size notice; products outside 32 bits are held at the nearest end.
SizeNoticeGeometry ComputeSizeNotice(const DetectedArea& area, int32_t xResolution, int32_t yResolution,
                                     int32_t pageWidth, int32_t samplesPerPixel, int32_t bitsPerSample);

// Bits x samples x length x width / 8 in 64 bits: a colour page's raw size.
int64_t RawPageBytes(int32_t bitsPerSample, int32_t samplesPerPixel, int32_t length, int32_t width);

// The document size limits in inches: width 500/254 up to the driver's widest scan, length 539/254
// up to its longest.
inline constexpr int32_t kMinDocumentWidthNum = 500;
inline constexpr int32_t kMinDocumentLengthNum = 539;
inline constexpr int32_t kTenthMmPerInch = 254;

// READ(10) of the margins the device keeps around a detected document (data type 0x80,
// identification 1): left, top, right and bottom, 32-bit each. No flow of the driver sends it.
struct AmountOfMarginCDBLayout {
  static constexpr const char* kName = "AmountOfMarginCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, DataTypeCode, reserved_2425, TransferIdentification, TransferLength, Control,
    kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x28),   SDKCmdHolder(),
      SDKCmdBits("LUN", 0xE0),             SDKCmdByte("DataTypeCode", 0x80),
      SDKCmdReserved("reserved_2425", 1),  SDKCmdWord("TransferIdentification", 1),
      SDKCmd3Byte("TransferLength", 16),   SDKCmdByte("Control"),
  };
};
using AmountOfMarginCDB = SDKCmdBlockT<AmountOfMarginCDBLayout>;

struct AmountOfMarginCDBDataLayout {
  static constexpr const char* kName = "AmountOfMarginCDBData";
  enum Id : uint32_t { LeftMargin, TopMargin, RightMargin, BottomMargin, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {SDKCmdDword("LeftMargin"), SDKCmdDword("TopMargin"),
                                                SDKCmdDword("RightMargin"), SDKCmdDword("BottomMargin")};
};
using AmountOfMarginCDBData = SDKCmdBlockT<AmountOfMarginCDBDataLayout>;

static_assert(AmountOfMarginCDB::kLength == 10 && AmountOfMarginCDBData::kLength == 16);
