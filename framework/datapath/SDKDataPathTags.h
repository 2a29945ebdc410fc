#pragma once
// Tag numbers that the image data path follows. The TIFF-style numbers are those of the ISIS tag
// set; the 30000 and 41000 numbers are the driver's own in-band signals to the queue stages.

#include <cstdint>

namespace sdktag {

inline constexpr int32_t kImageWidth = 256;
inline constexpr int32_t kImageLength = 257;
inline constexpr int32_t kBitsPerSample = 258;
inline constexpr int32_t kCompression = 259;
inline constexpr int32_t kPhotometric = 262;
inline constexpr int32_t kSamplesPerPixel = 277;
inline constexpr int32_t kXResolution = 282;       // TAG_RAT
inline constexpr int32_t kPlanarConfiguration = 284;
inline constexpr int32_t kColorMap = 320;
inline constexpr int32_t kColorReductMethod = 4159;
inline constexpr int32_t kHoldWindow = 30775;      // hold items as after a window start
inline constexpr int32_t kConvert8to4 = 30779;
inline constexpr int32_t kSkipPage = 30781;        // 1: discard the current page
inline constexpr int32_t kMirror = 30783;
inline constexpr int32_t kOutputWidth = 30784;     // pixels; 0: unchanged
inline constexpr int32_t kFixJPEG = 30787;
// 1: the next window's taker turns gray data to the photometric announced itself, so the
// photometric stage leaves them as the device sent them (consumed; for that window only).
inline constexpr int32_t kPolarityToTaker = 30789;
// Ahead of a window's first data, from the photometric stage: 1 when the data are the inverse of
// the photometric announced, left for the taker to turn.
inline constexpr int32_t kPolarityLeft = 30790;
inline constexpr int32_t kLineAlignment = 41055;   // bytes per line of the device data are a multiple of it

// Values
inline constexpr int32_t kCompressionNone = 1;
inline constexpr int32_t kCompressionJPEG = 6;
inline constexpr int32_t kPhotometricWhiteIsZero = 0;
inline constexpr int32_t kPhotometricBlackIsZero = 1;
inline constexpr int32_t kPhotometricRGB = 2;
inline constexpr int32_t kPhotometricPalette = 3;
inline constexpr int32_t kPlanarChunky = 1;
inline constexpr int32_t kPlanarLinePlanar = 5000;  // each line as its red, green and blue lines

}  // namespace sdktag
