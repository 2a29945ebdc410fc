#pragma once
// The member block's image record of one side, set after each SET WINDOW from what was sent: the
// window's extents in 1/base inch at the X resolution (both directions), exchanged when the image
// is turned by 90 or 270 degrees; the bytes of a line (1-bit lines packed, colour three bytes per
// pixel) with one spare byte, rounded to an even count; and a buffer of the lines plus 16.

#include <cstdint>

struct SideImageRecord {
  static constexpr int32_t kCompositionColor = 5;

  int32_t m_Resolution = 0;
  int32_t m_Rotation = 0;
  int32_t m_Width = 0;   // pixels across
  int32_t m_Length = 0;  // lines
  int32_t m_LineBytes = 0;
  int64_t m_BufferSize = 0;

  // False, with the sizes cleared, for a base that is not positive, a negative resolution or
  // extent, or sizes beyond 32 bits; resolution and rotation are stored in any case.
  bool Set(int32_t xResolution, int32_t extent1, int32_t extent2, int32_t rotationAngle, int32_t bitsPerPixel,
           int32_t composition, int32_t base);
};
