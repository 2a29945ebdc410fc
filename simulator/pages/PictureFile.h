#pragma once
// Reads a picture a user loads into the tray: PNG (any bit depth and colour type, through libpng)
// or binary PNM (P5 gray, P6 colour, maxval up to 255). Only a regular file is read (a FIFO or a
// device is refused without blocking); a picture of more than kMaxPicturePixels, a truncated or a
// malformed file gives std::runtime_error with the reason.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace m470sim::pages {

inline constexpr uint64_t kMaxPicturePixels = 64ull << 20;

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // red, green, blue side by side
};

Picture LoadPicture(const std::filesystem::path& file);

}  // namespace m470sim::pages
