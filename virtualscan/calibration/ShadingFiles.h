#pragma once
// Shading lines from text files, for a side the calibration left without them ("ShadingFromFile"):
// the dumps the filter writes ("ShadingBlackData.log", "ShadingWhiteData.log" in the private
// temporary folder) or the files the "\General" string values "ShadingBlackFile" and
// "ShadingWhiteFile" name. A file is decimal numbers, one a line, CR LF: the count n, then n 16-bit
// samples. The count is the file's claim only: at most one sensor line is taken, and a file with a
// count or sample that is not a number in range is refused whole.

#include <cstdint>
#include <filesystem>

class COxaImageRaster;

// The file of the black (white false) or white line.
std::filesystem::path ShadingFilePath(bool white);
// The line of the file into raster (16-bit samples, spp per pixel); false for a missing, empty or
// malformed file. maxSamples: the samples of one sensor line.
bool ReadShadingFile(const std::filesystem::path& file, uint32_t maxSamples, uint32_t spp, uint32_t xres,
                     COxaImageRaster& raster);
