// The derivation of a model's offer from its capability table.
#include <algorithm>
#include <string>

#include "framework/caps/SDKFeatures.h"

namespace {

// Bit numbers of 32 and up read as clear, since shifting a 32-bit word that far is undefined.
bool Bit(uint32_t word, int n) { return n < 32 && ((word >> n) & 1u) != 0; }

// Once the list holds kMaxModes entries, further modes are dropped silently.
void AppendMode(SDKFeaturesC& f, int32_t mode) {
  if (f.m_ModeList.size() < SDKFeaturesC::kMaxModes) f.m_ModeList.push_back(mode);
}

// Bits outside the word are skipped. Colour depths above 16 get there, as they start at bit 16.
void SetMaskBit(SDKFeaturesC& f, int n) {
  if (n >= 0 && n < 32) f.m_ModeMask |= 1u << n;
}

// Black and white, gray depths and colour depths with their mode words and mask bits.
void DeriveModes(const SDKCapsC& caps, SDKFeaturesC& f) {
  // A model that offers gray offers black and white too, even when its own entry is 0.
  if (caps.GetLong(SDK_CAP_BW_OFFERED, 0) != 0 || caps.GetLong(SDK_CAP_GRAY_OFFERED, 0) != 0) {
    f.m_SamplesList.push_back(1);
    AppendMode(f, 0x101);
    f.m_BitsList[0].push_back(1);
    f.m_ValidBitsList[0].push_back(1);
    SetMaskBit(f, 0);
    f.m_ScanPhotometric[SDK_IMAGE_BINARY] = caps.GetLong(SDK_CAP_BW_PHOTOMETRIC, 0);
  }
  f.m_Gray4Through8 = caps.GetLong(SDK_CAP_GRAY4_THROUGH_8, 0) != 0;
  if (caps.GetLong(SDK_CAP_GRAY_OFFERED, 0) != 0) {
    const auto depths = static_cast<uint32_t>(caps.GetLong(SDK_CAP_GRAY_DEPTHS, 0));
    for (int n = 1; n <= 32; ++n) {
      // Bit n-1 stands for n bits per sample: a word of 0x80 gives depth 8, mode 0x108 and mask
      // bit 7. Depth 4 is also taken without its bit when m_Gray4Through8 is set.
      if (!Bit(depths, n - 1) && !(n == 4 && f.m_Gray4Through8)) continue;
      f.m_BitsList[0].push_back(n);
      // The full list keeps every depth the table names; the valid list keeps only those that can
      // be delivered.
      if (SDKIsModeDeliverable(0x100 | n)) f.m_ValidBitsList[0].push_back(n);
      AppendMode(f, 0x100 | n);
      SetMaskBit(f, n - 1);
    }
    f.m_ScanPhotometric[SDK_IMAGE_GRAY] = caps.GetLong(SDK_CAP_GRAY_PHOTOMETRIC, 1);
  }
  if (caps.GetLong(SDK_CAP_COLOR_OFFERED, 0) != 0) {
    f.m_SamplesList.push_back(3);
    const auto depths = static_cast<uint32_t>(caps.GetLong(SDK_CAP_COLOR_DEPTHS, 0));
    for (int i = 1; i <= 31; ++i) {
      if (!Bit(depths, i - 1)) continue;
      if (i == 1) f.m_Color1Bit = true;
      if (i == 2 || i == 4) f.m_Color2Or4Bit = true;
      if (i == 2) {
        f.m_Color2Bit = true;  // offered as a palette source only
        // Skips the lists and the mask. The flags set above are what DerivePaletteModes later
        // works from.
        continue;
      }
      f.m_BitsList[1].push_back(i);
      if (SDKIsModeDeliverable(0x300 | i)) f.m_ValidBitsList[1].push_back(i);
      AppendMode(f, 0x300 | i);
      // Colour depths use the upper half of the mask: 8 bits per sample sets bit 23.
      SetMaskBit(f, 16 + i - 1);
    }
    // Besides the bit for each depth, bits 30 and 31 mark 2 or 4 bit colour and bit 29 marks 1 bit
    // colour.
    if (f.m_Color2Or4Bit) {
      SetMaskBit(f, 30);
      SetMaskBit(f, 31);
    }
    if (f.m_Color1Bit) SetMaskBit(f, 29);
    f.m_ScanPhotometric[SDK_IMAGE_COLOR] = caps.GetLong(SDK_CAP_COLOR_PHOTOMETRIC, 1);
  }
}

// Builds one list for each image type: binary, gray and colour. The numbers are those of the TIFF
// Compression tag. A missing word counts as 1, which offers only uncompressed data.
void DeriveCompressions(const SDKCapsC& caps, SDKFeaturesC& f) {
  for (int t = 0; t < 3; ++t) {
    const auto word = static_cast<uint32_t>(caps.GetLong(SDK_CAP_BW_COMPRESSIONS + SDK_CAP_TYPE_STEP * t, 1));
    auto& list = f.m_CompressionList[static_cast<size_t>(t)];
    auto add = [&list](int32_t c) {
      if (list.size() < SDKFeaturesC::kMaxCompressions) list.push_back(c);
    };
    if (Bit(word, 0)) add(1);
    // Both Group 3 bits share the code 3, which is listed once; the two flags tell the variants
    // apart. They gather over all three types, so a later type does not clear them. A word of 0x0A
    // gives the list 3, 4.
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

// Walks six capability groups that lie a fixed step apart and have the same layout. A kind that is
// neither range nor list gets only its default resolution.
void DeriveResolutions(const SDKCapsC& caps, SDKFeaturesC& f) {
  for (int k = 0; k < 6; ++k) {
    const int32_t g = SDK_CAP_XRES_BW + SDK_CAP_RES_GROUP_STEP * k;
    SDKResolutionSetC& set = f.m_ResolutionSets[static_cast<size_t>(k)];
    set.m_Kind = caps.GetLong(g + SDK_RES_KIND, 0);
    set.m_Default = SDKRatC(caps.GetLong(g + SDK_RES_DEFAULT, 200));
    if (set.m_Kind == SDKResolutionSetC::kRange) {
      set.m_Minimum = SDKRatC(caps.GetLong(g + SDK_RES_MINIMUM, 100));
      set.m_Maximum = SDKRatC(caps.GetLong(g + SDK_RES_MAXIMUM, 1200));
      set.m_Step = SDKRatC(caps.GetLong(g + SDK_RES_STEP, 100));
    } else if (set.m_Kind == SDKResolutionSetC::kList) {
      for (int32_t id = g + SDK_RES_LIST; id < g + SDK_CAP_RES_GROUP_STEP; ++id) {
        const int32_t value = caps.GetLong(id, 0);
        // The first missing or zero entry ends the list, so values behind a gap are not seen.
        if (value == 0) break;
        set.m_List.push_back(SDKRatC(value));
      }
    }
  }
}

// Turns the source word into scan types and feature bits. With bit2 set, 0xDFB4 gives the scan
// types 0, 3, 4, 5, 6 and the feature bits 0x8290005.
void DeriveSources(const SDKCapsC& caps, bool bit2, SDKFeaturesC& f) {
  auto w = static_cast<uint32_t>(caps.GetLong(SDK_CAP_SOURCES, 37));
  // Without bit2, a word that has bit 2 loses bits 2 to 16: the default 37 becomes 1, and 0xDFB4
  // becomes 0, which leaves the scan types 0, 2 and 3.
  if (!bit2 && Bit(w, 2)) w &= ~0x1FFFCu;  // bits 2 to 16
  f.m_MaxPages = caps.GetLong(SDK_CAP_MAX_PAGES, 500);
  f.m_ManualTimeout = {caps.GetLong(SDK_CAP_MANUAL_TIMEOUT_MINIMUM, 3), caps.GetLong(SDK_CAP_MANUAL_TIMEOUT_MAXIMUM, 60),
                     caps.GetLong(SDK_CAP_MANUAL_TIMEOUT_DEFAULT, 30)};
  f.m_ScanTypeList.push_back(0);
  if (Bit(w, 1)) f.m_ScanTypeList.push_back(1);
  // Types 2 and 3 are offered when bit 2 or bit 0 is absent; bit 3 brings both in any case.
  if (!Bit(w, 2) || Bit(w, 3)) f.m_ScanTypeList.push_back(2);
  if (!Bit(w, 0) || Bit(w, 3)) f.m_ScanTypeList.push_back(3);
  if (Bit(w, 7)) f.m_ScanTypeList.push_back(4);
  if (Bit(w, 8)) f.m_ScanTypeList.push_back(5);
  if (Bit(w, 9)) f.m_ScanTypeList.push_back(6);
  // With bit 2 set but bits 0 and 5 clear, bits 5 and 6 are added: 4 becomes 0x64. This has to
  // come before the flags are stored and the feature bits are built from them.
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
  // Needs bit 2 of the word, and bit 11 as well when bit 10 is set.
  if ((bits & 1u) && ((Bit(w, 10) && Bit(w, 11)) || !Bit(w, 10))) bits |= 0x200000;
  f.m_FeatureBits = bits;
  f.m_OrientationExtent = caps.GetLong(SDK_CAP_ORIENTATION_EXTENT, 0) == 1;
}

// Adds palette modes behind the plain ones, from the colour flags DeriveModes has set. Without
// option bit 0 there are none.
void DerivePaletteModes(const SDKCapsC& caps, SDKFeaturesC& f) {
  f.m_PaletteOptions = static_cast<uint32_t>(caps.GetLong(SDK_CAP_PALETTE_OPTIONS, 0));
  if (!(f.m_PaletteOptions & 1u)) return;
  auto append = [&f](int32_t mode) {
    if (f.m_ModeList.size() >= SDKFeaturesC::kMaxModes) return;
    f.m_ModeList.push_back(mode);
    // Counted only when the mode was really stored, so the count matches the entries at the end of
    // the list.
    ++f.m_nPaletteModes;
  };
  if (f.m_Color1Bit) append(0x3030104);
  if (f.m_Color2Or4Bit) {
    if (f.m_Color2Bit) append(0x6030108);
    // One palette mode is added for each 4 bit colour mode in the list. The count is taken before
    // the appending starts.
    const auto fourBitColour = std::count(f.m_ModeList.begin(), f.m_ModeList.end(), SDKLongC(0x304));
    for (long n = 0; n < fourBitColour; ++n) append(static_cast<int32_t>(0xC030108));
    if (f.m_PaletteOptions & 2u) append(0x20108);
  }
}

}  // namespace

// A mode with a palette value of 2 or more passes whatever its depth. Otherwise one sample needs
// 1, 4 or 8 bits and three samples need 8, so 0x308 passes and 0x304 does not.
bool SDKIsModeDeliverable(int32_t mode) noexcept {
  if (SDKModePalette(mode) >= 2) return true;
  const int32_t samples = SDKModeSamples(mode);
  const int32_t bits = SDKModeBits(mode);
  if (samples == 1) return bits == 1 || bits == 4 || bits == 8;
  return samples == 3 && bits == 8;
}

// Every capability has a default here, so a table may leave entries out. DeriveModes goes first:
// the valid modes and the palette modes depend on its results.
SDKFeaturesC SDKDeriveFeatures(const SDKCapsC& caps, bool bit2) {
  SDKFeaturesC f;
  DeriveModes(caps, f);

  const auto planar = static_cast<uint32_t>(caps.GetLong(SDK_CAP_COLOR_PLANAR, 1));
  // Bits 0 and 1 both lead to layout 1, but only bit 0 sets m_ChunkyAsIs: a word of 2 lists 1 and
  // leaves the flag false.
  if (Bit(planar, 0) || Bit(planar, 1)) f.m_PlanarList.push_back(1);
  if (Bit(planar, 2)) f.m_PlanarList.push_back(2);
  f.m_ChunkyAsIs = Bit(planar, 0);

  DeriveCompressions(caps, f);
  f.m_FillOrder = caps.GetLong(SDK_CAP_FILL_ORDER, 1);

  for (int32_t id = SDK_CAP_DITHER_NAMES;; ++id) {
    // Only the first name has a default, so a table without names still offers "None". The first
    // empty name ends the list.
    const char* name = caps.GetString(id, id == SDK_CAP_DITHER_NAMES ? "None" : "");
    if (!*name) break;
    f.m_DitherNames.emplace_back(name);
  }
  for (const std::string& name : f.m_DitherNames) f.m_DitherItems.emplace_back(name.c_str());

  // Runs before DerivePaletteModes, so the palette modes end up in m_ModeList but not in
  // m_ValidModeList.
  for (const SDKLongC mode : f.m_ModeList) {
    if (SDKIsModeDeliverable(mode)) f.m_ValidModeList.push_back(mode);
  }
  SDKBuildPageSizes(caps, f);

  f.m_Alignment = {caps.GetLong(SDK_CAP_START_ALIGN_X, 1), caps.GetLong(SDK_CAP_START_ALIGN_Y, 1),
                   caps.GetLong(SDK_CAP_EXTENT_ALIGN_X, 1), caps.GetLong(SDK_CAP_EXTENT_ALIGN_Y, 1)};
  f.m_LineAlignment = caps.GetLong(SDK_CAP_LINE_ALIGNMENT, 1);
  f.m_AutoBrightnessOffered = {caps.GetLong(SDK_CAP_BW_AUTO_BRIGHTNESS, 1) != 0,
                               caps.GetLong(SDK_CAP_GRAY_AUTO_BRIGHTNESS, 1) != 0,
                               caps.GetLong(SDK_CAP_COLOR_AUTO_BRIGHTNESS, 1) != 0};
  f.m_AutoContrastOffered = {caps.GetLong(SDK_CAP_BW_AUTO_CONTRAST, 0) != 0,
                             caps.GetLong(SDK_CAP_GRAY_AUTO_CONTRAST, 1) != 0,
                             caps.GetLong(SDK_CAP_COLOR_AUTO_CONTRAST, 1) != 0};
  f.m_BrightnessLevels = caps.GetLong(SDK_CAP_BRIGHTNESS_MAXIMUM, 255);
  f.m_BrightnessPresets = {caps.GetLong(SDK_CAP_BRIGHTNESS_PRESET_MINUS2, 150),
                         caps.GetLong(SDK_CAP_BRIGHTNESS_PRESET_MINUS1, 128),
                         caps.GetLong(SDK_CAP_BRIGHTNESS_PRESET_0, 115)};
  f.m_AutoBrightness = caps.GetLong(SDK_CAP_AUTO_BRIGHTNESS, 0);
  f.m_ContrastMaximum = caps.GetLong(SDK_CAP_CONTRAST_MAXIMUM, 255);
  f.m_AutoContrast = caps.GetLong(SDK_CAP_AUTO_CONTRAST, 0);

  DeriveResolutions(caps, f);
  for (int t = 0; t < 3; ++t) {
    f.m_PreviewResolution[static_cast<size_t>(t)] = SDKRatC(caps.GetLong(SDK_CAP_BW_PREVIEW_RESOLUTION + SDK_CAP_TYPE_STEP * t, 0), 1);
    f.m_PreviewMode[static_cast<size_t>(t)] = caps.GetLong(SDK_CAP_BW_PREVIEW_MODE + SDK_CAP_TYPE_STEP * t, 0);
  }

  f.m_PagesAhead = caps.GetLong(SDK_CAP_PAGES_AHEAD, 5);
  // Widened before the multiplication, as 2097152 KB or more would overflow 32 bits. The default
  // of 2048 gives 2097152 bytes.
  f.m_ByteLimit = static_cast<int64_t>(caps.GetLong(SDK_CAP_BYTE_LIMIT_KB, 2048)) * 1024;

  DeriveSources(caps, bit2, f);
  f.m_JpegRepair = caps.GetLong(SDK_CAP_JPEG_REPAIR, 0) == 1;
  f.m_OrientationOffered = caps.GetLong(SDK_CAP_ORIENTATION_OFFERED, 1) != 0;
  f.m_RotationKind = caps.GetLong(SDK_CAP_ROTATION_KIND, 1);
  // Rotation kind 1, which is also the default, forces rule 0 whatever the table says.
  f.m_OffsetRule = f.m_RotationKind == 1 ? 0 : caps.GetLong(SDK_CAP_OFFSET_RULE, 1);
  f.m_ImageProcessing = caps.GetLong(SDK_CAP_IMAGE_PROCESSING, 0);
  f.m_ImageProcessingVariant = caps.GetLong(SDK_CAP_IMAGE_PROCESSING_VARIANT, 0);
  f.m_EngineOnly = caps.GetLong(SDK_CAP_ENGINE_ONLY, 1);
  f.m_EngineVariant = caps.GetLong(SDK_CAP_ENGINE_VARIANT, 1);
  // Has to stay behind the loop that fills m_ValidModeList.
  DerivePaletteModes(caps, f);
  return f;
}
