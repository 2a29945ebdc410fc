/*
 * Builds a light-curve file in memory and keeps the captured entries behind such files. A
 * LightCurveFile starts as 12 header bytes, WriteLightCurveRecord appends records behind them, and
 * Finish stores the header again once the record count is final. CLCAInfoHeaderList holds headers,
 * columns and light records in three parallel lists, so one index names the same entry in all of
 * them.
 */
#include "svctool/adjust/LightCurve.h"

#include <algorithm>
#include <new>

#include "svctool/scanner/CmdError.h"
#include "wire/Bytes.h"

namespace brisko::adjust {

namespace {

constexpr int kErrorNoLightCurveEntry = 160;

void StoreLightCurveFileHeader(uint8_t* p, const LightCurveFileHeader& h) {
  wire::StoreLE32(p, h.created);
  wire::StoreLE32(p + 4, h.reserved);
  wire::StoreLE32(p + 8, h.recordCount);
}

// Stored field by field at fixed offsets, because alignment would normally pad the struct in
// memory to 36 bytes, not 34.
void AppendLightCurveHeader(std::vector<uint8_t>& out, const tagLCAINFOHEADER& h) {
  uint8_t b[tagLCAINFOHEADER::kSize] = {};
  wire::StoreLE16(b, h.headerLength);
  wire::StoreLE16(b + 2, h.wSide);
  wire::StoreLE16(b + 4, h.wSpp);
  wire::StoreLE16(b + 6, h.bitsPerElement);
  wire::StoreLE32(b + 8, h.scale);
  wire::StoreLE32(b + 12, h.maxWidth);
  wire::StoreLE32(b + 16, h.maxWidthBytes);
  wire::StoreLE32(b + 20, h.dataLength);
  wire::StoreLE16(b + 24, h.resolution);
  wire::StoreLE16(b + 26, h.one);
  wire::StoreLE32(b + 28, h.smoothed);
  b[32] = h.dDropout;
  b[33] = h.dEmphasis;
  out.insert(out.end(), b, b + sizeof b);
}

}  // namespace

LightCurveFile::LightCurveFile(uint32_t created) : bytes(LightCurveFileHeader::kSize) {
  header.created = created;
  StoreLightCurveFileHeader(bytes.data(), header);
}

void LightCurveFile::Finish() { StoreLightCurveFileHeader(bytes.data(), header); }

// The count goes into `fileHeader`, but Finish stores `file.header`, so the caller passes that
// same header. dataLength is written as given and must already match the columns.
void WriteLightCurveRecord(LightCurveFile& file, LightCurveFileHeader& fileHeader, const tagLCAINFOHEADER& header,
                           const CSumBuf& data) {
  std::vector<uint8_t>& out = file.bytes;
  AppendLightCurveHeader(out, header);
  const bool wide = header.bitsPerElement == 32;
  size_t at = out.size();
  out.resize(at + data.GetSize() * (wide ? 4 : 2));
  for (const uint32_t v : data.Elements()) {
    if (wide) {
      wire::StoreLE32(&out[at], v);
      at += 4;
    } else {
      // Saturates instead of wrapping: 70000 is stored as 65535, where a bare cast would give
      // 4464.
      wire::StoreLE16(&out[at], static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)));
      at += 2;
    }
  }
  ++fileHeader.recordCount;
}

int CLCAInfoHeaderList::Add(const tagLCAINFOHEADER& header, const CSumBuf& data, const LightRecordBytes& light) {
  try {
    auto h = std::make_unique<tagLCAINFOHEADER>(header);
    auto d = std::make_unique<CSumBuf>(data);
    auto l = std::make_unique<LightRecordBytes>(light);
    // Everything that can run out of memory happens before the first push_back, so a failure
    // leaves the three lists equally long.
    m_Headers.reserve(m_Headers.size() + 1);
    m_Data.reserve(m_Data.size() + 1);
    m_Lights.reserve(m_Lights.size() + 1);
    m_Headers.push_back(std::move(h));
    m_Data.push_back(std::move(d));
    m_Lights.push_back(std::move(l));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// Testing one list is enough because Add and Clear change all three together.
void CLCAInfoHeaderList::Check(size_t index) const {
  if (index >= m_Headers.size()) throw CCmdError(kErrorNoLightCurveEntry);
}

const tagLCAINFOHEADER& CLCAInfoHeaderList::GetHeader(size_t index) const {
  Check(index);
  return *m_Headers[index];
}

const CSumBuf& CLCAInfoHeaderList::GetData(size_t index) const {
  Check(index);
  return *m_Data[index];
}

const LightRecordBytes& CLCAInfoHeaderList::GetLightRecord(size_t index) const {
  Check(index);
  return *m_Lights[index];
}

void CLCAInfoHeaderList::Clear() {
  m_Headers.clear();
  m_Data.clear();
  m_Lights.clear();
}

}  // namespace brisko::adjust
