// FLTSkewCorrection: the page pass's geometry step on the whole page. The page is straightened
// (Deskew.cpp), cut to the sheet found on the backing (FltAutoSize) or made exactly as long as the
// application was told, turned upright by its text direction, and turned by the fixed rotation.

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "driver/OxaClassLib/Tip.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/RorUzWrappers.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/pipeline/RotateImage.h"
#include "driver/tags/TagNumbers.h"
#include "framework/SDKErrors.h"
#include "framework/queue/SDKMsgC.h"

using ImagePtr = OxaDriverC::ImagePtr;

namespace {

constexpr uint32_t kPreDetectMargin = 0x80000000u;  // flags: the size found with the pre-detect margin
constexpr int32_t kSizeDetectLevel = 2000;           // both detection levels
constexpr int32_t kAutoSizeLevelBase = 50;           // the threshold's base and its lowest value
constexpr int32_t kBorderModeMargin = 3;
constexpr int32_t kDirectionImageTag = 1840;

int32_t Dpi(const TipRational& r) { return r.Denominator > 0 ? r.Numerator / r.Denominator : r.Numerator; }

// A new image like `like` (depth, samples, order, resolution, white-is-zero mark), 4-byte pitch.
ImagePtr NewImageLike(const CImageInfo& like, int32_t width, int32_t height) {
  const int64_t planeBits = int64_t{width} * like.Bps() * (like.Order() == 1 ? 1 : like.Spp());
  const auto sync = static_cast<int32_t>((planeBits + 31) / 32 * 4);
  ImagePtr image(new (std::nothrow) CImageInfo());
  if (!image) OXA_THROW(ZIZ_ERR_NOMEM);
  image->Create(width, sync, height, like.Bps(), like.Spp(), like.Order());
  image->SetResolution(like.XRes(), like.YRes());
  // The mark only: the pixels are written next.
  if (like.IsWhiteIsZero()) image->SetWhiteIsZero(true);
  return image;
}

// The destination of a turn: width and height exchanged for a quarter turn (1-bit widths rounded
// up to a whole byte), else the page's own geometry.
ImagePtr TurnDestination(const CImageInfo& page, int32_t angle) {
  const bool quarter = ((angle % 180) + 180) % 180 == 90;
  if (!quarter) return NewImageLike(page, page.Width(), page.Height());
  int32_t width = page.Height();
  if (page.Bps() == 1) width = (width + 7) / 8 * 8;
  return NewImageLike(page, width, page.Width());
}

// The page turned clockwise by `angle` into `destination`; the quarter-turn width rounding leaves
// padding columns that the turn does not write.
ImagePtr Turned(const CImageInfo& page, int32_t angle, ImagePtr destination) {
  const int32_t width = destination->Width();
  const bool quarter = ((angle % 180) + 180) % 180 == 90;
  if (quarter && width != page.Height()) {
    std::memset(destination->GetPtr(), page.IsWhiteIsZero() ? 0x00 : 0xFF, destination->GetSize());
    destination->SetWidth(page.Height());
  }
  const int32_t result = RotateImage(*destination, page, angle);
  if (result != 0) OXA_THROW(result);
  if (quarter) destination->SetWidth(width);
  return destination;
}

// The fill of lines added to a short page: black.
uint8_t BlackFill(OxaDriverC& driver, const CTIP& tip, const CImageInfo& page) {
  if (page.Bps() == 1) return tip.PhotometricInterpretation == 0 ? 0xFF : 0x00;
  const std::unique_ptr<CGamma>& gamma = driver.FilterStages(tip.nFilterIndex).gamma;
  if (gamma && !gamma->Table(0).empty()) return gamma->Table(0)[0];
  return 0x00;
}

// The direction's gray and 1-bit copies of a page, kept by the thread for the next page.
struct DirectionScratch {
  std::vector<uint8_t> gray, bits;
};
DirectionScratch& ThreadDirectionScratch() {
  thread_local DirectionScratch scratch;
  return scratch;
}

// A cleared one-sample image of 4-byte padded lines over `store`, grown to the largest page seen.
ImagePtr KeptImage(std::vector<uint8_t>& store, int32_t width, int32_t height, int32_t bps) {
  const int64_t sync = (int64_t{width} * bps + 31) / 32 * 4;
  const int64_t size = sync * std::max(height, 0);
  if (size > UINT32_MAX) OXA_THROW(ZIZ_ERR_NOMEM);
  if (store.size() < static_cast<size_t>(size)) store.resize(static_cast<size_t>(size));
  std::memset(store.data(), 0, static_cast<size_t>(size));
  return std::make_unique<CImageInfo>(width, static_cast<int32_t>(sync), height, bps, 1, 0, store.data(),
                                      static_cast<uint32_t>(size));
}

// The page's levels stretched over the whole range, from the level below which the darkest 1% lie
// to the one above which the lightest 1% lie: the user's brightness and contrast moved the page's
// tone, and the text is told from the paper at the page's own middle, as at the device's tone.
void StretchLevels(CImageInfo& gray) {
  std::array<uint64_t, 256> counts{};
  const int32_t width = gray.Width(), height = gray.Height();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* line = gray.GetPtr() + int64_t{y} * gray.LinePitch();
    for (int32_t x = 0; x < width; ++x) ++counts[line[x]];
  }
  const uint64_t total = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
  const uint64_t tail = total / 100;
  int32_t low = 0, high = 255;
  for (uint64_t seen = 0; low < 255 && (seen += counts[low]) <= tail;) ++low;
  for (uint64_t seen = 0; high > 0 && (seen += counts[high]) <= tail;) --high;
  if (high - low < 16) return;  // a page of one tone: nothing to stretch
  std::array<uint8_t, 256> map{};
  for (int32_t v = 0; v < 256; ++v) map[v] = static_cast<uint8_t>(std::clamp((v - low) * 255 / (high - low), 0, 255));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* line = gray.GetPtr() + int64_t{y} * gray.LinePitch();
    for (int32_t x = 0; x < width; ++x) line[x] = map[line[x]];
  }
}

int32_t DirectionTagValue(int32_t angle) {
  switch (angle) {
    case 0: return 1;
    case 90: return 2;
    case 180: return 3;
    case 270: return 4;
    default: return 0;
  }
}

}  // namespace

ImagePtr OxaDriverC::FLTSkewCorrection(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list) {
  if (!image) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    if (pTIP->IsDetectWaku() && pTIP->IsAutoSize()) {
      image = FltAutoSize(std::move(image), pTIP, flags | kPreDetectMargin, list);
      if (!image) OXA_THROW(ZIZ_ERR_NOMEM);
    }
    WriteTraceLog("FLTSkewCorrection start");
    image = FltDeskew(std::move(image), pTIP, flags, list);
    WriteTraceLog("FLTSkewCorrection end");
    if (!image) OXA_THROW(ZIZ_ERR_NOMEM);

    if (!(pTIP->IsSkewCorrect() && pTIP->IsUsedImageRot())) {
      if (pTIP->IsAutoSize()) {
        image = FltAutoSize(std::move(image), pTIP, flags, list);
        if (!image) OXA_THROW(ZIZ_ERR_NOMEM);
      } else if (pTIP->ImageLength > 0) {
        WriteTraceLogF("FltImageSize = %d", pTIP->ImageLength);
        if (image->Height() >= pTIP->ImageLength) {
          image->SetHeight(pTIP->ImageLength);
        } else {
          ImagePtr longer = NewImageLike(*image, image->Width(), pTIP->ImageLength);
          const int64_t pitch = std::min<int64_t>(image->LinePitch(), longer->LinePitch());
          for (int32_t y = 0; y < image->Height(); ++y) {
            std::memcpy(longer->GetPtr() + y * int64_t{longer->LinePitch()},
                        image->GetPtr() + y * int64_t{image->LinePitch()}, static_cast<size_t>(pitch));
          }
          const int64_t kept = int64_t{image->Height()} * longer->LinePitch();
          std::memset(longer->GetPtr() + kept, BlackFill(*this, *pTIP, *image),
                      static_cast<size_t>(int64_t{longer->GetSize()} - kept));
          image = std::move(longer);
        }
      }
    }

    if (pTIP->IsRecognizeDirection()) {
      const int32_t side = pTIP->IsFrontSide() ? 0 : 1;
      CImageInfo* extra = list ? list->GetImage(kDirectionImageTag, side) : nullptr;
      int32_t angle = 0;
      int32_t result = 0;
      if (extra) {
        result = RunDirectionRecognition(*extra, &angle);
      } else {
        if (image->XRes() <= 0) image->SetResolution(Dpi(pTIP->XResolution), Dpi(pTIP->YResolution));
        result = RunDirectionRecognition(*image, &angle);
      }
      const int32_t value = result != 0 ? 0 : DirectionTagValue(angle);
      std::unique_ptr<SDKMsgC> tag(new (std::nothrow) SDKMsgTagLongC(TAG_RECOGNIZED_ANGLE, value));
      if (!tag) OXA_THROW(ZIZ_ERR_NOMEM);
      PutBuffer(&ExtInfoQueue(), tag);
      if (result == 0 && angle == 180) {
        image = Turned(*image, angle, TurnDestination(*image, angle));
      } else if (result == 0 && (angle == 90 || angle == 270) && pTIP->IsAutoSize()) {
        ImagePtr destination = TurnDestination(*image, angle);
        pTIP->AddScaleWidth = destination->Width();
        pTIP->AddScaleLength = destination->Height();
        image = Turned(*image, angle, std::move(destination));
        pTIP->ImageWidth = image->Width();
        pTIP->ImageLength = image->Height();
      }
    } else if (pTIP->HasRotation()) {
      const int32_t angle = pTIP->RotationAngle;
      WriteTraceLogF("ImplementRotate angle=%d", angle);
      WriteTraceLogF("RotateSrcImage : w=%d,h=%d,sync=%d,bps=%d,spp=%d,ord=%d", image->Width(), image->Height(),
                     image->Sync(), image->Bps(), image->Spp(), image->Order());
      ImagePtr destination = TurnDestination(*image, angle);
      WriteTraceLogF("RotateDstImage : w=%d,h=%d,sync=%d,bps=%d,spp=%d,ord=%d", destination->Width(),
                     destination->Height(), destination->Sync(), destination->Bps(), destination->Spp(),
                     destination->Order());
      image = Turned(*image, angle, std::move(destination));
    }
    return std::move(image);
  });
}

ImagePtr OxaDriverC::FltAutoSize(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList*) {
  if (!image) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    if (image->XRes() <= 0 || image->YRes() <= 0) {
      image->SetResolution(Dpi(pTIP->XResolution), Dpi(pTIP->YResolution));
    }
    // The width detection reads gray and colour only; a 1-bit page is found by its frame.
    CDetectWidth detect(!pTIP->IsDetectWaku() && image->Bps() != 1);
    const int32_t upper = std::max(0, pTIP->UpperOffset);
    const DetectRect area{.left = 0, .top = upper, .width = image->Width(),
                          .height = std::max(0, image->Height() - (upper + std::max(0, pTIP->LowerOffset)))};
    detect.SetDefault(area);
    detect.SetLevels(kSizeDetectLevel, kSizeDetectLevel);
    detect.SetThreshold(std::clamp(pTIP->GetBrightness() + kAutoSizeLevelBase - 128, kAutoSizeLevelBase, 255));
    const bool inverted = image->Bps() == 1 && !image->IsWhiteIsZero();
    if (inverted) image->SetWhiteIsZero(true);
    detect.Detect(*image->GetInfo());
    if (inverted) image->SetWhiteIsZero(false);
    if (detect.Failed()) OXA_THROW(ZIZ_ERR_SOFTWARE);

    int32_t mm = 0;
    if (flags & kPreDetectMargin) mm += static_cast<int32_t>(ReadFilterValue("Pre Detect Page Size Margin[mm]", 10));
    if (pTIP->BorderMode == kBorderModeMargin) mm += pTIP->BorderMarginMM;
    detect.Grow(static_cast<int32_t>(int64_t{mm} * image->XRes() * 10 / 254),
                static_cast<int32_t>(int64_t{mm} * image->YRes() * 10 / 254));
    detect.ClipTo({.left = 0, .top = 0, .width = image->Width(), .height = image->Height()});
    const DetectRect rect = detect.Result();
    if (rect.width <= 0 || rect.height <= 0) OXA_THROW(ZIZ_ERR_SOFTWARE);

    ImagePtr cut = NewImageLike(*image, rect.width, rect.height);
    {
      CClipImage clip;
      clip.SetPosition(0, 0);
      clip.SetSourceRect(rect.left, rect.top, rect.width, rect.height);
      if (clip.Process(*cut, *image) != 0) OXA_THROW(ZIZ_ERR_SOFTWARE);
    }
    image = std::move(cut);
    DebugDump(image.get(), "AutoSizeDebug");
    pTIP->XPosition += rect.left;
    pTIP->YPosition += rect.top;
    pTIP->AddScaleWidth = image->Width();
    pTIP->AddScaleLength = image->Height();
    // The page is the sheet: what the application is told of it follows.
    pTIP->ImageWidth = image->Width();
    pTIP->ImageLength = image->Height();
    return std::move(image);
  });
}

int32_t OxaDriverC::RunDirectionRecognition(const CImageInfo& image, int32_t* angle) {
  *angle = 0;
  int32_t result = ZIZ_ERR_SOFTWARE;
  try {
    CImageInfo view(image);
    ImagePtr gray, bits;
    DirectionScratch& scratch = ThreadDirectionScratch();
    if (view.Bps() != 1) {
      if (view.Bps() != 8 || (view.Spp() != 1 && view.Spp() != 3)) OXA_THROW(ZIZ_ERR_SOFTWARE);
      // The binariser reads one sample: colour goes through gray first; gray is copied, as its
      // levels are stretched next.
      gray = KeptImage(scratch.gray, view.Width(), view.Height(), 8);
      if (view.Spp() == 3) {
        CToGrayFilter toGray;
        if (toGray.Process(*gray, view) != 0) OXA_THROW(ZIZ_ERR_SOFTWARE);
      } else {
        const size_t row = static_cast<size_t>(view.Width());
        for (int32_t y = 0; y < view.Height(); ++y) {
          std::memcpy(gray->GetPtr() + int64_t{y} * gray->LinePitch(), view.GetPtr() + int64_t{y} * view.LinePitch(),
                      row);
        }
      }
      StretchLevels(*gray);
      CImageInfo* levels = gray.get();
      bits = KeptImage(scratch.bits, view.Width(), view.Height(), 1);
      bits->SetResolution(view.XRes(), view.YRes());
      CBinalise binariser(0, 128, -1);
      if (binariser.Process(*bits, *levels) != 0) OXA_THROW(ZIZ_ERR_SOFTWARE);
      // The binariser sets the bit for paper; the recogniser reads a set bit as ink.
      bits->MarkWhiteIsZero(false);
      bits->SetWhiteIsZero(true);
    } else if (!view.IsWhiteIsZero()) {
      bits = view.CreateCompatible();
      if (!bits) OXA_THROW(ZIZ_ERR_NOMEM);
      std::memcpy(bits->GetPtr(), view.GetPtr(), std::min(bits->GetSize(), view.GetSize()));
      bits->SetWhiteIsZero(true);
    }
    CRecognizeDirection recognizer;
    result = recognizer.Recognize(bits ? *bits->GetInfo() : *view.GetInfo(), angle);
  } catch (int32_t code) {
    // A library that is missing or refuses the page: the direction is not known.
    result = code;
  } catch (const std::bad_alloc&) {
    result = ZIZ_ERR_NOMEM;
  }
  WriteTraceLogF("CRecognizeDirection: rdd_err = %d", result);
  return result;
}
