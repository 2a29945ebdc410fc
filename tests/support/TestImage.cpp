/*
 * Brings pictures from PNG files and from memory into one form, RgbImage with its top byte clear,
 * so that FirstDifference can compare pixels as plain numbers.
 */
#include "tests/support/TestImage.h"

#include <png.h>

#include <cstdio>

namespace m470test {

bool ReadPng(const std::string& path, RgbImage* image, std::string* error) {
  // The simplified interface turns every colour type and depth into 8-bit RGB (writers pick
  // palettes or grey for pictures of few colours).
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    *error = path + ": " + png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> data(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means rows without padding, which the 3 * i below relies on. With no
  // background given, transparent pixels are blended onto the buffer, which the vector has zeroed,
  // so they come out black.
  if (!png_image_finish_read(&png, nullptr, data.data(), 0, nullptr)) {
    *error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  image->width = int(png.width);
  image->height = int(png.height);
  image->pixels.resize(size_t(png.width) * png.height);
  for (size_t i = 0; i < image->pixels.size(); ++i) {
    image->pixels[i] = (uint32_t(data[3 * i]) << 16) | (uint32_t(data[3 * i + 1]) << 8) | uint32_t(data[3 * i + 2]);
  }
  return true;
}

RgbImage ImageOfPixels(const uint32_t* pixels, int width, int height, int stride) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    // The stride counts bytes, so the row is found through a byte pointer. The mask then drops
    // alpha, which ReadPng's pixels do not carry.
    const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(stride));
    for (int x = 0; x < width; ++x) image.pixels[size_t(y) * size_t(width) + size_t(x)] = row[x] & 0xFFFFFF;
  }
  return image;
}

std::string ColourName(uint32_t rgb) {
  // '#', six digits and the closing null fill the eight characters exactly.
  char text[8];
  std::snprintf(text, sizeof(text), "#%06x", unsigned(rgb & 0xFFFFFF));
  return text;
}

std::string FirstDifference(const RgbImage& actual, const RgbImage& expected) {
  if (actual.width != expected.width || actual.height != expected.height) {
    return "the size is " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  }
  size_t count = 0;
  size_t first = 0;
  for (size_t i = 0; i < actual.pixels.size(); ++i) {
    // The count goes up only at a differing pixel, so `first` is set once.
    if (actual.pixels[i] != expected.pixels[i] && count++ == 0) first = i;
  }
  if (count == 0) return {};
  // At width 10, index 23 is pixel (3, 2).
  const int x = int(first % size_t(actual.width));
  const int y = int(first / size_t(actual.width));
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + ColourName(actual.pixels[first]) +
         ", expected " + ColourName(expected.pixels[first]) + "; " + std::to_string(count) + " pixels differ";
}

}  // namespace m470test
