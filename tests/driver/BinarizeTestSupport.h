#pragma once
// Pages for the binarisation and blank-page tests: the simulator's letters and sheets as the
// driver's images, bands cut from a page, and the bits of a 1-bit image.

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/pipeline/PipelineStages.h"
#include "simulator/pages/PageGenerator.h"

namespace binarizetest {

// The rendered gray page as an 8-bit image at the page's resolution.
inline std::unique_ptr<CImageInfo> GrayImage(const m470sim::pages::PageGenerator& page) {
  const std::vector<uint8_t> bytes = page.RenderPage();
  auto image = std::make_unique<CImageInfo>(static_cast<int32_t>(page.Width()), static_cast<int32_t>(page.Length()),
                                            8, 1, 0);
  for (uint32_t y = 0; y < page.Length(); ++y) {
    std::copy_n(bytes.data() + size_t{y} * page.Width(), page.Width(), image->GetPtr() + int64_t{y} * image->LinePitch());
  }
  image->SetResolution(static_cast<int32_t>(page.Spec().xres), static_cast<int32_t>(page.Spec().yres));
  return image;
}

// Lines [first, first + lines) of an image as an image of their own, with its mark.
inline std::unique_ptr<CImageInfo> Band(const CImageInfo& page, int32_t first, int32_t lines) {
  auto band = std::make_unique<CImageInfo>(page.Width(), page.Sync(), lines, page.Bps(), page.Spp(), page.Order());
  std::copy_n(page.GetPtr() + int64_t{first} * page.LinePitch(), int64_t{lines} * page.LinePitch(), band->GetPtr());
  band->SetResolution(page.XRes(), page.YRes());
  band->MarkWhiteIsZero(page.IsWhiteIsZero());
  return band;
}

// The bytes of every line that hold pixels.
inline std::vector<uint8_t> Rows(const CImageInfo& image) {
  const int64_t bytes = (int64_t{image.Width()} * image.Bpp() + 7) / 8;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(bytes * image.Height()));
  for (int32_t y = 0; y < image.Height(); ++y) {
    const uint8_t* line = image.GetPtr() + int64_t{y} * image.LinePitch();
    out.insert(out.end(), line, line + bytes);
  }
  return out;
}

inline bool Bit(const CImageInfo& image, int32_t x, int32_t y) {
  return (image.GetPtr()[int64_t{y} * image.LinePitch() + x / 8] >> (7 - x % 8)) & 1;
}
inline void SetBit(CImageInfo& image, int32_t x, int32_t y, bool on) {
  uint8_t& byte = image.GetPtr()[int64_t{y} * image.LinePitch() + x / 8];
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  byte = static_cast<uint8_t>(on ? byte | mask : byte & ~mask);
}

// A stage run over the page in bands of `lines` lines (the last one shorter), its output joined.
template <class Stage>
std::vector<uint8_t> InBands(const CImageInfo& page, int32_t lines, Stage&& stage) {
  std::vector<uint8_t> joined;
  for (int32_t first = 0; first < page.Height(); first += lines) {
    const int32_t n = std::min(lines, page.Height() - first);
    uint32_t flags = 0;
    if (first == 0) flags |= kFirstPiece;
    if (first + n >= page.Height()) flags |= kLastPiece;
    std::unique_ptr<CImageInfo> out = stage(Band(page, first, n), flags);
    if (!out) return {};
    const std::vector<uint8_t> rows = Rows(*out);
    joined.insert(joined.end(), rows.begin(), rows.end());
  }
  return joined;
}

}  // namespace binarizetest
