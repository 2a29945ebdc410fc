#pragma once
// The page of a test scan as a bitmap. The device sends a colour line as its three planes (red,
// green, blue) and a two-sided line with the front and back samples alternating per pixel; the
// bitmap holds one side (simplex) or the front followed by the back (duplex, twice as wide), gray
// or as true colour.

#include <cstdint>
#include <filesystem>
#include <span>

#include "svctool/data/Setting.h"

namespace brisko {

enum class TestScanLayout { SimplexGray, SimplexColour, DuplexGray, DuplexColour };

TestScanLayout TestScanLayoutFor(bool simplex, bool gray);

// Writes the page `data` scanned with `setting` (width, bytes per line, samples per pixel, duplex,
// the set length and the x resolution) to `path`. Throws CCmdError: "invalid" when the setting
// does not give this layout; "image buffer length from scanner is invalid" when the data is not
// whole lines or, unless the set length is the device's whole length, fewer lines than set; "no
// memory" when the bitmap's rows cannot be had or hold nothing; the save's own failure as "The
// file could not be written.".
void SaveTestScanImage(const std::filesystem::path& path, std::span<const uint8_t> data, const CSetting& setting,
                       TestScanLayout layout);

}  // namespace brisko
