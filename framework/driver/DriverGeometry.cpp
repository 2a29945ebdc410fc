// Geometry of the scan area: alignments, the ranges of each axis in inches and pixels, and the
// pixel views of the inch area as the application and the device see them.
#include <strings.h>

#include <algorithm>
#include <string>

#include "framework/driver/SDKDriverBaseC.h"
#include "framework/stdtags/StdAreaTags.h"
#include "framework/tags/SDKTagAsciiC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/values/PackRational16.h"

namespace {

using enum SDKStdTagId;

// Rounds toward minus infinity, where plain division would round toward zero: -5 with step 4 gives
// -8, not -4. A step of 1 or less returns the value unchanged, which also keeps a zero step out of
// the division.
int64_t FloorTo(int64_t v, int64_t step) { return step <= 1 ? v : (v >= 0 ? v / step : -((-v + step - 1) / step)) * step; }
// Rounding up is rounding the negated value down: 5 with step 4 becomes -5, then -8, then 8.
int64_t CeilTo(int64_t v, int64_t step) { return step <= 1 ? v : -FloorTo(-v, step); }

// A rational times a resolution, as whole pixels (truncated).
int64_t Pixels(const SDKRatC& inches, const SDKRatC& resolution) {
  // The cast comes before the multiplication, so the product is formed in 64 bits.
  const int64_t num = static_cast<int64_t>(inches.m_Num) * resolution.m_Num;
  // A zero denominator counts as 1, so an unset rational cannot cause a division by zero.
  const int64_t den = static_cast<int64_t>(inches.m_Den ? inches.m_Den : 1) * (resolution.m_Den ? resolution.m_Den : 1);
  return num / den;
}

// Rounds up so that a minimum is not undercut: 1/3 inch at 100 dpi gives 34 pixels here and 33
// from Pixels. Below zero, the truncating division already rounds up.
int64_t PixelsUp(const SDKRatC& inches, const SDKRatC& resolution) {
  const int64_t num = static_cast<int64_t>(inches.m_Num) * resolution.m_Num;
  const int64_t den = static_cast<int64_t>(inches.m_Den ? inches.m_Den : 1) * (resolution.m_Den ? resolution.m_Den : 1);
  return num >= 0 ? (num + den - 1) / den : num / den;
}

}  // namespace

SDKRatC SDKDriverBaseC::GetMinimumWidth() { return m_Features.m_AreaLimits.m_MinWidth.m_Inches; }
SDKRatC SDKDriverBaseC::GetMinimumLength() { return m_Features.m_AreaLimits.m_MinLength.m_Inches; }

// Returns false and leaves both outputs untouched when there is no page size tag, so the caller
// must bring its own fallback.
bool SDKDriverBaseC::GetPageDimensions(SDKRatC* width, SDKRatC* length) {
  SDKTagBaseC* pageSize = StdTag(kPageSize);
  if (!pageSize) return false;
  // The tag's own list: its Custom entry carries the custom measures of now. The name is checked
  // against the same list, built once.
  const SDKChoicePtrC choices = pageSize->GetChoices();
  auto* text = dynamic_cast<SDKTagAsciiC*>(pageSize);
  const std::string name = text ? text->GetValidAsciiIn(false, choices.Get()) : pageSize->GetValidAscii(false);
  const auto* list = dynamic_cast<const SDKChoiceListAsciiC*>(choices.Get());
  const SDKAsciiChoiceItemC* entry = nullptr;
  for (int32_t k = 0; list && k < list->GetCount() && !entry; ++k) {
    if (strcasecmp(list->GetItem(k).m_Text.Get(), name.c_str()) == 0) entry = &list->GetItem(k);
  }
  // A name missing from the list takes the list's default entry, and without a text list the
  // features' default page is used. From here on there is always an entry to read.
  if (!entry) entry = list ? &list->GetDefaultItem() : &m_Features.m_DefaultPageSize;
  *width = UnpackRational16(static_cast<uint32_t>(entry->m_Value1));
  *length = UnpackRational16(static_cast<uint32_t>(entry->m_Value2));
  return true;
}

bool SDKDriverBaseC::PageFitsRotated() {
  SDKTagBaseC* pageSize = StdTag(kPageSize);
  if (!pageSize || !pageSize->IsAvailable()) return false;
  SDKRatC width, length;
  if (!GetPageDimensions(&width, &length)) return false;
  // Fed turned by a quarter, the page's length must pass across the device.
  return length <= m_Features.m_AreaLimits.m_MaxWidth.m_Inches * SDKRatC(105, 100);
}

// Slots 0 and 1 of m_Alignment hold the start alignments and slots 2 and 3 the extent alignments.
// The index is the device side, 0 for the width, not the application's axis.
int32_t SDKDriverBaseC::GetStartAlignment(int32_t index) {
  return AlignmentInPixels(m_Features.m_Alignment[index == 0 ? 0 : 1]);
}

int32_t SDKDriverBaseC::GetExtentAlignment(int32_t index) {
  return AlignmentInPixels(m_Features.m_Alignment[index == 0 ? 2 : 3]);
}

int32_t SDKDriverBaseC::AlignmentInPixels(int32_t alignment) {
  if (alignment >= 1) return alignment;
  if (alignment == 0) return 1;
  // -b means b bytes: as many pixels as fit in them at the current depth.
  const int32_t bits = StdLong(kBitsPerSample, 1);
  // Depths are raised to a storage class: 3 counts as 4, 5 to 8 as 8, and 9 or more as 16. The
  // result is at least 1, so the division below is defined.
  const int32_t bitClass = bits >= 9 ? 16 : bits >= 5 ? 8 : bits == 3 ? 4 : std::max(bits, 1);
  // An alignment of -4 is 32 bits: 32 pixels at depth 1, 4 pixels at depth 8. At depth 16, -1
  // would give 0 and is raised to 1.
  return std::max(static_cast<int32_t>(-static_cast<int64_t>(alignment) * 8 / bitClass), 1);
}

void SDKDriverBaseC::GetAxisRange(int32_t axis, SDKRatC* minimum, SDKRatC* maximum) {
  const int32_t s = StdLong(kScanOrientation, 1);
  const int32_t d = StdLong(kDataOrientation, 1);
  // Only the parity matters. With equal orientations axis 1 runs along the device's width; a
  // quarter turn, such as s = 1 and d = 2, gives the width to axis 0.
  const bool alongWidth = ((d ^ s ^ axis) & 1) == 1;
  const SDKAreaLimitsC& limits = m_Features.m_AreaLimits;
  const SDKAreaLimitC& low = alongWidth ? limits.m_MinWidth : limits.m_MinLength;
  const SDKAreaLimitC& high = alongWidth ? limits.m_MaxWidth : limits.m_MaxLength;
  SDKTagBaseC* resolutionTag = StdTag(alongWidth ? kXResolution : kYResolution);
  SDKRatC resolution = resolutionTag ? resolutionTag->GetValidRat(0, false) : SDKRatC(1);
  // The resolution divides the pixel limit below, so zero or less is replaced by 1.
  if (resolution.m_Num <= 0) resolution = SDKRatC(1);
  // The stricter of the two minimums wins: 64 pixels at 200 dpi are 0.32 inch and override an inch
  // limit of 0.1.
  const SDKRatC fromPixels = SDKRatC(low.m_Pixels) / resolution;
  *minimum = fromPixels > low.m_Inches ? fromPixels : low.m_Inches;
  SDKRatC width, length;
  // Without a page size the device's own maximum stands in for both page sides.
  if (!GetPageDimensions(&width, &length)) width = length = high.m_Inches;
  *maximum = ((d ^ axis) & 1) == 1 ? length : width;
  // A device maximum of zero means no cap, and the page's measure stands.
  if (high.m_Inches > SDKRatC(0) && *maximum > high.m_Inches) *maximum = high.m_Inches;
}

void SDKDriverBaseC::GetAxisLimits(int32_t axis, int32_t* minimum, int32_t* maximum, int32_t* extentAlignment,
                                   int32_t* startAlignment) {
  SDKRatC low, high;
  GetAxisRange(axis, &low, &high);
  SDKTagBaseC* resolutionTag = StdTag(axis == SDK_AXIS_X ? kXResolution : kYResolution);
  SDKRatC resolution = resolutionTag ? resolutionTag->GetValidRat(0, false) : SDKRatC(1);
  if (resolution.m_Num <= 0) resolution = SDKRatC(1);
  // The minimum rounds up and the maximum down, so whole pixels stay inside the inch range. The
  // minimum is never below one pixel.
  int64_t lo = std::max<int64_t>(PixelsUp(low, resolution), 1);
  int64_t hi = Pixels(high, resolution);
  const int32_t s = StdLong(kScanOrientation, 1);
  const int32_t d = StdLong(kDataOrientation, 1);
  // Rotation kind 0 ties X to the device's width whatever the orientations; kind 1 follows their
  // parity. With other kinds both axes use the length limits and alignments.
  const bool deviceX = (m_Features.m_RotationKind == 0 && axis == SDK_AXIS_X) ||
                       (m_Features.m_RotationKind == 1 && ((d ^ s ^ axis) & 1) == 1);
  const SDKAreaLimitsC& limits = m_Features.m_AreaLimits;
  const SDKAreaLimitC& lowLimit = deviceX ? limits.m_MinWidth : limits.m_MinLength;
  const SDKAreaLimitC& highLimit = deviceX ? limits.m_MaxWidth : limits.m_MaxLength;
  lo = std::max<int64_t>(lo, lowLimit.m_Pixels);
  if (highLimit.m_Pixels > 0) hi = std::min<int64_t>(hi, highLimit.m_Pixels);
  const int32_t start = GetStartAlignment(deviceX ? 0 : 1);
  // The results are rounded inward to this alignment: a range of 50 to 1703 with alignment 32
  // becomes 64 to 1696.
  const int32_t extent = GetExtentAlignment(deviceX ? 0 : 1);
  *minimum = static_cast<int32_t>(CeilTo(lo, extent));
  *maximum = static_cast<int32_t>(FloorTo(hi, extent));
  *extentAlignment = extent;
  *startAlignment = start;
}

int32_t SDKDriverBaseC::GetAreaPixels(int32_t axis, int32_t which) {
  const bool x = axis == SDK_AXIS_X;
  SDKTagBaseC* positionTag = StdTag(x ? kXPositionInch : kYPositionInch);
  SDKTagBaseC* lengthTag = StdTag(x ? kImageWidthInch : kImageLengthInch);
  SDKTagBaseC* resolutionTag = StdTag(x ? kXResolution : kYResolution);
  SDKRatC resolution = resolutionTag ? resolutionTag->GetValidRat(0, false) : SDKRatC(1);
  if (resolution.m_Num <= 0) resolution = SDKRatC(1);
  int32_t minimum = 0, maximum = 0, extentAlignment = 1, startAlignment = 1;
  GetAxisLimits(axis, &minimum, &maximum, &extentAlignment, &startAlignment);
  const int64_t start = positionTag ? Pixels(positionTag->GetValidRat(0, false), resolution) : 0;
  const int64_t aligned = FloorTo(start, startAlignment);
  if (which == 0) return static_cast<int32_t>(aligned);
  // The extent grows by what the start moved down, which keeps the far edge in place: start 105
  // aligned to 104 turns a length of 100 into 101.
  int64_t extent = (lengthTag ? Pixels(lengthTag->GetValidRat(0, false), resolution) : 0) + (start - aligned);
  extent = std::max<int64_t>(extent, minimum);
  extent = CeilTo(extent, extentAlignment);
  // Cuts an area that runs past the maximum: start 104 and extent 104 against 200 leave 96 with
  // alignment 8. A start beyond the maximum gives 0, not a negative extent.
  if (aligned + extent > maximum) extent = FloorTo(std::max<int64_t>(maximum - aligned, 0), extentAlignment);
  return static_cast<int32_t>(extent);
}

int32_t SDKDriverBaseC::GetOrientedPixels(int32_t axis, int32_t which) {
  // Under offset rule 1 both views are the same, and no axis is swapped or mirrored.
  if (m_Features.m_OffsetRule == 1) return GetAreaPixels(axis, which);
  const int32_t s = StdLong(kScanOrientation, 1);
  const int32_t d = StdLong(kDataOrientation, 1);
  int32_t turnedS = s;
  // Turns the scan orientation by half: 1 becomes 3, and 4 becomes 2. This reverses which axis is
  // mirrored below when the two orientations differ by this quarter turn.
  if (d == (s % 2) + 1 && m_Features.m_OrientationExtent) turnedS = ((s + 1) % 4) + 1;
  int32_t e = turnedS - d;
  if (axis == SDK_AXIS_X) e = -e;
  const int32_t deviceAxis = (axis ^ s ^ d) & 1;
  const int32_t extent = GetAreaPixels(deviceAxis, 1);
  if (which == 1) return extent;
  const int32_t start = GetAreaPixels(deviceAxis, 0);
  // These are the differences equal to 2 or 3 modulo 4. With a maximum of 1700, a start of 100 and
  // an extent of 800 is then reported as starting at 800, before alignment.
  if (e == 3 || e == 2 || e == -1 || e == -2) {
    int32_t minimum = 0, maximum = 0, extentAlignment = 1, startAlignment = 1;
    GetAxisLimits(deviceAxis, &minimum, &maximum, &extentAlignment, &startAlignment);
    // Measured from the other edge.
    return static_cast<int32_t>(FloorTo(static_cast<int64_t>(maximum) - start - extent, std::max(startAlignment, 1)));
  }
  return start;
}
