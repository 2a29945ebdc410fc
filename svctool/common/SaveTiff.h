#pragma once
// Raw 16-bit captures as uncompressed little-endian TIFF files: one strip after a fixed 256-byte
// header, rows top first.

#include <cstdint>
#include <filesystem>
#include <span>

inline constexpr int kTiffGray16 = 16;
inline constexpr int kTiffColour48 = 48;

// `samples` holds `height` rows `stride` bytes apart; a row is width x 2 bytes (type 16, gray) or
// width x 6 bytes (type 48, R, G, B). The resolution's low 16 bits are stored. 0 when written; -1
// for another type, rows that do not lie inside `samples`, or a file that cannot be written
// (nothing is then created and an old file stays as it was).
int SaveTiff(const std::filesystem::path& path, std::span<const uint8_t> samples, uint32_t width, uint32_t height,
             uint32_t stride, uint32_t resolution, int type);
