// The derivation of a model's offer from its capability table.
#include <algorithm>
#include <string>

#include "framework/caps/SDKFeatures.h"

namespace {

bool Bit(uint32_t word, int n) { return n < 32 && ((word >> n) & 1u) != 0; }

void AppendMode(SDKFeaturesC& f, int32_t mode) {
  if (f.m_ModeList.size() < SDKFeaturesC::kMaxModes) f.m_ModeList.push_back(mode);
}

void SetMaskBit(SDKFeaturesC& f, int n) {
  if (n >= 0 && n < 32) f.m_ModeMask |= 1u << n;
}

// Black and white, gray depths and colour depths with their mode words and mask bits.
void DeriveModes(const SDKCapsC& caps, SDKFeaturesC& f) {
  if (caps.GetLong(1000, 0) != 0 || caps.GetLong(1100, 0) != 0) {
    f.m_SamplesList.push_back(1);
    AppendMode(f, 0x101);
    f.m_BitsList[0].push_back(1);
    f.m_ValidBitsList[0].push_back(1);
    SetMaskBit(f, 0);
    f.m_ScanPhotometric[SDK_IMAGE_BINARY] = caps.GetLong(1003, 0);
  }
  f.m_Gray4Through8 = caps.GetLong(13500, 0) != 0;
  if (caps.GetLong(1100, 0) != 0) {
    const auto depths = static_cast<uint32_t>(caps.GetLong(1105, 0));
    for (int n = 1; n <= 32; ++n) {
      if (!Bit(depths, n - 1) && !(n == 4 && f.m_Gray4Through8)) continue;
      f.m_BitsList[0].push_back(n);
      if (SDKIsModeDeliverable(0x100 | n)) f.m_ValidBitsList[0].push_back(n);
      AppendMode(f, 0x100 | n);
      SetMaskBit(f, n - 1);
    }
    f.m_ScanPhotometric[SDK_IMAGE_GRAY] = caps.GetLong(1103, 1);
  }
  if (caps.GetLong(1200, 0) != 0) {
    f.m_SamplesList.push_back(3);
    const auto depths = static_cast<uint32_t>(caps.GetLong(1205, 0));
    for (int i = 1; i <= 31; ++i) {
      if (!Bit(depths, i - 1)) continue;
      if (i == 1) f.m_Color1Bit = true;
      if (i == 2 || i == 4) f.m_Color2Or4Bit = true;
      if (i == 2) {
        f.m_Color2Bit = true;  // offered as a palette source only
        continue;
      }
      f.m_BitsList[1].push_back(i);
      if (SDKIsModeDeliverable(0x300 | i)) f.m_ValidBitsList[1].push_back(i);
      AppendMode(f, 0x300 | i);
      SetMaskBit(f, 16 + i - 1);
    }
    if (f.m_Color2Or4Bit) {
      SetMaskBit(f, 30);
      SetMaskBit(f, 31);
    }
    if (f.m_Color1Bit) SetMaskBit(f, 29);
    f.m_ScanPhotometric[SDK_IMAGE_COLOR] = caps.GetLong(1203, 1);
  }
}

void DeriveCompressions(const SDKCapsC& caps, SDKFeaturesC& f) {
  for (int t = 0; t < 3; ++t) {
    const auto word = static_cast<uint32_t>(caps.GetLong(1004 + 100 * t, 1));
    auto& list = f.m_CompressionList[static_cast<size_t>(t)];
    auto add = [&list](int32_t c) {
      if (list.size() < SDKFeaturesC::kMaxCompressions) list.push_back(c);
    };
    if (Bit(word, 0)) add(1);
    if (Bit(word, 1) || Bit(word, 2)) {
      add(3);
      f.m_G3OneDimensional = f.m_G3OneDimensional || Bit(word, 1);
      f.m_G3TwoDimensional = f.m_G3TwoDimensional || Bit(word, 2);
    }
    if (Bit(word, 3)) {
      add(4);
      f.m_G4Offered = true;
    }
    if (Bit(word, 4)) add(5);
    if (Bit(word, 5)) {
      add(34661);
      if (t == 1) f.m_JbigForGray = true;
      if (t == 0) f.m_JbigForBinary = true;
    }
    if (Bit(word, 6)) {
      add(6);
      f.m_JpegOffered = true;
      if (t == 1) f.m_JpegForGray = true;
    }
  }
}

void DeriveResolutions(const SDKCapsC& caps, SDKFeaturesC& f) {
  for (int k = 0; k < 6; ++k) {
    const int32_t g = 5000 + 1000 * k;
    SDKResolutionSetC& set = f.m_ResolutionSets[static_cast<size_t>(k)];
    set.m_Kind = caps.GetLong(g, 0);
    set.m_Default = SDKRatC(caps.GetLong(g + 4, 200));
    if (set.m_Kind == SDKResolutionSetC::kRange) {
      set.m_Minimum = SDKRatC(caps.GetLong(g + 1, 100));
      set.m_Maximum = SDKRatC(caps.GetLong(g + 2, 1200));
      set.m_Step = SDKRatC(caps.GetLong(g + 3, 100));
    } else if (set.m_Kind == SDKResolutionSetC::kList) {
      for (int32_t id = g + 10; id < g + 1000; ++id) {
        const int32_t value = caps.GetLong(id, 0);
        if (value == 0) break;
        set.m_List.push_back(SDKRatC(value));
      }
    }
  }
}

void DeriveSources(const SDKCapsC& caps, bool bit2, SDKFeaturesC& f) {
  auto w = static_cast<uint32_t>(caps.GetLong(11100, 37));
  if (!bit2 && Bit(w, 2)) w &= ~0x1FFFCu;  // bits 2 to 16
  f.m_MaxPages = caps.GetLong(11101, 500);
  f.m_ManualTimeout = {caps.GetLong(11102, 3), caps.GetLong(11103, 60), caps.GetLong(11104, 30)};
  f.m_ScanTypeList.push_back(0);
  if (Bit(w, 1)) f.m_ScanTypeList.push_back(1);
  if (!Bit(w, 2) || Bit(w, 3)) f.m_ScanTypeList.push_back(2);
  if (!Bit(w, 0) || Bit(w, 3)) f.m_ScanTypeList.push_back(3);
  if (Bit(w, 7)) f.m_ScanTypeList.push_back(4);
  if (Bit(w, 8)) f.m_ScanTypeList.push_back(5);
  if (Bit(w, 9)) f.m_ScanTypeList.push_back(6);
  if ((w & 0x25u) == 4u) w |= 0x60u;
  f.m_SourceFlags = w;
  uint32_t bits = 0;
  if (Bit(w, 2)) bits |= 0x1;
  if (Bit(w, 0)) bits |= 0x2;
  if (Bit(w, 12)) bits |= 0x4;
  if (Bit(w, 5) || Bit(w, 6)) bits |= 0x10000;
  if (Bit(w, 6)) bits |= 0x40000;
  if (Bit(w, 4)) bits |= 0x80000;
  if (Bit(w, 10)) bits |= 0x8000000;
  if ((bits & 1u) && ((Bit(w, 10) && Bit(w, 11)) || !Bit(w, 10))) bits |= 0x200000;
  f.m_FeatureBits = bits;
  f.m_OrientationExtent = caps.GetLong(11105, 0) == 1;
}

void DerivePaletteModes(const SDKCapsC& caps, SDKFeaturesC& f) {
  f.m_PaletteOptions = static_cast<uint32_t>(caps.GetLong(13300, 0));
  if (!(f.m_PaletteOptions & 1u)) return;
  auto append = [&f](int32_t mode) {
    if (f.m_ModeList.size() >= SDKFeaturesC::kMaxModes) return;
    f.m_ModeList.push_back(mode);
    ++f.m_nPaletteModes;
  };
  if (f.m_Color1Bit) append(0x3030104);
  if (f.m_Color2Or4Bit) {
    if (f.m_Color2Bit) append(0x6030108);
    const auto fourBitColour = std::count(f.m_ModeList.begin(), f.m_ModeList.end(), SDKLongC(0x304));
    for (long n = 0; n < fourBitColour; ++n) append(static_cast<int32_t>(0xC030108));
    if (f.m_PaletteOptions & 2u) append(0x20108);
  }
}

}  // namespace

bool SDKIsModeDeliverable(int32_t mode) noexcept {
  if (SDKModePalette(mode) >= 2) return true;
  const int32_t samples = SDKModeSamples(mode);
  const int32_t bits = SDKModeBits(mode);
  if (samples == 1) return bits == 1 || bits == 4 || bits == 8;
  return samples == 3 && bits == 8;
}

SDKFeaturesC SDKDeriveFeatures(const SDKCapsC& caps, bool bit2) {
  SDKFeaturesC f;
  DeriveModes(caps, f);

  const auto planar = static_cast<uint32_t>(caps.GetLong(1206, 1));
  if (Bit(planar, 0) || Bit(planar, 1)) f.m_PlanarList.push_back(1);
  if (Bit(planar, 2)) f.m_PlanarList.push_back(2);
  f.m_ChunkyAsIs = Bit(planar, 0);

  DeriveCompressions(caps, f);
  f.m_FillOrder = caps.GetLong(3301, 1);

  for (int32_t id = 1050;; ++id) {
    const char* name = caps.GetString(id, id == 1050 ? "None" : "");
    if (!*name) break;
    f.m_DitherNames.emplace_back(name);
  }
  for (const std::string& name : f.m_DitherNames) f.m_DitherItems.emplace_back(name.c_str());

  for (const SDKLongC mode : f.m_ModeList) {
    if (SDKIsModeDeliverable(mode)) f.m_ValidModeList.push_back(mode);
  }
  SDKBuildPageSizes(caps, f);

  f.m_Alignment = {caps.GetLong(3200, 1), caps.GetLong(3202, 1), caps.GetLong(3201, 1), caps.GetLong(3203, 1)};
  f.m_LineAlignment = caps.GetLong(3300, 1);
  f.m_AutoBrightnessOffered = {caps.GetLong(1001, 1) != 0, caps.GetLong(1101, 1) != 0, caps.GetLong(1201, 1) != 0};
  f.m_AutoContrastOffered = {caps.GetLong(1002, 0) != 0, caps.GetLong(1102, 1) != 0, caps.GetLong(1202, 1) != 0};
  f.m_BrightnessLevels = caps.GetLong(4000, 255);
  f.m_BrightnessPresets = {caps.GetLong(4001, 150), caps.GetLong(4002, 128), caps.GetLong(4003, 115)};
  f.m_AutoBrightness = caps.GetLong(4005, 0);
  f.m_ContrastMaximum = caps.GetLong(4100, 255);
  f.m_AutoContrast = caps.GetLong(4101, 0);

  DeriveResolutions(caps, f);
  for (int t = 0; t < 3; ++t) {
    f.m_PreviewResolution[static_cast<size_t>(t)] = SDKRatC(caps.GetLong(1007 + 100 * t, 0), 1);
    f.m_PreviewMode[static_cast<size_t>(t)] = caps.GetLong(1008 + 100 * t, 0);
  }

  f.m_PagesAhead = caps.GetLong(11000, 5);
  f.m_ByteLimit = static_cast<int64_t>(caps.GetLong(11001, 2048)) * 1024;

  DeriveSources(caps, bit2, f);
  f.m_JpegRepair = caps.GetLong(15001, 0) == 1;
  f.m_OrientationOffered = caps.GetLong(13000, 1) != 0;
  f.m_RotationKind = caps.GetLong(13001, 1);
  f.m_OffsetRule = f.m_RotationKind == 1 ? 0 : caps.GetLong(13002, 1);
  f.m_ImageProcessing = caps.GetLong(13100, 0);
  f.m_ImageProcessingVariant = caps.GetLong(13200, 0);
  f.m_EngineOnly = caps.GetLong(12050, 1);
  f.m_EngineVariant = caps.GetLong(13150, 1);
  DerivePaletteModes(caps, f);
  return f;
}
