// The model's capabilities, the features derived from them, and what the current settings make
// of the image.
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"

namespace {

constexpr SDKCapsEntry kNoCapabilities[] = {SDKCapsEnd()};

// The image type this thread worked out last and where it stood then. The rules ask for it many
// times within one read (an area's choices through both axes' ranges and resolutions), each time
// through the choices of samples and bits; every value they follow counts as a change.
struct ImageTypeMemo {
  SDKTagRegistryC::ReadPointC m_Point;
  int32_t m_Type = 0;
};
thread_local ImageTypeMemo t_ImageType;

}  // namespace

const SDKCapsEntry* SDKDriverBaseC::GetCapabilities() const { return kNoCapabilities; }

void SDKDriverBaseC::DeriveFeatures() {
  const SDKCapsC caps = Caps();
  m_Features = SDKDeriveFeatures(caps, GetBit2(static_cast<uint32_t>(caps.GetLong(11100, 37))));
  NoteValueChange();
}

void SDKDriverBaseC::BuildPageSizeList() {
  SDKBuildPageSizes(Caps(), m_Features);
  NoteValueChange();
}

bool SDKDriverBaseC::IsPaletteImage() {
  // The model's word first: PhotoMetric's choices read compression, bits and samples, and a model
  // without palette modes never needs them here.
  return (m_Features.m_PaletteOptions & 1u) && StdLong(SDKStdTagId::kPhotoMetric, 0) == 3;
}

bool SDKDriverBaseC::IsImageType(int32_t kind) {
  const int32_t samples = StdLong(SDKStdTagId::kSamplesPerPixel, 1);
  const int32_t bits = StdLong(SDKStdTagId::kBitsPerSample, 1);
  switch (kind) {
    case 0:
      return samples == 1 && bits == 1;
    case 1:
      return samples == 1 && bits >= 1 && !IsPaletteImage();
    case 2:
      return samples == 3 || IsPaletteImage();
    default:
      return false;
  }
}

int32_t SDKDriverBaseC::GetImageType() {
  const auto workOut = [this] {
    if (StdLong(SDKStdTagId::kSamplesPerPixel, 1) == 3 || IsPaletteImage()) return SDK_IMAGE_COLOR;
    return StdLong(SDKStdTagId::kBitsPerSample, 1) <= 1 ? SDK_IMAGE_BINARY : SDK_IMAGE_GRAY;
  };
  // The scan thread reads through its own caches, which keep what each of their values read.
  ReadPointC point;
  if (IsScanThread() || !GetReadPoint(&point)) return workOut();
  if (t_ImageType.m_Point == point) return t_ImageType.m_Type;
  const int32_t type = workOut();
  // Not kept when anything changed meanwhile, here or on another thread.
  ReadPointC after;
  if (GetReadPoint(&after) && after == point) t_ImageType = {.m_Point = point, .m_Type = type};
  return type;
}

int32_t SDKDriverBaseC::GetTotalOrientation() {
  return ((StdLong(SDKStdTagId::kDataOrientation, 1) - StdLong(SDKStdTagId::kScanOrientation, 1)) & 3) + 1;
}

bool SDKDriverBaseC::ModeLimitRestricts(uint32_t* allowed) {
  SDKTagBaseC* limit = StdTag(SDKStdTagId::kModeLimit);
  if (!limit) return false;
  const uint32_t mask = m_Features.m_ModeMask;
  const uint32_t left = mask & ~static_cast<uint32_t>(limit->GetValidLong(0, false));
  if (allowed) *allowed = left;
  return left != mask;
}

bool SDKDriverBaseC::IsModeUnrestricted() {
  if (ModeLimitRestricts(nullptr)) return false;
  return !IsDialogOpen() || (GetDialogFlags() & 0x40u);
}
