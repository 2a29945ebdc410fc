#pragma once
// Pictures in tests: PNG files read into RGB pixels (whatever colour type the writer chose), and an
// exact comparison that names the first pixel that differs.

#include <cstdint>
#include <string>
#include <vector>

namespace m470test {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top-down

  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Opaque 32-bit pixels (Cairo's ARGB32, as the window system keeps them); `stride` in bytes.
RgbImage ImageOfPixels(const uint32_t* pixels, int width, int height, int stride);

// False with the reason in `error` when the file is missing or not a PNG.
bool ReadPng(const std::string& path, RgbImage* image, std::string* error);

// Empty when the images are equal; else what differs: the sizes, or the first differing pixel (row
// by row) with both colours and how many pixels differ in all.
std::string FirstDifference(const RgbImage& actual, const RgbImage& expected);

// "#rrggbb"
std::string ColourName(uint32_t rgb);

}  // namespace m470test
