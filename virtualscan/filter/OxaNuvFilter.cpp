/*
 * Trims the pieces of a scanned side and corrects their levels with a gamma table kept per side.
 * The per-side SpecialFilter runs CutOffSet first, which may empty a piece, and CutOutVertical
 * then lets the empty piece through. CutOffSet works from line counts carried from piece to piece,
 * so ResetBatch has to clear them before new pages are counted. InternalGamma builds a side's
 * table on the first piece with data, reuses it for the pieces after it and gives it up on a last
 * or complete piece.
 */
#include "virtualscan/filter/OxaNuvFilter.h"

#include <algorithm>
#include <cstdlib>

#include "virtualscan/filter/FilterSteps.h"
#include "virtualscan/imagelib/Gamma.h"
#include "virtualscan/log/COxaLog.h"

using namespace vsfilter;

namespace {

// Gamma kinds of the library's GetGammaData.
constexpr uint32_t kGammaKindColour = 24;
constexpr uint32_t kGammaKindGray = 8;
constexpr uint32_t kGammaKindHalftone = 0x81;
constexpr uint32_t kGammaKindBinary = 1;

}  // namespace

COxaNuvFilter::COxaNuvFilter(COxaSetting* setting) : COxaFilter(setting) {}

COxaNuvFilter::~COxaNuvFilter() = default;

void COxaNuvFilter::ResetBatch() {
  COxaFilter::ResetBatch();
  m_LeadingCutLines = 0;
  m_TrailingTrimLines = 0;
  m_FilteredLines = {};
}

bool COxaNuvFilter::SpecialFilter(COxaImageRaster&, COxaImageRaster&, VSImageStatus) { return true; }

bool COxaNuvFilter::SpecialFilter(COxaImageRaster& image, VSImageStatus status, VSSide side) {
  if (!CutOffSet(image, status, SCANNER, DRIVER, side)) return false;
  return CutOutVertical(image, status, SCANNER, DRIVER, side);
}

bool COxaNuvFilter::CutOffSet(COxaImageRaster& image, VSImageStatus status, VSDirection, VSDirection,
                              VSSide side) {
  if (!m_Setting->IsDuplex() || IsCancelled(CancelSwitch::CutOff, status, side) || image.GetSize() == 0) return true;
  int32_t off = 0;
  try {
    off = m_Setting->GetCutOffsetLines();
  } catch (int) {
    off = 0;  // no service data from the device: nothing known to cut
  }
  if (off == 0) return true;
  const uint32_t height = image.Info().Height;
  const uint64_t offset = static_cast<uint64_t>(std::abs(int64_t{off}));
  // The sign of the offset picks the side that loses its first lines: the front for a negative
  // value, the back for a positive one. With one sign per device each counter serves one side
  // only, which is why neither is kept per side.
  const bool leading = (off < 0 && side == FRONT) || (off > 0 && side == BACK);
  if (leading) {
    const uint64_t seen = m_LeadingCutLines;
    m_LeadingCutLines += height;
    // With an offset of 40 and pieces of 16 lines, the first two are emptied (16 and 32 are within
    // 40). The third has seen = 32, so it drops 8 lines and keeps 8; later pieces pass whole.
    if (seen + height <= offset) return image.SetSize(0);
    if (seen < offset) {
      const uint32_t drop = static_cast<uint32_t>(offset - seen);
      return image.ClipVertical(drop, height - drop);
    }
    return true;
  }
  if (m_Setting->IsAutoSize(SCANNER)) {
    m_TrailingTrimLines += height;
    return true;
  }
  const uint32_t length = PixelLength(*m_Setting, SCANNER, FRONT);
  // The limit is the front window's length, for either side. With a length of 100 and pieces of 60
  // lines, the first passes, the second is clipped to 40 and the third is emptied. This test also
  // keeps the subtraction below from wrapping.
  if (m_TrailingTrimLines >= length) {
    m_TrailingTrimLines += height;
    return image.SetSize(0);
  }
  if (uint64_t{m_TrailingTrimLines} + height > length &&
      !image.ClipVertical(0, length - m_TrailingTrimLines)) {
    return false;
  }
  m_TrailingTrimLines += image.Info().Height;
  return true;
}

bool COxaNuvFilter::CutOutVertical(COxaImageRaster& image, VSImageStatus, VSDirection, VSDirection, VSSide side) {
  if (image.GetSize() == 0) return true;
  const COxaSetting& s = *m_Setting;
  const uint64_t width = MulDiv(WindowValue(s, DRIVER, side, WindowField::Width),
                                s.GetXResolution(side, SCANNER), s.GetMUD());
  const uint64_t full = PixelWidth(s, SCANNER, side);
  // A driver window wider than the scanned one has no columns to centre it on.
  if (width > full) {
    Log().Write("COxaNuvFilter::CutOutVertical width %d wider than the scanned width %d", static_cast<int>(width),
                static_cast<int>(full));
    return false;
  }
  // The window is centred: 2480 columns out of 2552 start at column 36. An odd difference leaves
  // the extra column on the right.
  return image.ClipHorizontal(static_cast<uint32_t>((full - width) >> 1), static_cast<uint32_t>(width));
}

uint32_t COxaNuvFilter::ContrastLevel(uint32_t contrast) {
  if (contrast == 0) return 4;
  // The middle value 128 gives (768 + 128) / 255 + 1 = 4, the same level as 0; 1 gives 1 and 255
  // gives 7.
  return std::clamp<uint32_t>((6 * contrast + 128) / 255 + 1, 1, 7);
}

bool COxaNuvFilter::InternalGamma(COxaImageRaster& image, VSImageStatus status, VSDirection source,
                                  VSDirection destination, VSSide side) {
  auto& gamma = m_Gamma[side];
  if (image.GetSize() != 0) {
    Log().WriteLine("COxaNuvFilter::InternalGamma Start");
    if (!gamma || !gamma->IsReady()) {
      auto made = std::make_unique<COxaGamma>();
      if (!made->Initialize()) return false;
      // The table is stored before SetUp but marked ready only after it, so a failed SetUp makes
      // the next piece start over with a new one.
      gamma = std::move(made);
      const COxaSetting& s = *m_Setting;
      const VSImageInfo& info = image.Info();
      uint32_t kind = kGammaKindBinary;
      const uint32_t mode = s.GetColorMode(side, destination);
      if (info.Spp == 3) {
        kind = kGammaKindColour;
      } else if (mode == COxaSetting::kGray || mode == COxaSetting::kColor || !s.IsMultiBit(side, source)) {
        kind = kGammaKindGray;
      } else if (s.IsHalftone(side, destination)) {
        kind = kGammaKindHalftone;
      }
      const uint32_t level = ContrastLevel(WindowValue(s, destination, side, WindowField::Contrast));
      const int32_t offset = static_cast<int32_t>(WindowValue(s, destination, side, WindowField::Brightness)) - 128;
      if (!gamma->SetUp(info.Bps * info.Spp, kind, offset, level)) return false;
      gamma->SetReady(true);
    }
    if (!gamma->Apply(image)) return false;
  }
  if (gamma && (status == LAST_IMAGE || status == COMPLETE_IMAGE)) {
    // The reset gives up the tables too, so the next page sets them up again.
    gamma->Reset();
    gamma->SetReady(false);
  }
  Log().WriteLine("COxaNuvFilter::InternalGamma End");
  return true;
}
