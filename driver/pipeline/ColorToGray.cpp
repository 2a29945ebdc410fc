// FltColorToGray: one sample per pixel when the application asked for it, with the weights 0.30,
// 0.59 and 0.11 in 16-bit fixed point.

#include <cstring>

#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"

namespace {

// The weights add up to 65536, so equal samples keep their value: white 255 stays 255. Pure red
// 255 gives 255 * 19661 >> 16 = 76, as the shift rounds down. The step is the distance between
// pixels in samples, not bytes.
template <class T>
void GrayLine(const T* r, const T* g, const T* b, size_t step, T* out, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    const uint64_t i = x * step;
    out[x] = static_cast<T>((uint64_t{r[i]} * 19661 + uint64_t{g[i]} * 38666 + uint64_t{b[i]} * 7209) >> 16);
  }
}

template <class T>
void GrayImage(const CImageInfo& colour, CImageInfo& gray) {
  // With order 1 a line holds its red, green and blue rows one after another, each Sync() bytes
  // long, and LinePitch() leads to the next line. Otherwise the three samples of a pixel lie side
  // by side.
  const bool planes = colour.Order() == 1;
  const int64_t pitch = colour.LinePitch();
  for (int32_t y = 0; y < colour.Height(); ++y) {
    const uint8_t* line = colour.GetPtr() + y * pitch;
    T* out = reinterpret_cast<T*>(gray.GetPtr() + int64_t{y} * gray.Sync());
    const auto* r = reinterpret_cast<const T*>(line);
    if (planes) {
      const auto* g = reinterpret_cast<const T*>(line + colour.Sync());
      const auto* b = reinterpret_cast<const T*>(line + 2 * int64_t{colour.Sync()});
      GrayLine<T>(r, g, b, 1, out, colour.Width());
    } else {
      GrayLine<T>(r, r + 1, r + 2, 3, out, colour.Width());
    }
  }
}

}  // namespace

OxaDriverC::ImagePtr OxaDriverC::FltColorToGray(ImagePtr image, CTIP* pTIP, uint32_t, CMultiScanList*) {
  if (!image || image->Spp() != 3 || pTIP->TrueSamplesPerPixel != 1) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    const int32_t bps = image->Bps();
    // Unshaded deep data keep their depth for the gamma stage.
    if (bps != 8 && bps != 16) OXA_THROW(-4433);
    const int64_t lineBytes = int64_t{image->Width()} * 3 * (bps / 8);
    const int64_t planeBytes = int64_t{image->Width()} * (bps / 8);
    // GrayImage reads through raw pointers without checks, so the row must fit its sync and all
    // lines the buffer. For 100 pixels of 16 bits a row needs 200 bytes in planes and 600
    // interleaved.
    if ((image->Order() == 1 ? planeBytes : lineBytes) > image->Sync() ||
        int64_t{image->LinePitch()} * image->Height() > image->GetSize()) {
      OXA_THROW(-4433);
    }
    auto gray = std::make_unique<CImageInfo>(image->Width(), image->Height(), bps, 1, 0);
    gray->SetResolution(image->XRes(), image->YRes());
    if (bps == 8) {
      GrayImage<uint8_t>(*image, *gray);
    } else {
      GrayImage<uint16_t>(*image, *gray);
    }
    return gray;
  });
}
