#include "simulator/sensor/LightCurveMemory.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "wire/Bytes.h"

namespace m470sim::sensor {

namespace {

constexpr uint16_t kHeaderSize = 32;
constexpr uint16_t kValueBits = 16;
constexpr uint32_t kFlagUsable = 1;
constexpr uint32_t kFullWidthMud = 10208;
constexpr uint32_t kMud = 1200;

struct EntryShape {
  uint16_t side;
  uint16_t spp;
  uint16_t resolution;
};

constexpr EntryShape kEntries[] = {
    {.side = 0, .spp = 1, .resolution = 300}, {.side = 0, .spp = 3, .resolution = 300},
    {.side = 0, .spp = 1, .resolution = 600}, {.side = 0, .spp = 3, .resolution = 600},
    {.side = 1, .spp = 1, .resolution = 300}, {.side = 1, .spp = 3, .resolution = 300},
    {.side = 1, .spp = 1, .resolution = 600}, {.side = 1, .spp = 3, .resolution = 600},
};

void PutLE16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void LightCurveMemory::SetStamp(uint32_t stamp) {
  m_Stamp = stamp;
  Build();
}

void LightCurveMemory::SetCurveValue(uint32_t value) {
  m_Value = value;
  Build();
}

void LightCurveMemory::Build() {
  m_Block.assign(kLightCurveSize, 0);
  wire::StoreBE32(m_Block.data(), m_Stamp);
  if (m_Stamp == kLightCurveNone) return;
  PutLE32(m_Block, 8, static_cast<uint32_t>(std::size(kEntries)));
  size_t at = 12;
  for (const EntryShape& e : kEntries) {
    const uint32_t n = kFullWidthMud * e.resolution / kMud;
    const uint32_t planeBytes = n * kValueBits / 8;
    const uint32_t dataSize = planeBytes * e.spp;
    PutLE16(m_Block, at + 0, kHeaderSize);
    PutLE16(m_Block, at + 2, e.side);
    PutLE16(m_Block, at + 4, e.spp);
    PutLE16(m_Block, at + 6, kValueBits);
    PutLE32(m_Block, at + 8, kScale);
    PutLE32(m_Block, at + 12, n);
    PutLE32(m_Block, at + 16, planeBytes);
    PutLE32(m_Block, at + 20, dataSize);
    PutLE16(m_Block, at + 24, e.resolution);
    PutLE16(m_Block, at + 26, 1);
    PutLE32(m_Block, at + 28, kFlagUsable);
    at += kHeaderSize;
    for (uint32_t i = 0; i < dataSize / 2; ++i) PutLE16(m_Block, at + 2 * i, static_cast<uint16_t>(m_Value));
    at += dataSize;
  }
}

void LightCurveMemory::Read(uint32_t offset, std::span<uint8_t> out) const {
  std::fill(out.begin(), out.end(), uint8_t{0});
  if (m_Block.empty()) {
    std::array<uint8_t, 4> stamp{};
    wire::StoreBE32(stamp.data(), m_Stamp);
    for (uint32_t i = offset; i < stamp.size() && i - offset < out.size(); ++i) out[i - offset] = stamp[i];
    return;
  }
  if (offset >= m_Block.size()) return;
  const size_t n = std::min(out.size(), m_Block.size() - offset);
  std::memcpy(out.data(), m_Block.data() + offset, n);
}

}  // namespace m470sim::sensor
