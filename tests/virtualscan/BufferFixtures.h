#pragma once
// Buffers with known bytes for the buffer and raster tests: byte i of a pattern is (seed + i) & 0xFF.

#include <cstdint>
#include <memory>
#include <vector>

#include "virtualscan/raster/FileBuffer.h"
#include "virtualscan/raster/Raster.h"
#include "virtualscan/raster/ListBuffer.h"
#include "virtualscan/raster/VectorBuffer.h"

namespace vstest {

inline std::vector<uint8_t> Pattern(uint32_t n, uint8_t seed = 0) {
  std::vector<uint8_t> bytes(n);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
  return bytes;
}

inline std::unique_ptr<rst::COxaVectorBuffer> Memory(const std::vector<uint8_t>& bytes) {
  auto buffer = std::make_unique<rst::COxaVectorBuffer>();
  if (!bytes.empty()) buffer->Copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return buffer;
}

inline std::unique_ptr<rst::COxaFileBuffer> File(const std::vector<uint8_t>& bytes) {
  auto buffer = std::make_unique<rst::COxaFileBuffer>();
  if (!bytes.empty()) {
    buffer->SetSize(static_cast<uint32_t>(bytes.size()));
    buffer->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    buffer->Seek(0, rst::OXA_SEEK_SET);
  }
  return buffer;
}

// A list of memory pieces of the given sizes holding one pattern across them.
inline std::unique_ptr<rst::COxaListBuffer> List(const std::vector<uint32_t>& sizes, uint8_t seed = 0) {
  auto list = std::make_unique<rst::COxaListBuffer>();
  uint32_t at = 0;
  for (uint32_t size : sizes) {
    std::unique_ptr<rst::COxaBufferBase> piece = Memory(Pattern(size, static_cast<uint8_t>(seed + at)));
    list->Append(piece);
    at += size;
  }
  return list;
}

// Everything after the position.
inline std::vector<uint8_t> Rest(rst::COxaBufferBase& buffer) {
  std::vector<uint8_t> bytes(buffer.GetRestSize());
  bytes.resize(buffer.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}

inline std::vector<uint8_t> Whole(rst::COxaBufferBase& buffer) {
  buffer.Seek(0, rst::OXA_SEEK_SET);
  return Rest(buffer);
}

// Every byte of a raster, read from its start.
inline std::vector<uint8_t> Bytes(rst::COxaRaster& raster) {
  std::vector<uint8_t> bytes(raster.GetSize());
  raster.Seek(0, rst::OXA_SEEK_SET);
  bytes.resize(raster.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}

}  // namespace vstest
