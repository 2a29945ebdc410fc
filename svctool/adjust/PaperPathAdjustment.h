#pragma once
// The paper path's adjustments read edges out of single image columns: where the level jumps by
// more than a threshold over four samples.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace brisko::adjust {

// The position of the first edge from the start (0 when there is none).
int32_t SearchTopEdge(std::span<const uint8_t> column, int32_t threshold);
// The distance of the first edge from the end (0 when there is none).
int32_t SearchBottomEdge(std::span<const uint8_t> column, int32_t threshold);
// The integer average of both columns' edges.
int32_t SearchTopEdgePair(std::span<const uint8_t> left, std::span<const uint8_t> right, int32_t threshold);
int32_t SearchBottomEdgePair(std::span<const uint8_t> left, std::span<const uint8_t> right, int32_t threshold);
// One bit per sample, set for a sample at or above the threshold; the first sample in bit 7 of the
// first byte. `bits` is resized to hold them.
void BinarizeColumn(std::span<const uint8_t> column, uint8_t threshold, std::vector<uint8_t>& bits);
// One "%d" line per sample; false when the file cannot be written.
bool SaveColumnText(const std::filesystem::path& path, std::span<const uint8_t> column);

}  // namespace brisko::adjust
