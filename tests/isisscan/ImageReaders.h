#pragma once
// The files isis-scan writes, read back with the real libraries: libtiff, libpng, libjpeg-turbo.
// Pixels come back as 8-bit samples with 0 black (1-bit and min-is-white files are turned), so
// that a test compares any file with the page it holds.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace scantest {

struct ReadBack {
  bool ok = false;
  std::string problem;
  uint32_t width = 0, length = 0, samplesPerPixel = 0, bitsPerSample = 0;
  double xResolution = 0, yResolution = 0;
  uint16_t photometric = 0, compression = 0;  // TIFF only
  std::vector<uint8_t> pixels;                // 8-bit samples, 0 black

  uint8_t At(uint32_t x, uint32_t y, uint32_t sample = 0) const {
    return pixels[(uint64_t{y} * width + x) * samplesPerPixel + sample];
  }
};

ReadBack ReadTiff(const std::filesystem::path& file);
ReadBack ReadPng(const std::filesystem::path& file);
ReadBack ReadJpeg(const std::filesystem::path& file);
// By the file's extension.
ReadBack ReadImage(const std::filesystem::path& file);

// Where a one-pixel line crosses line (alongX) or column `at`: the centre of the ink within `reach`
// pixels of `near`, over a band of lines across it (a line drawn on the sheet, blurred or broken by
// turns and the threshold of a 1-bit page); -1 when there is no ink.
double InkCentre(const ReadBack& b, bool alongX, uint32_t at, double near, int32_t reach);

// The file names in a folder, sorted; temporaries (dot files) included.
std::vector<std::string> Names(const std::filesystem::path& folder);

}  // namespace scantest
