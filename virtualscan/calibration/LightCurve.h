#pragma once
// The device's light curve and its cache file. The file holds the device's 512 KiB curve block byte
// for byte: the curve's 4-byte time stamp, a word of the device's, the entry count N (little-endian
// like everything after it) and N entries, each a 32- or 34-byte header and its data. An entry says
// for which side, samples per pixel, resolution and drop-out or emphasis colour it is made; its
// values tell which fraction of the white - black span of the white shading line to keep.
//
// The file lives in the user's application-data folder and may have been changed by anyone with
// that user's rights, or be half written by another process: it is read only as a regular file
// (no link followed, no FIFO waited on), at most the block's size, and every count, size and
// extent is checked before a value is read. A file that fails a check loads nothing. The file is
// written to a temporary name beside it and renamed over it, so a reader sees the old or the new
// file, never a part of one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

class COxaImageRaster;

inline constexpr uint32_t kLightCurveBlockSize = 0x80000;
inline constexpr uint32_t kLightCurveNoStamp = 0xFFFFFFFF;

struct LightCurveHeader {
  uint16_t wSize = 0;
  uint16_t wSide = 0;
  uint16_t wSpp = 0;
  uint16_t wBps = 0;
  uint32_t dwScale = 0;
  uint32_t dwCount = 0;
  uint32_t dwPlaneBytes = 0;
  uint32_t dwDataSize = 0;
  uint16_t wResolution = 0;
  uint16_t wOrder = 0;
  uint32_t dwFlags = 0;
  uint8_t dDropout = 0;
  uint8_t dEmphasis = 0;
};

// One loaded entry: its header (values widened to 32 bits) and wSpp x n values, red plane first.
struct CLightCurve {
  LightCurveHeader header;
  std::vector<uint32_t> values;
};

class CLightCurveAdjustData {
 public:
  virtual ~CLightCurveAdjustData() = default;
  // -1: the file cannot be read or holds fewer than 12 bytes; 1: it is of another stamp; 0: current.
  virtual int32_t CheckTimeStamp(const std::filesystem::path& file, uint32_t stamp);
  // Parses the file; false (and nothing loaded) for a file that is missing, short or malformed.
  virtual bool LoadData(const std::filesystem::path& file);
  // The parser on the file's bytes.
  bool LoadBytes(std::span<const uint8_t> bytes);
  // Corrects the white line in place with the first entry for the side, the line's layout and
  // resolution, and the drop-out or emphasis colour; false when no entry matches.
  bool AdjustData(COxaImageRaster& black, COxaImageRaster& white, uint32_t side, uint32_t dropOut,
                  uint32_t emphasis);

  const std::vector<CLightCurve>& Curves() const { return m_Curves; }

 private:
  std::vector<CLightCurve> m_Curves;
};

// The cache file's own name for a stamp: "OxaSlrDkt%08X.dat".
std::string LightCurveFileLeaf(uint32_t stamp);
// The bytes of a regular file that is not a link, at most maxBytes (nothing when larger).
std::optional<std::vector<uint8_t>> ReadPrivateFile(const std::filesystem::path& file, size_t maxBytes);
// Writes the file by a temporary file (mode 0600) renamed over it; false when nothing was replaced.
bool WriteFileAtomically(const std::filesystem::path& file, std::span<const uint8_t> bytes);
