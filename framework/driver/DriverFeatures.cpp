// The model's capabilities, the features derived from them, and what the current settings make
// of the image.
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"

namespace {

constexpr SDKCapsEntry kNoCapabilities[] = {SDKCapsEnd()};

// What this thread worked out last of the image the settings describe, and where it stood then.
// The rules ask for it many times within one read (an area's choices through both axes' ranges and
// resolutions, a panel push through every item), each time through the choices of samples and
// bits; every value these follow counts as a change. Slot 0 the image type, 1 + k IsImageType(k).
struct ImageFormatMemo {
  static constexpr int kSlots = 4;
  SDKTagRegistryC::ReadPointC m_Point;
  bool m_Known[kSlots] = {};
  int32_t m_Value[kSlots] = {};
};
thread_local ImageFormatMemo t_ImageFormat;

// The answer of `workOut` kept in `slot` while the thread stands where it was worked out. The scan
// thread works it out every time: its own caches keep what each of their values read.
template <class F>
int32_t Remembered(SDKDriverBaseC& driver, int slot, F&& workOut) {
  SDKTagRegistryC::ReadPointC point;
  if (driver.IsScanThread() || !driver.GetReadPoint(&point)) return workOut();
  ImageFormatMemo& memo = t_ImageFormat;
  if (!(memo.m_Point == point)) {
    memo = ImageFormatMemo{.m_Point = point};
  } else if (memo.m_Known[slot]) {
    return memo.m_Value[slot];
  }
  const int32_t value = workOut();
  // Not kept when anything changed meanwhile, here or on another thread.
  SDKTagRegistryC::ReadPointC after;
  if (driver.GetReadPoint(&after) && after == point && memo.m_Point == point) {
    memo.m_Known[slot] = true;
    memo.m_Value[slot] = value;
  }
  return value;
}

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
  const auto workOut = [this, kind] {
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
  };
  if (kind < 0 || kind > 2) return workOut();
  return Remembered(*this, 1 + kind, [&] { return workOut() ? 1 : 0; }) != 0;
}

int32_t SDKDriverBaseC::GetImageType() {
  return Remembered(*this, 0, [this] {
    if (StdLong(SDKStdTagId::kSamplesPerPixel, 1) == 3 || IsPaletteImage()) return SDK_IMAGE_COLOR;
    return StdLong(SDKStdTagId::kBitsPerSample, 1) <= 1 ? SDK_IMAGE_BINARY : SDK_IMAGE_GRAY;
  });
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
