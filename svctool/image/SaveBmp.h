#pragma once
// The bitmap file of a test scan or an adjustment capture: 1-bit, 8-bit gray or 24-bit rows (blue,
// green, red as the source holds them), stored bottom-up with the resolution as pixels per metre.

#include <cstdint>
#include <filesystem>
#include <span>

// `data` holds `height` rows `sync` bytes apart, each at least the pixel bytes of one row. 0 when
// written; -1 when the type is not 1, 8 or 24, the rows do not lie inside `data`, or the file cannot
// be written (then nothing is created and an old file stays as it was).
int save_bmp(const std::filesystem::path& path, std::span<const uint8_t> data, uint32_t width, uint32_t height,
             uint32_t resolution, int type, uint32_t sync);
