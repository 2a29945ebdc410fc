// The blank-page test (IsBlankPage, FltBlankCheck), the side join (PutImageOnSide) and the page's
// requests for extra scans (CTIP::RegisterMultiScan).

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/OxaClassLib/CImageInfo.h"
#include "driver/OxaClassLib/CLargeBuffer.h"
#include "driver/OxaClassLib/Tip.h"
#include "driver/core/DriverMembersC.h"
#include "driver/core/DriverTagValues.h"
#include "driver/core/OxaDriverC.h"
#include "driver/filter/MultiScanList.h"
#include "driver/imagelibs/ImgDeleteHole.h"
#include "driver/imagelibs/SinglePurposeWrappers.h"
#include "driver/pipeline/PipelineStages.h"
#include "driver/scan/BlankSkipParams.h"
#include "driver/scan/ScanSpineState.h"

using ImagePtr = OxaDriverC::ImagePtr;

namespace {

constexpr uint32_t kJoinMemoryLimit = 0x2000000;

// `count` bits of `source` (from its first bit) at bit `at` of a line that is clear from there on.
void PutBits(uint8_t* line, int64_t at, const uint8_t* source, int64_t count) {
  if (count <= 0) return;
  uint8_t* out = line + at / 8;
  const int shift = static_cast<int>(at % 8);
  const int64_t bytes = (count + 7) / 8;
  const uint8_t lastMask = static_cast<uint8_t>(count % 8 ? 0xFF << (8 - count % 8) : 0xFF);
  for (int64_t i = 0; i < bytes; ++i) {
    const uint8_t v = i == bytes - 1 ? static_cast<uint8_t>(source[i] & lastMask) : source[i];
    out[i] |= static_cast<uint8_t>(v >> shift);
    if (shift != 0 && (i + 1) * 8 - shift < count) out[i + 1] |= static_cast<uint8_t>(v << (8 - shift));
  }
}

// Sets bits [at, at + count) of a line.
void SetBits(uint8_t* line, int64_t at, int64_t count) {
  for (int64_t bit = at; bit < at + count;) {
    if (bit % 8 == 0 && at + count - bit >= 8) {
      const int64_t whole = (at + count - bit) / 8;
      std::memset(line + bit / 8, 0xFF, static_cast<size_t>(whole));
      bit += 8 * whole;
    } else {
      line[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
      ++bit;
    }
  }
}

}  // namespace

bool OxaDriverC::IsBlankPage(const CImageInfo* image, int32_t widthParameter, int32_t heightParameter,
                             int32_t threshold) {
  if (!image || threshold == 0) return false;
  const BlankSkipParamsC& params = pM->m_Spine.m_BlankSkipParams;
  const int32_t resolution = image->XRes();
  int64_t dots = 0;
  if (params.HardwareResult) {
    dots = static_cast<int64_t>(params.HardwareCount);
  } else {
    CIsBlankPage test(widthParameter, heightParameter, image->IsWhiteIsZero());
    const int32_t count = test.Check(image->GetImageInfo());
    OxaClassLib::WriteTraceF("BlankSkip Calc. Data  Resolution XY-Edge,%d,%d,%d,", resolution, test.XEdge(),
                             test.YEdge());
    OxaClassLib::WriteTraceF("BlankSkip dots %d, threshold %d", count, threshold);
    // A page the library could not count is kept.
    if (count < 0) return false;
    dots = count;
  }
  return IsBlankByDotCount(params, threshold, dots, resolution);
}

ImagePtr OxaDriverC::FltBlankCheck(ImagePtr image, CTIP* pTIP, uint32_t, CMultiScanList*) {
  if (!image || pTIP->BlankCheckRequest == 0) return image;
  return RunGuardedStage(image, [&]() -> ImagePtr {
    pTIP->BlankCheckResult =
        IsBlankPage(image.get(), pTIP->BlankCheckParam1, pTIP->BlankCheckParam2, pTIP->BlankCheckParam3) ? 1 : 0;
    return std::move(image);
  });
}

ImagePtr OxaDriverC::PutImageOnSide(ImagePtr left, ImagePtr right, int32_t alignment, int32_t background) {
  OxaClassLib::WriteTraceF("PutImageOnSide background color is %d(%s)", background,
                           background == 0 ? "White" : "not white");
  if (!left) return right;
  if (!right) return left;
  DebugDump(left.get(), "DebugTellunLeft");
  DebugDump(right.get(), "DebugTellunRight");
  try {
    try {
      if (left->Bps() != right->Bps() || left->Spp() != right->Spp() || left->Order() != right->Order()) {
        OXA_THROW(-4433);
      }
      if (left->IsWhiteIsZero() != right->IsWhiteIsZero()) {
        if (left->Bpp() != 1) OXA_THROW(-4433);
        left->SetWhiteIsZero(right->IsWhiteIsZero());
      }
      const int32_t bpp = left->Bpp();
      if (bpp != 1 && bpp != 8) OXA_THROW(-4433);
      const int64_t width = int64_t{left->Width()} + right->Width();
      const int32_t height = std::max(left->Height(), right->Height());
      const int64_t bits = width * bpp;
      const int64_t pitch = (alignment & 1) ? (bits + 7) / 8 : (bits + 31) / 32 * 4;
      if (width > INT32_MAX || pitch * height > INT32_MAX) OXA_THROW(-4433);
      const int64_t leftBits = int64_t{left->Width()} * bpp, rightBits = int64_t{right->Width()} * bpp;
      // Background: black for 1, else white; in 1-bit data a set bit is black when white is zero.
      const bool black = background == 1;
      const bool setBit = bpp == 1 && black == left->IsWhiteIsZero();
      const uint8_t fill = black ? 0x00 : 0xFF;
      const CImageInfo* parts[2] = {left.get(), right.get()};
      const int64_t at[2] = {0, leftBits}, count[2] = {leftBits, rightBits};
      // Line y of the joined page into `line` (pitch bytes).
      const auto compose = [&](uint8_t* line, int32_t y) {
        std::memset(line, 0, static_cast<size_t>(pitch));
        for (int k = 0; k < 2; ++k) {
          const CImageInfo& part = *parts[k];
          if (y < part.Height()) {
            const uint8_t* source = part.GetPtr() + int64_t{y} * part.LinePitch();
            if (bpp == 8) {
              std::memcpy(line + at[k] / 8, source, static_cast<size_t>(count[k] / 8));
            } else {
              PutBits(line, at[k], source, count[k]);
            }
          } else if (bpp == 8) {
            std::memset(line + at[k] / 8, fill, static_cast<size_t>(count[k] / 8));
          } else if (setBit) {
            SetBits(line, at[k], count[k]);
          }
        }
      };
      const int32_t xres = left->XRes(), yres = left->YRes(), bps = left->Bps(), spp = left->Spp();
      const int32_t order = left->Order();
      const bool whiteIsZero = left->IsWhiteIsZero();
      const auto make = [&] {
        auto joined = MakeStageObject<CImageInfo>(static_cast<int32_t>(width), static_cast<int32_t>(pitch), height,
                                                  bps, spp, order);
        joined->SetResolution(xres, yres);
        joined->MarkWhiteIsZero(whiteIsZero);
        return joined;
      };
      if (pitch * height <= kJoinMemoryLimit) {
        // Within the join's memory: the lines go straight into the joined page, which takes no
        // more than the buffer would have.
        auto joined = make();
        for (int32_t y = 0; y < height; ++y) compose(joined->GetPtr() + int64_t{y} * pitch, y);
        left.reset();
        right.reset();
        return joined;
      }
      // Larger pages are collected in the buffer (past its memory in its file) while both sides
      // are held, and read into the joined page once they are gone.
      CLargeBuffer buffer;
      buffer.SetBufferSize(kJoinMemoryLimit);
      std::vector<uint8_t> line(static_cast<size_t>(pitch));
      for (int32_t y = 0; y < height; ++y) {
        compose(line.data(), y);
        buffer.Write(line.data(), static_cast<uint32_t>(pitch));
      }
      left.reset();
      right.reset();
      auto joined = make();
      buffer.SetPointer(0, nullptr, 0);
      if (height > 0) buffer.Read(joined->GetPtr(), static_cast<uint32_t>(pitch * height));
      return joined;
    } catch (const std::bad_alloc&) {
      OXA_THROW(-4500);
    }
  } catch (int32_t code) {
    left.reset();
    right.reset();
    OxaClassLib::WriteTraceF("%s(%d) : nErr", __FILE__, __LINE__);
    throw code;
  }
}

bool CTIP::RegisterMultiScan(CMultiScanList* list, OxaDriverC* driver) {
  if (!list || !(IsDeleteHole() || (driver && TagOn(*driver, "TagDeleteHole")))) return true;
  const auto dpi = [](const TipRational& r) { return r.Denominator != 0 ? r.Numerator / r.Denominator : 0; };
  CImgDeleteHole hole(dpi(XResolution), dpi(YResolution));
  // The request stays in the list after the filter is gone: the scan flow makes the extra scan.
  const MultiScanParam param = hole.GetMultiScanParam();
  list->AddRequest(&param, hole.GetRequestTag());
  return true;
}
