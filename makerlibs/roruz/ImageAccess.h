#pragma once
// A checked view of an image descriptor: the descriptor is taken apart once, and no byte outside
// its Height lines of line bytes, inside its Size bytes, is ever read.
//
// Formats: 8 bits per sample, or 16 (samples of 12 significant bits, as the device sends them
// before shading); one sample per pixel, or three (red, green, blue) side by side or as three
// planes (LINE_ORDER). The level of a pixel is its brightest sample, so that a page's paper shows
// bright on the backing whatever its colour.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "makerlibs/roruz/RorUz.h"

namespace roruz {

// Limits that keep every product of the checks inside 64 bits and every profile small.
inline constexpr uint32_t kMaxWidth = 1u << 17;
inline constexpr uint32_t kMaxLines = 1u << 20;

class ImageView {
 public:
  // Refuses (kRorUzBadImage) a null descriptor, a size word other than sizeof(RorUzImageInfo), a
  // format not above, or lines that do not fit the Size bytes. A descriptor with Height 0 or Size 0
  // is an empty piece.
  explicit ImageView(const RorUzImageInfo* info);

  bool Empty() const { return m_Height == 0; }
  uint32_t Width() const { return m_Width; }
  uint32_t Height() const { return m_Height; }
  uint32_t Bps() const { return m_Bps; }
  uint32_t Spp() const { return m_Spp; }
  bool LineOrder() const { return m_LineOrder; }
  // The level of a full-white sample: 255 for 8 bits, 4095 for 16.
  uint32_t FullScale() const { return m_Bps == 8 ? 255 : 4095; }

  // Width levels of line y.
  void Levels(uint32_t y, uint16_t* out) const;
  // visit(level) with level(x) the level of pixel x of line y, as Levels gives it, for a search
  // that reads only the pixels it looks at; the format is settled once per line, not per pixel.
  template <class Visit>
  auto WithLevelsOf(uint32_t y, Visit&& visit) const;
  // Line y as red, green, blue bytes side by side (8-bit colour only): the line itself when it is
  // stored that way, else gathered into scratch (3 x Width bytes).
  const uint8_t* RgbLine(uint32_t y, uint8_t* scratch) const;

 private:
  const uint8_t* m_Image = nullptr;
  uint64_t m_LineBytes = 0;
  uint32_t m_Width = 0, m_Height = 0, m_Sync = 0, m_Bps = 0, m_Spp = 0;
  bool m_LineOrder = false;
};

template <class Visit>
auto ImageView::WithLevelsOf(uint32_t y, Visit&& visit) const {
  const uint8_t* line = m_Image + m_LineBytes * y;
  const uint64_t plane = m_Sync;
  const auto sample16 = [](const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return uint32_t{v};
  };
  if (m_Bps == 8) {
    if (m_Spp == 1) return visit([line](uint32_t x) { return uint32_t{line[x]}; });
    if (m_LineOrder) {
      return visit([line, plane](uint32_t x) {
        return uint32_t{std::max({line[x], line[plane + x], line[2 * plane + x]})};
      });
    }
    return visit([line](uint32_t x) {
      const uint8_t* p = line + 3 * size_t{x};
      return uint32_t{std::max({p[0], p[1], p[2]})};
    });
  }
  if (m_Spp == 1) return visit([line, sample16](uint32_t x) { return sample16(line + 2 * size_t{x}); });
  if (m_LineOrder) {
    return visit([line, plane, sample16](uint32_t x) {
      const size_t at = 2 * size_t{x};
      return std::max({sample16(line + at), sample16(line + plane + at), sample16(line + 2 * plane + at)});
    });
  }
  return visit([line, sample16](uint32_t x) {
    const uint8_t* p = line + 6 * size_t{x};
    return std::max({sample16(p), sample16(p + 2), sample16(p + 4)});
  });
}

// The descriptor of a start call: only the size word and the geometry are read.
struct PageGeometry {
  uint32_t width, length, bps, spp, xres, yres;
};
PageGeometry ReadPageGeometry(const RorUzImageInfo* info);

}  // namespace roruz
