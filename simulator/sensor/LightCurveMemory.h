#pragma once
// The light curve in the M-470's memory: a 512 KiB block at 0x10080000 that GET MEMORY reads. Its
// first four bytes are the curve's time stamp (0xFFFFFFFF: the device has no curve); then a word the
// device keeps for itself, the entry count and the entries, little-endian: a 32-byte header per
// entry (side, samples per pixel, bits per value, scale, values per plane, plane distance, data
// size, resolution, order, flags) and its values. The model holds one entry per side, colour or
// gray, and 300 or 600 dpi, each as wide as the device's line at that resolution.

#include <cstdint>
#include <span>
#include <vector>

namespace m470sim::sensor {

inline constexpr uint32_t kLightCurveAddress = 0x10080000;
inline constexpr uint32_t kLightCurveSize = 0x80000;
inline constexpr uint32_t kLightCurveNone = 0xFFFFFFFF;

class LightCurveMemory {
 public:
  // The scale of the model's entries; a curve value of kScale keeps the white line as it is.
  static constexpr uint32_t kScale = 1024;

  uint32_t Stamp() const { return m_Stamp; }
  // A new stamp: the block is rebuilt with it (the curve values do not change with the stamp).
  void SetStamp(uint32_t stamp);
  // The value every entry holds (kScale: no correction).
  void SetCurveValue(uint32_t value);
  uint32_t CurveValue() const { return m_Value; }
  // Bytes of the block from offset; the caller checks the range.
  void Read(uint32_t offset, std::span<uint8_t> out) const;

 private:
  void Build();
  uint32_t m_Stamp = kLightCurveNone;
  uint32_t m_Value = kScale;
  std::vector<uint8_t> m_Block;
};

}  // namespace m470sim::sensor
