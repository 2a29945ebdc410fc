#pragma once
// A sheet of five flat gray patches, white to black from left to right, for tests of the levels a
// scan delivers.
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace m470test {

inline constexpr int kPatches = 5;
inline constexpr uint8_t kPatchLevels[kPatches] = {255, 192, 128, 64, 0};

// The sheet as a PGM picture in `folder`; empty when it cannot be written.
inline std::filesystem::path WritePatches(const std::filesystem::path& folder) {
  constexpr uint32_t kWidth = 500, kHeight = 200;
  const std::filesystem::path file = folder / "patches.pgm";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return {};
  std::fprintf(out, "P5\n%u %u\n255\n", kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) std::fputc(kPatchLevels[x * kPatches / kWidth], out);
  }
  std::fclose(out);
  return file;
}

}  // namespace m470test
