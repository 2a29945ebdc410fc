// The stages that finish a page's geometry and output: scaling, mirror, the quarter turn (front
// sides clockwise, back sides counter-clockwise), the addon position and the packing to the width the application takes (bottom-up when asked).
//
// Scaling works on 8-bit gray alone, by run tables (SpreadRuns.h): an axis that grows repeats its
// source pixels or lines, an axis that shrinks averages them with rounding; each axis is scaled
// alone, so a page that grows one way and shrinks the other is scaled as well as one that goes
// the same way on both. Scratch lines are the thread's own and kept, so no page allocates them.

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/pipeline/RotateImage.h"
#include "driver/pipeline/SpreadRuns.h"

using ImagePtr = OxaDriverC::ImagePtr;

namespace {

// The thread's scratch for the scaler, grown to the largest page seen.
struct StretchScratch {
  std::vector<int32_t> xRuns, yRuns, map;
  std::vector<uint32_t> sums;
};
StretchScratch& ThreadStretchScratch() {
  thread_local StretchScratch scratch;
  return scratch;
}

template <class T>
T* GrownScratch(std::vector<T>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

// A dimension times a percentage, truncated; -4433 for a percentage that is no size (a ratio of
// equal words, 0/0 included, is 1).
int32_t ScaledSize(int32_t size, const TipRational& r) {
  if (int64_t{r.Numerator} == r.Denominator) return size;
  if (r.Numerator <= 0 || r.Denominator <= 0) OXA_THROW(ZIZ_ERR_SOFTWARE);
  const int64_t scaled = int64_t{size} * r.Numerator / r.Denominator;
  if (scaled <= 0 || scaled > INT32_MAX) OXA_THROW(ZIZ_ERR_SOFTWARE);
  return static_cast<int32_t>(scaled);
}

int32_t ScaledValue(int32_t value, const TipRational& r) {
  if (r.Denominator <= 0 || int64_t{r.Numerator} == r.Denominator) return value;
  return static_cast<int32_t>(int64_t{value} * r.Numerator / r.Denominator);
}

// One horizontal pass: sums of `lines` source lines (or the line itself, lines = 1) to a target
// line. Growing: `map` names each target pixel's source pixel; shrinking: `runs` the number of
// source pixels of each target pixel.
template <class In>
void ScaleLine(const In* in, uint8_t* out, int32_t targetWidth, bool grow, const int32_t* map, const int32_t* runs,
               uint32_t lines) {
  const uint32_t half = lines / 2;
  if (grow) {
    if (lines == 1) {
      for (int32_t t = 0; t < targetWidth; ++t) out[t] = static_cast<uint8_t>(in[map[t]]);
    } else {
      for (int32_t t = 0; t < targetWidth; ++t) out[t] = static_cast<uint8_t>((in[map[t]] + half) / lines);
    }
    return;
  }
  const In* p = in;
  for (int32_t t = 0; t < targetWidth; ++t) {
    const uint32_t count = static_cast<uint32_t>(runs[t]);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += p[i];
    p += count;
    const uint32_t value = count ? (sum + count / 2) / count : 0;
    out[t] = static_cast<uint8_t>((value + half) / lines);
  }
}

// Scales the 8-bit one-sample source into the destination (already made at the target size).
void StretchGray(const CImageInfo& source, CImageInfo& target) {
  const int32_t w = source.Width(), h = source.Height();
  const int32_t nw = target.Width(), nh = target.Height();
  const int64_t srcPitch = source.LinePitch(), dstPitch = target.LinePitch();
  const uint8_t* src = source.GetPtr();
  uint8_t* dst = target.GetPtr();
  StretchScratch& s = ThreadStretchScratch();
  const bool growX = nw >= w, growY = nh >= h;
  int32_t* xRuns = GrownScratch(s.xRuns, static_cast<size_t>(std::max(w, nw)));
  int32_t* yRuns = GrownScratch(s.yRuns, static_cast<size_t>(std::max(h, nh)));
  int32_t* map = nullptr;
  if (growX) {
    SpreadRuns(nw, w, xRuns);
    map = GrownScratch(s.map, static_cast<size_t>(nw));
    int32_t t = 0;
    for (int32_t i = 0; i < w; ++i) {
      for (int32_t r = 0; r < xRuns[i] && t < nw; ++r) map[t++] = i;
    }
  } else {
    SpreadRuns(w, nw, xRuns);
  }
  if (growY) {
    SpreadRuns(nh, h, yRuns);
    int64_t row = 0;
    for (int32_t j = 0; j < h && row < nh; ++j) {
      const int32_t count = yRuns[j];
      if (count <= 0) continue;
      uint8_t* first = dst + row * dstPitch;
      ScaleLine(src + j * srcPitch, first, nw, growX, map, xRuns, 1);
      for (int32_t r = 1; r < count && row + r < nh; ++r) std::memcpy(first + r * dstPitch, first, static_cast<size_t>(nw));
      row += count;
    }
    return;
  }
  SpreadRuns(h, nh, yRuns);
  uint32_t* sums = GrownScratch(s.sums, static_cast<size_t>(w));
  const uint8_t* line = src;
  for (int32_t t = 0; t < nh; ++t) {
    const auto lines = static_cast<uint32_t>(yRuns[t]);
    std::fill(sums, sums + w, 0u);
    for (uint32_t i = 0; i < lines; ++i, line += srcPitch) {
      for (int32_t x = 0; x < w; ++x) sums[x] += line[x];
    }
    ScaleLine(sums, dst + t * dstPitch, nw, growX, map, xRuns, std::max(lines, 1u));
  }
}

// Reverses the order of the lines in place.
void ReverseLinesInPlace(CImageInfo& image) {
  uint8_t* p = image.GetPtr();
  const int64_t pitch = image.LinePitch(), h = image.Height();
  if (!p || pitch <= 0) return;
  for (int64_t i = 0, j = h - 1; i < j; ++i, --j) std::swap_ranges(p + i * pitch, p + (i + 1) * pitch, p + j * pitch);
}

// A code leaving a stage that throws it on: the position and " : nErr", then on.
[[noreturn]] void GeometryStageFailed(int line, int32_t code) {
  OxaClassLib::WriteTraceF("%s(%d) : nErr", __FILE__, line);
  throw code;
}

}  // namespace

ImagePtr OxaDriverC::FltStretch(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*) {
  if (!image || !IsWholePage(flags) || !pTIP->IsScaled()) return image;
  try {
    if (image->Bps() != 8 || image->Spp() != 1) OXA_THROW(ZIZ_ERR_SOFTWARE);
    const TipRational& across = pTIP->ImageWidthPercentage;
    const TipRational& down = pTIP->ImageLengthPercentage;
    const int32_t width = ScaledSize(image->Width(), across);
    const int32_t height = ScaledSize(image->Height(), down);
    if (width == image->Width() && height == image->Height()) return image;
    if (image->Width() <= 0 || image->Height() <= 0 || !image->GetPtr()) OXA_THROW(ZIZ_ERR_SOFTWARE);
    auto scaled = std::make_unique<CImageInfo>(width, height, 8, 1, image->Order());
    scaled->SetResolution(ScaledValue(image->XRes(), across), ScaledValue(image->YRes(), down));
    if (image->IsWhiteIsZero()) scaled->SetWhiteIsZero(true);
    StretchGray(*image, *scaled);
    image.reset();
    if (pTIP->IsAutoSize()) {
      pTIP->XPosition = ScaledValue(pTIP->XPosition, across);
      pTIP->YPosition = ScaledValue(pTIP->YPosition, down);
    }
    pTIP->AddScaleWidth = width;
    pTIP->AddScaleLength = height;
    return scaled;
  } catch (int32_t code) {
    GeometryStageFailed(__LINE__, code);
  } catch (const std::bad_alloc&) {
    GeometryStageFailed(__LINE__, ZIZ_ERR_NOMEM);
  }
}

ImagePtr OxaDriverC::FltMirror(ImagePtr image, CTIP* pTIP, uint32_t, CMultiScanList*) {
  if (!image || !pTIP->IsMirror()) return image;
  if (!image->Mirror()) OXA_THROW(ZIZ_ERR_SOFTWARE);
  return image;
}

ImagePtr OxaDriverC::FltRotate90(ImagePtr image, CTIP* pTIP, uint32_t, CMultiScanList*) {
  if (!image || !pTIP->IsRotate90()) return image;
  try {
    // One sample per pixel, of a depth the turn knows: anything else is refused here, never shown.
    if (image->Spp() != 1 || (image->Bps() != 1 && image->Bps() != 8)) OXA_THROW(ZIZ_ERR_SOFTWARE);
    OxaClassLib::WriteTrace("FltRotate90 start");
    const int32_t width = image->Width();
    // A 1-bit page gets whole bytes of lines, as the turn of eight columns at a time writes them.
    const int32_t lines = image->Bps() == 1 ? (width + 7) / 8 * 8 : width;
    auto turned = std::make_unique<CImageInfo>(image->Height(), lines, image->Bps(), 1, image->Order());
    // The page's two resolutions change places with its two sides.
    turned->SetResolution(image->YRes(), image->XRes());
    if (image->IsWhiteIsZero()) turned->SetWhiteIsZero(true);
    turned->SetHeight(width);
    const int32_t result = RotateImage(*turned, *image, pTIP->IsFrontSide() ? 90 : 270);
    if (result != 0) OXA_THROW(result);
    image.reset();
    OxaClassLib::WriteTrace("FltRotate90 end");
    return turned;
  } catch (int32_t code) {
    GeometryStageFailed(__LINE__, code);
  } catch (const std::bad_alloc&) {
    GeometryStageFailed(__LINE__, ZIZ_ERR_NOMEM);
  }
}

ImagePtr OxaDriverC::FltAddon(ImagePtr image, CTIP*, uint32_t, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltPrePackingHook(ImagePtr image, CTIP*, CMultiScanList*) { return image; }
ImagePtr OxaDriverC::FltPostRotateHook(ImagePtr image, CTIP*, CMultiScanList*) { return image; }

ImagePtr OxaDriverC::FLTPacking(ImagePtr image, CTIP* pTIP, uint32_t, CMultiScanList*) {
  if (!image) return image;
  const int32_t asked = pTIP->IsRotated90() ? pTIP->AddScaleLength : pTIP->AddScaleWidth;
  OxaClassLib::WriteTraceF("FLTPacking img=(w=%d,h=%d,sync=%d,bps=%d,spp=%d,odr=%d) -> w=%d", image->Width(),
                           image->Height(), image->Sync(), image->Bps(), image->Spp(), image->Order(), asked);
  // A line never reaches past the pixels it holds: an unset or larger width keeps the image's.
  if (asked > 0 && asked < image->Width()) image->SetWidth(asked);
  image->PackLines(0);
  if (pTIP->BottomUp()) ReverseLinesInPlace(*image);
  return image;
}
