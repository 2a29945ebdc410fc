#pragma once
// The light-curve file that the plate adjustment writes into the device's adjustment-data flash
// (the driver's virtual scanner reads the same records): a 12-byte file header, then records of a
// 34-byte header and one element per column. All numbers little-endian.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "svctool/adjust/SumBuf.h"

namespace brisko::adjust {

// The light record a lamp adjustment leaves for one mode, as the device keeps it.
inline constexpr size_t kLightRecordSize = 46;
using LightRecordBytes = std::array<uint8_t, kLightRecordSize>;

// A ratio of 1 in the curve's elements.
inline constexpr uint32_t kCurveScale = 4096;

struct tagLCAINFOHEADER {
  static constexpr size_t kSize = 34;
  uint16_t headerLength = kSize;
  uint16_t wSide = 0;  // 0 front, 1 back
  uint16_t wSpp = 1;
  uint16_t bitsPerElement = 16;  // 16, or 32 (the sums as they are)
  uint32_t scale = 0;
  uint32_t maxWidth = 0;       // pixels at the record's resolution
  uint32_t maxWidthBytes = 0;  // maxWidth x bytes per element
  uint32_t dataLength = 0;     // bytes
  uint16_t resolution = 0;
  uint16_t one = 1;
  uint32_t smoothed = 0;  // 1 in the smoothed file, 0 in the raw one
  uint8_t dDropout = 0;
  uint8_t dEmphasis = 0;
};

struct LightCurveFileHeader {
  static constexpr size_t kSize = 12;
  uint32_t created = 0;  // seconds since 1970 (low 32 bits)
  uint32_t reserved = 0;
  uint32_t recordCount = 0;
};

// The bytes of a light-curve file as it is built: the header first (rewritten when the file is
// finished), then the records.
struct LightCurveFile {
  LightCurveFileHeader header;
  std::vector<uint8_t> bytes;

  // An empty file: its header (creation time, 0, 0).
  explicit LightCurveFile(uint32_t created);
  // The header's final record count at the start of the bytes.
  void Finish();
};

// Appends one record (header, then an element per column: 16 bits saturating at 65535, or the 32-bit
// values unchanged) and counts it in the file header.
void WriteLightCurveRecord(LightCurveFile& file, LightCurveFileHeader& fileHeader, const tagLCAINFOHEADER& header,
                           const CSumBuf& data);

// One side of the plate's captures per entry (resolution, mode): the record header, the columns and
// the mode's light record, each list owning its copies.
class CLCAInfoHeaderList {
 public:
  // 1, or 0 when a copy could not be made (nothing appended then).
  int Add(const tagLCAINFOHEADER& header, const CSumBuf& data, const LightRecordBytes& light);
  // The index-th item; CCmdError number 160 when there is none.
  const tagLCAINFOHEADER& GetHeader(size_t index) const;
  const CSumBuf& GetData(size_t index) const;
  const LightRecordBytes& GetLightRecord(size_t index) const;
  size_t GetCount() const { return m_Headers.size(); }
  void Clear();

 private:
  void Check(size_t index) const;

  std::vector<std::unique_ptr<tagLCAINFOHEADER>> m_Headers;
  std::vector<std::unique_ptr<CSumBuf>> m_Data;
  std::vector<std::unique_ptr<LightRecordBytes>> m_Lights;
};

}  // namespace brisko::adjust
