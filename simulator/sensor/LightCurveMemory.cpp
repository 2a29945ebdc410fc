/*
 * Builds the light curve as one block of bytes and keeps it in the simulated flash. A write erases
 * the whole region and then stores the block, while the two readers go back to the flash on every
 * call, so no copy here can go stale. The builder and the value reader rely on the same offsets
 * and entry table, so a change of layout has to suit both.
 */
#include "simulator/sensor/LightCurveMemory.h"

#include <array>
#include <iterator>

#include "simulator/Flash.h"
#include "wire/Bytes.h"

namespace m470sim::sensor {

namespace {

constexpr uint16_t kHeaderSize = 32;
constexpr uint16_t kValueBits = 16;
constexpr uint32_t kFlagUsable = 1;
constexpr uint32_t kFullWidthMud = 10208;
constexpr uint32_t kMud = 1200;
constexpr size_t kCountOffset = 8;
constexpr size_t kFirstEntry = 12;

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

}  // namespace

std::vector<uint8_t> BuildLightCurve(uint32_t stamp, uint32_t value) {
  std::vector<uint8_t> block(kFirstEntry, 0);
  wire::StoreBE32(block.data(), stamp);
  wire::StoreLE32(&block[kCountOffset], static_cast<uint32_t>(std::size(kEntries)));
  for (const EntryShape& e : kEntries) {
    // At 300 dpi this gives 10208 * 300 / 1200 = 2552 values, so a plane takes 5104 bytes and a
    // colour entry 15312; at 600 dpi each figure doubles. All eight entries come to 122764 bytes
    // with their headers and the leading 12, well inside the region.
    const uint32_t n = kFullWidthMud * e.resolution / kMud;
    const uint32_t planeBytes = n * kValueBits / 8;
    const uint32_t dataSize = planeBytes * e.spp;
    const size_t at = block.size();
    block.resize(at + kHeaderSize + dataSize);
    // Taken only after the resize, which may move the block and leave an earlier pointer dangling.
    uint8_t* header = &block[at];
    wire::StoreLE16(header + 0, kHeaderSize);
    wire::StoreLE16(header + 2, e.side);
    wire::StoreLE16(header + 4, e.spp);
    wire::StoreLE16(header + 6, kValueBits);
    wire::StoreLE32(header + 8, kLightCurveScale);
    wire::StoreLE32(header + 12, n);
    wire::StoreLE32(header + 16, planeBytes);
    wire::StoreLE32(header + 20, dataSize);
    wire::StoreLE16(header + 24, e.resolution);
    wire::StoreLE16(header + 26, 1);
    wire::StoreLE32(header + 28, kFlagUsable);
    uint8_t* values = header + kHeaderSize;
    // Only the low 16 bits are kept: a value of 70000 is stored, and later read back, as 4464.
    for (uint32_t i = 0; i < dataSize / 2; ++i) wire::StoreLE16(values + 2 * i, static_cast<uint16_t>(value));
  }
  return block;
}

bool WriteLightCurve(SimFlash& flash, uint32_t stamp, uint32_t value) {
  // A failed erase stops at once, with the blocks before it already erased and the old curve
  // therefore no longer whole.
  for (uint32_t at = kLightCurveAddress; at < kLightCurveAddress + kLightCurveSize; at += kFlashMainBlockSize) {
    if (!flash.EraseBlockOf(at)) return false;
  }
  if (stamp == kLightCurveNone) return true;
  return flash.Write(kLightCurveAddress, BuildLightCurve(stamp, value));
}

uint32_t LightCurveStamp(const SimFlash& flash) {
  std::array<uint8_t, 4> stamp{};
  if (!flash.Read(kLightCurveAddress, stamp)) return kLightCurveNone;
  return wire::LoadBE32(stamp.data());
}

std::optional<uint32_t> LightCurveValue(const SimFlash& flash) {
  std::array<uint8_t, kFirstEntry + kHeaderSize + 2> head{};
  if (!flash.Read(kLightCurveAddress, head) || wire::LoadBE32(head.data()) == kLightCurveNone) return std::nullopt;
  const uint8_t* entry = &head[kFirstEntry];
  const uint32_t count = wire::LoadLE32(&head[kCountOffset]);
  // The first entry is believed only with a count of 1 to 8 and the header size and value width
  // the builder writes; otherwise foreign data would be read as a curve value.
  if (count == 0 || count > std::size(kEntries) || wire::LoadLE16(entry) != kHeaderSize ||
      wire::LoadLE16(entry + 6) != kValueBits) {
    return std::nullopt;
  }
  return wire::LoadLE16(entry + kHeaderSize);
}

}  // namespace m470sim::sensor
