#pragma once
// The device filter's sRGB step over a whole image: every line of a 24-bit pixel-ordered image
// through ConvertLineToSRGB, with the built-in matrix or, when the filter key's "CustomSRGB" is
// non-zero, the matrix of its "FeederSRGB00".."FeederSRGB22" values (row = output R, G, B; column
// = input R, G, B). "CancelSRGB" non-zero, or any other image, leaves the image as it is.

#include <array>
#include <cstdint>

class COxaImageRaster;
class COxaRegistry;

// The matrix the filter key asks for (the built-in one unless "CustomSRGB").
std::array<int32_t, 9> SRGBMatrixFromKey(const COxaRegistry& filterKey);

// False only when the image's lines are not all in its buffer.
bool SRGBConvertImage(COxaImageRaster& image, const COxaRegistry& filterKey);
// The same with a matrix already read, whatever "CancelSRGB" says (a filter reads both once a page).
bool SRGBConvertImage(COxaImageRaster& image, const std::array<int32_t, 9>& matrix);
