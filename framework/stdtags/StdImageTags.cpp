// Image mode, depth, photometric, compression and palette tags.
#include "framework/stdtags/StdImageTags.h"

#include <algorithm>
#include <cstdio>

#include "framework/SDKErrors.h"

namespace {

using D = SDKStdLongDesc;
using enum SDKStdTagId;

// The default 0x101 packs one sample in the second byte and one bit in the lowest, which is black
// and white.
const SDKStdLongDesc kModeDesc{.name = "Mode", .kind = D::kList, .defaultValue = 0x101};
const SDKStdLongDesc kSamplesDesc{
    .name = "SamplesPerPixel", .number = ISIS_TAG_SAMPLES_PER_PIXEL, .saved = true, .kind = D::kList,
    .defaultValue = 1};
const SDKStdLongDesc kBitsDesc{
    .name = "BitsPerSample", .number = ISIS_TAG_BITS_PER_SAMPLE, .saved = true, .kind = D::kList, .defaultValue = 1};
const SDKStdLongDesc kPhotoMetricDesc{
    .name = "PhotoMetric", .number = ISIS_TAG_PHOTOMETRIC, .saved = true, .kind = D::kList};
const SDKStdLongDesc kScanBitsDesc{
    .name = "ScanBitsPerPixel", .number = ISIS_TAG_SCAN_BITS_PER_PIXEL, .saved = true, .kind = D::kList,
    .defaultValue = 1};
const SDKStdLongDesc kModeLimitDesc{.name = "ModeLimit", .number = ISIS_TAG_MODE_LIMIT, .kind = D::kAny};
const SDKStdLongDesc kCompressionDesc{
    .name = "Compression", .number = ISIS_TAG_COMPRESSION, .kind = D::kList, .defaultValue = 1};
const SDKStdLongDesc kGroup3OptionsDesc{.name = "Group3Options", .number = ISIS_TAG_GROUP3_OPTIONS, .kind = D::kList};
const SDKStdLongDesc kKFactorDesc{
    .name = "KFactor", .number = ISIS_TAG_KFACTOR, .kind = D::kRange, .maximum = 255, .step = 1, .defaultValue = 4,
    .disabledValue = 4};
const SDKStdLongDesc kPlanarDesc{
    .name = "PlanarConfiguration", .number = ISIS_TAG_PLANAR_CONFIGURATION, .kind = D::kList, .defaultValue = 1,
    .disabledValue = 1};
const SDKStdLongDesc kFillOrderDesc{
    .name = "FillOrder", .number = ISIS_TAG_FILL_ORDER, .kind = D::kList, .values = {1}, .defaultValue = 1};
const SDKStdLongDesc kColorReductDesc{
    .name = "ColorReductMethod", .number = ISIS_TAG_COLOR_REDUCT_METHOD, .saved = true, .kind = D::kList,
    .defaultValue = 3};
const SDKStdLongDesc kColorMapDesc{
    .name = "ColorMap", .number = ISIS_TAG_COLOR_MAP, .saved = true, .kind = D::kRange, .maximum = 65535, .step = 1};

// Compression values follow the TIFF numbering. The literals used further down belong to it too: 1
// is uncompressed, 3 is Group 3 and 4 is Group 4.
constexpr int32_t kJbig = 34661;
constexpr int32_t kJpeg = 6;
// The palette part of a mode limit. OfferedModes() reads bit 31 as the optimized palette, bit 30
// as the fixed 8-bit one and bit 29 as the fixed 4-bit one.
constexpr uint32_t kPaletteBits = 0xF0000000u;

// Makes a set with a single value and passes no choice manager, so it suits cases where the value
// is forced and changes made to the tag's choices are to play no part.
SDKChoicePtrC One(int32_t value) { return SDKChoicePtrC::Make<SDKChoiceOneLongC>(value); }

// Drops every occurrence and keeps the order of the rest. The order counts, because callers take
// the first entry that remains as the default.
std::vector<SDKLongC> Without(const std::vector<SDKLongC>& list, int32_t value) {
  std::vector<SDKLongC> kept;
  for (const SDKLongC v : list) {
    if (v != value) kept.push_back(v);
  }
  return kept;
}

bool Contains(const std::vector<SDKLongC>& list, int32_t value) {
  return std::find(list.begin(), list.end(), SDKLongC(value)) != list.end();
}

// The longs of a set.
std::vector<SDKLongC> Values(const SDKChoiceBaseC* set) {
  std::vector<SDKLongC> values;
  // A missing set counts as an empty one.
  if (!set) return values;
  for (int32_t k = 0; k < set->GetCount(); ++k) values.push_back(set->GetLong(k));
  return values;
}

// Only tags derived from SDKTagLongC have a manager of this type. For another kind of tag, and for
// a null pointer, the cast gives null and so does this function.
const CNodeListManager<SDKRatC>* ManagerOf(const SDKTagBaseC* tag) {
  if (const auto* l = dynamic_cast<const SDKTagLongC*>(tag)) return l->GetChoiceManager();
  return nullptr;
}

}  // namespace

bool SDKStdHasModifications(const SDKTagBaseC* tag) {
  const CNodeListManager<SDKRatC>* manager = ManagerOf(tag);
  if (!manager) return false;
  // The lock covers the test only. Another thread may change the manager after the return, so the
  // answer is a snapshot.
  const auto lock = manager->Lock();
  return !manager->IsEmptyLocked();
}

// ---- Mode ----

const SDKStdLongDesc& SDKStdModeC::Desc() noexcept { return kModeDesc; }

// The mode is not stored but put together from the part tags: bits in the lowest byte, samples in
// the next, palette kind above that and scan bits at the top. With 1 sample, 8 bits, photometric
// 3, 6 scan bits and a reduction method other than 2 it is 0x108 plus 0x06030000, so 0x06030108.
int32_t SDKStdModeC::GetLong(int32_t i) const {
  int32_t mode = (LongOf(kSamplesPerPixel, 1, i) << 8) | LongOf(kBitsPerSample, 1, i);
  if (LongOf(kPhotoMetric, 0, i) == 3) {
    SDKTagBaseC* reduct = Tag(kColorReductMethod);
    // Method 2 is the optimized palette, which carries no scan bits in the mode. Any other method,
    // or no such tag, is taken as the fixed palette.
    if (reduct && reduct->GetValidLong(i, false) == 2) {
      mode |= 0x20000;
    } else {
      mode |= static_cast<int32_t>((static_cast<uint32_t>(LongOf(kScanBitsPerPixel, 0, i)) << 24) + 0x30000u);
    }
  }
  return mode;
}

// Splits a mode over the part tags, the reverse of GetLong(): 0x06030108 sets samples 1, bits 8,
// photometric 3, scan bits 6 and reduction method 3. The order follows the dependencies, since the
// choices for bits are worked out from the samples, those for photometric from both, and those for
// scan bits from all three. Written the other way round, a tag would face choices that belong to
// the old mode.
void SDKStdModeC::SetLong(int32_t i, int32_t mode) {
  if (SDKTagBaseC* samples = Tag(kSamplesPerPixel)) samples->SetLong(i, SDKModeSamples(mode));
  if (SDKTagBaseC* bits = Tag(kBitsPerSample)) bits->SetLong(i, SDKModeBits(mode));
  SDKTagBaseC* photo = Tag(kPhotoMetric);
  const int32_t palette = SDKModePalette(mode);
  if (SDKModeSamples(mode) == 3) {
    if (photo) photo->SetLong(i, 2);
  } else if (palette == 0) {
    if (photo) photo->SetLong(i, 0);
  } else {
    if (photo) photo->SetLong(i, 3);
    if (SDKTagBaseC* scanBits = Tag(kScanBitsPerPixel)) scanBits->SetLong(i, SDKModeScanBits(mode));
  }
  // Outside palette modes this may write 0, which GetLong() does not look at, because it reads the
  // method only while photometric is 3.
  if (SDKTagBaseC* reduct = Tag(kColorReductMethod)) reduct->SetLong(i, palette);
}

const char* SDKStdModeC::GetChoiceText(int32_t k, int32_t mask) const {
  if (mask != 0) return SDKStdLongC::GetChoiceText(k, mask);
  SDKChoicePtrC choices = GetChoices();
  const int32_t mode = choices->GetLong(k);
  const int32_t palette = SDKModePalette(mode);
  const int32_t bits = SDKModeBits(mode);
  // One buffer for each thread, reused by the next call on that thread. A caller that wants two
  // texts at once has to copy the first.
  static thread_local char text[128];
  if (mode == 0x101) return Translate("Black and White");
  // 767 is 0x2FF, so with the palette and scan-bit fields at 0 a larger mode has at least three
  // samples. 0x308 is 776 and gives "24-bit Color"; 0x108 is 264 and gives "256-level Gray".
  if (palette < 2 && mode > 767) {
    SDKStdFillNumbers(text, sizeof text, Translate("%d-bit Color"), {bits * 3L});
  } else if (palette < 2) {
    // The cap at 30 keeps the shift inside a long, which has only 32 bits on some platforms.
    SDKStdFillNumbers(text, sizeof text, Translate("%d-level Gray"), {1L << std::min(bits, 30)});
  } else if (palette == 2) {
    SDKStdFillNumbers(text, sizeof text, Translate("%d-Color Optimized Palette"), {1L << std::min(bits, 30)});
  } else {
    // 0x06030108 reads "6-Bit Color -> 8-Bit Palette".
    SDKStdFillNumbers(text, sizeof text, Translate("%d-Bit Color -> %d-Bit Palette"),
                      {SDKModeScanBits(mode), bits});
  }
  return text;
}

// The tests go from strongest to weakest and the first that applies decides: a binary-only dialog
// wins over one without colour, that over unrestricted modes, and those over a mode limit.
std::vector<SDKLongC> SDKStdModeC::OfferedModes() const {
  SDKDriverBaseC& driver = Driver();
  const SDKFeaturesC& f = F();
  if (driver.IsDialogBinaryOnly()) {
    // Relies on the first entry of m_ModeList being the binary mode, so the order of that list
    // matters.
    return f.m_ModeList.empty() ? std::vector<SDKLongC>{0x101} : std::vector<SDKLongC>{f.m_ModeList.front()};
  }
  if (driver.IsDialogNoColor()) return f.m_ValidModeList;
  if (driver.IsModeUnrestricted()) return f.m_ModeList;
  uint32_t allowed = 0;
  // A limit has one bit for each depth: bit n-1 for n-bit gray, bit 16+n-1 for n-bit samples in
  // colour, and the top bits for palettes. A limit of 0x00800080 has bits 7 and 23 set, so it
  // keeps 0x108 and 0x308 and drops 0x101.
  if (driver.ModeLimitRestricts(&allowed)) {
    std::vector<SDKLongC> kept;
    for (const SDKLongC m : f.m_ModeList) {
      const int32_t mode = m;
      const int32_t bits = SDKModeBits(mode);
      const int32_t palette = SDKModePalette(mode);
      bool keep = false;
      if (palette == SDK_PALETTE_OPTIMIZED) {
        keep = (allowed >> 31) & 1u;
      } else if (palette == SDK_PALETTE_FIXED) {
        keep = bits == 8 ? ((allowed >> 30) & 1u) : bits == 4 ? ((allowed >> 29) & 1u) : false;
      } else if (SDKModeSamples(mode) == 1) {
        // The range test must come before the shift, as shifting by a negative count or by 32 and
        // more is undefined.
        keep = bits >= 1 && bits <= 32 && ((allowed >> (bits - 1)) & 1u);
      } else if (SDKModeSamples(mode) == 3) {
        keep = bits >= 1 && bits <= 16 && ((allowed >> (16 + bits - 1)) & 1u);
      }
      if (keep) kept.push_back(m);
    }
    // A limit that matches nothing still leaves black and white, so the list is never empty here.
    if (kept.empty()) kept.push_back(0x101);
    return kept;
  }
  std::vector<SDKLongC> modes = f.m_ModeList;
  // The palette modes are taken to be the last m_nPaletteModes entries and are cut off: 6 modes
  // with 2 palette modes leave the first 4. The max and min keep a negative or too large count
  // from wrapping the unsigned size.
  modes.resize(modes.size() - std::min(modes.size(), static_cast<size_t>(std::max(f.m_nPaletteModes, 0))));
  return modes;
}

// Carries changes made to the choices of the part tags over to the modes. The values found for
// each part go through that tag's own manager, and a mode stays only if all four of its parts
// survive. If SamplesPerPixel is left with just 1, then of 0x101, 0x108 and 0x308 the last one
// goes.
std::vector<SDKLongC> SDKStdModeC::FilterChoices(const std::vector<SDKLongC>& modes) const {
  static constexpr SDKStdTagId kParts[] = {kSamplesPerPixel, kBitsPerSample, kPhotoMetric, kScanBitsPerPixel};
  bool anyModified = false;
  for (SDKStdTagId id : kParts) anyModified = anyModified || SDKStdHasModifications(Tag(id));
  // The test for an empty list is needed as well as a shortcut: further down, values.front() and
  // modes.front() require at least one mode.
  if (!anyModified || modes.empty()) return modes;
  auto part = [](int k, int32_t mode) -> int32_t {
    switch (k) {
      case 0:
        return (mode >> 8) & 0xF;
      case 1:
        return mode & 0xF;
      case 2:
        return (mode >> 16) & 0xF;
      default:
        return SDKModeScanBits(mode);
    }
  };
  std::vector<SDKLongC> surviving[4];
  for (int k = 0; k < 4; ++k) {
    std::vector<SDKLongC> values;
    for (const SDKLongC m : modes) {
      const int32_t v = part(k, m);
      if (!Contains(values, v) && values.size() < 256) values.push_back(v);
    }
    // The set is a temporary that lives to the end of this statement, so Values() copies the
    // numbers out of it.
    surviving[k] = Values(SDKStdList(values, values.front(), ManagerOf(Tag(kParts[k]))));
  }
  std::vector<SDKLongC> kept;
  for (const SDKLongC m : modes) {
    bool all = true;
    for (int k = 0; k < 4 && all; ++k) all = Contains(surviving[k], part(k, m));
    if (all && kept.size() < 256) kept.push_back(m);
  }
  // If the changes rule out every mode, the first offered one is kept, so a list that came in with
  // entries does not leave empty.
  if (kept.empty()) kept.push_back(modes.front());
  return kept;
}

SDKChoicePtrC SDKStdModeC::GetChoices() const {
  const std::vector<SDKLongC> modes = FilterChoices(OfferedModes());
  // Lists built on the spot are returned through SDKStdOwnedList, while the sets returned through
  // SDKStdList use feature lists or function statics. Keep to that split when adding a tag.
  return SDKStdOwnedList(modes, modes.empty() ? 0x101 : static_cast<int32_t>(modes.front()), GetChoiceManager());
}

// Saving, restoring, flushing and resetting a mode are passed on to the tags that hold its parts,
// in this order. A part that is not found is skipped.
template <class Op>
void SDKStdModeC::ForEachPart(Op op) {
  static constexpr SDKStdTagId kParts[] = {kSamplesPerPixel, kBitsPerSample, kPhotoMetric, kColorReductMethod};
  for (SDKStdTagId id : kParts) {
    if (SDKTagBaseC* tag = Tag(id)) op(tag);
  }
}

void SDKStdModeC::SaveValue() {
  ForEachPart([](SDKTagBaseC* t) { t->SaveValue(); });
}
void SDKStdModeC::RestoreValue() {
  ForEachPart([](SDKTagBaseC* t) { t->RestoreValue(); });
}
void SDKStdModeC::FlushValue() {
  ForEachPart([](SDKTagBaseC* t) { t->FlushValue(); });
}
bool SDKStdModeC::ResetAllToDefault() {
  bool result = Driver().IsTagBusy();
  // Each answer replaces the one before, so the last part present decides the result. IsTagBusy()
  // counts only when none of the parts exists.
  ForEachPart([&result](SDKTagBaseC* t) { result = t->ResetAllToDefault(); });
  return result;
}

// ---- SamplesPerPixel, BitsPerSample, PhotoMetric, ScanBitsPerPixel ----

const SDKStdLongDesc& SDKStdSamplesPerPixelC::Desc() noexcept { return kSamplesDesc; }

SDKChoicePtrC SDKStdSamplesPerPixelC::GetChoices() const {
  SDKDriverBaseC& driver = Driver();
  // Entry 1 of m_BitsList holds the depths for three samples, entry 0 those for one.
  if (F().m_BitsList[1].empty() && driver.IsDialogNoColor()) return One(1);
  if (driver.IsDialogBinaryOnly()) return One(1);
  uint32_t allowed = 0;
  if (!driver.ModeLimitRestricts(&allowed)) return SDKStdList(F().m_SamplesList, 1, GetChoiceManager());
  std::vector<SDKLongC> list;
  // Gray and palette images both have one sample, hence the low 16 bits together with the top
  // four. Bits 16 to 27 stand for colour. A limit of 0x40000000 allows only a palette and gives 1,
  // and 0x00800080 gives 1 and 3.
  if (allowed & 0xF000FFFFu) list.push_back(1);
  if (allowed & 0x0FFF0000u) list.push_back(3);
  if (list.empty()) list.push_back(1);
  return SDKStdOwnedList(list, list.front(), GetChoiceManager());
}

// What the device is asked for can differ from what the application sees. A palette image of 4 or
// 8 bits has one sample for the application but is scanned in colour, so the device gets 3.
int32_t SDKStdSamplesPerPixelC::GetScanLong(int32_t i) {
  const int32_t samples = GetValidLong(i, true);
  const int32_t bits = LongOf(kBitsPerSample, 1, i);
  if (LongOf(kPhotoMetric, 0, i) == 3 && samples == 1 && (bits == 4 || bits == 8)) return 3;
  return samples;
}

const SDKStdLongDesc& SDKStdBitsPerSampleC::Desc() noexcept { return kBitsDesc; }

SDKChoicePtrC SDKStdBitsPerSampleC::GetChoices() const {
  SDKDriverBaseC& driver = Driver();
  if (driver.IsDialogBinaryOnly()) return One(1);
  const int c = LongOf(kSamplesPerPixel, 1) == 3 ? 1 : 0;
  if (driver.IsDialogNoColor()) {
    const auto& list = F().m_ValidBitsList[static_cast<size_t>(c)];
    return SDKStdList(list, list.empty() ? 1 : static_cast<int32_t>(list.front()), GetChoiceManager());
  }
  uint32_t allowed = 0;
  if (driver.ModeLimitRestricts(&allowed)) {
    uint32_t h = 0;
    if (c == 1) {
      h = (allowed >> 16) & 0xFFFu;
    } else {
      // A palette allowed by the limit implies a depth: bits 31 and 30 add 8 bits, bit 29 adds 4.
      // The palette bits are then cleared, or the loop would read them as depths of 29 to 32. A
      // limit of 0x40000001 becomes 0x81 and gives 1 and 8.
      h = allowed & 0xF000FFFFu;
      if (h & 0xC0000000u) h |= 1u << 7;
      if (h & 0x20000000u) h |= 1u << 3;
      h &= 0x0FFFFFFFu;
    }
    std::vector<SDKLongC> list;
    for (int k = 0; k < 32; ++k) {
      if ((h >> k) & 1u) list.push_back(k + 1);
    }
    if (list.empty()) list.push_back(1);
    return SDKStdOwnedList(list, list.front(), GetChoiceManager());
  }
  const auto& list = F().m_BitsList[static_cast<size_t>(c)];
  return SDKStdList(list, list.empty() ? 1 : static_cast<int32_t>(list.front()), GetChoiceManager());
}

int32_t SDKStdBitsPerSampleC::GetScanLong(int32_t i) {
  const int32_t r = GetValidLong(i, true);
  const int32_t samples = LongOf(kSamplesPerPixel, 1, i);
  if (samples == 1 && LongOf(kPhotoMetric, 0, i) == 3) {
    // Scan bits count a whole colour pixel, so a third of them belongs to each sample: 3 gives 1,
    // 6 gives 2 and 12 gives 4. Without that tag a 4-bit palette is still scanned at 1 bit per
    // sample.
    if (SDKTagBaseC* scanBits = Tag(kScanBitsPerPixel)) return scanBits->GetValidLong(i, false) / 3;
    return r == 4 ? 1 : r;
  }
  // With m_Gray4Through8 the device delivers 8 bits while the application's value stays 4.
  if (samples == 1 && r == 4 && F().m_Gray4Through8) return 8;
  return r;
}

const SDKStdLongDesc& SDKStdPhotoMetricC::Desc() noexcept { return kPhotoMetricDesc; }

// The cases are ordered: colour and binary are settled first, then a compression that forces 1,
// then palettes, and the mode limit last. Values are those of TIFF: 0 white is zero, 1 black is
// zero, 2 RGB, 3 palette.
SDKChoicePtrC SDKStdPhotoMetricC::GetChoices() const {
  SDKDriverBaseC& driver = Driver();
  const SDKFeaturesC& f = F();
  const int32_t compression = LongOf(kCompression, 1);
  const int32_t bits = LongOf(kBitsPerSample, 1);
  if (LongOf(kSamplesPerPixel, 1) == 3) return One(2);
  if (bits <= 1) return One(f.m_JbigForBinary && compression == kJbig ? 1 : 0);
  if ((f.m_JpegForGray && compression == kJpeg) || compression == kJbig) return One(1);
  // A palette is offered only if the device has the colour depth it is built from: 1 bit per
  // sample for 16 entries, 2 or 4 bits for 256.
  if ((f.m_PaletteOptions & 1u) && driver.IsModeUnrestricted() &&
      ((bits == 4 && f.m_Color1Bit) || (bits == 8 && f.m_Color2Or4Bit))) {
    static const std::vector<SDKLongC> kWithPalette{0, 3};
    return SDKStdList(kWithPalette, 0, GetChoiceManager());
  }
  if (bits == 4 && f.m_JbigForGray) return One(0);
  uint32_t allowed = 0;
  // At 8 bits a limit of 0x40000080 gives 0 and 3, and 1 as well when m_JpegForGray is set. The
  // first entry is the default.
  if (driver.ModeLimitRestricts(&allowed)) {
    std::vector<SDKLongC> list;
    if (allowed & 0xFFFFu) list.push_back(0);
    if (bits == 8 && f.m_JpegForGray) list.push_back(1);
    if (allowed & kPaletteBits) list.push_back(3);
    if (list.empty()) list.push_back(0);
    return SDKStdOwnedList(list, list.front(), GetChoiceManager());
  }
  return One(0);
}

int32_t SDKStdPhotoMetricC::GetScanLong(int32_t i) {
  const SDKFeaturesC& f = F();
  const int32_t samples = LongOf(kSamplesPerPixel, 1, i);
  const int32_t bits = LongOf(kBitsPerSample, 1, i);
  // Picks the entry of m_ScanPhotometric: 0 for binary, 1 for gray, 2 for colour. Palette images
  // take 2 as well, since they are scanned in colour.
  size_t t = 1;
  if (samples == 3) {
    t = 2;
  } else if (bits < 2) {
    t = 0;
  } else if (GetValidLong(i, true) == 3 && (f.m_Color1Bit || f.m_Color2Or4Bit)) {
    t = 2;
  }
  return f.m_ScanPhotometric[t];
}

const SDKStdLongDesc& SDKStdScanBitsPerPixelC::Desc() noexcept { return kScanBitsDesc; }

SDKChoicePtrC SDKStdScanBitsPerPixelC::GetChoices() const {
  const int32_t samples = LongOf(kSamplesPerPixel, 1);
  const int32_t bits = LongOf(kBitsPerSample, 1);
  const bool palette = LongOf(kPhotoMetric, 0) == 3;
  // An 8-bit palette can be made from 2 or 4 bits per sample, which is 6 or 12 bits for a pixel of
  // three samples. The 4-bit palette below has just 3, and without a palette the value is plain
  // bits times samples, such as 24 for 8-bit colour.
  if (samples == 1 && bits == 8 && palette) {
    std::vector<SDKLongC> list;
    if (F().m_Color2Bit) list.push_back(6);
    for (const SDKLongC b : F().m_BitsList[1]) {
      if (b == 4 && list.size() < 7) list.push_back(12);
    }
    return SDKStdOwnedList(list, list.empty() ? 0 : static_cast<int32_t>(list.front()), GetChoiceManager());
  }
  if (samples == 1 && bits == 4 && palette) return One(3);
  return One(bits * samples);
}

const SDKStdLongDesc& SDKStdModeLimitC::Desc() noexcept { return kModeLimitDesc; }

// ---- Compression ----

const SDKStdLongDesc& SDKStdCompressionC::Desc() noexcept { return kCompressionDesc; }

SDKChoicePtrC SDKStdCompressionC::GetChoices() const {
  static constexpr SDKStdTagId kProcessing[] = {kImageProcessingSwitch, kPatchcodeEnabled, kBarcodeEnabled};
  for (SDKStdTagId id : kProcessing) {
    // While any of these three is on, uncompressed is the sole choice, whatever the device could
    // deliver.
    if (LongOf(id, 0) != 0) return One(1);
  }
  const SDKFeaturesC& f = F();
  const int32_t samples = LongOf(kSamplesPerPixel, 1);
  const int32_t bits = LongOf(kBitsPerSample, 1);
  // Without rotation, or with a rotation kind other than 1, the device's own lists apply.
  // Otherwise the choice shrinks to uncompressed, plus Group 4 for binary images if m_G4Offered.
  if (Driver().GetTotalOrientation() == 1 || f.m_RotationKind != 1) {
    const auto& gray = f.m_CompressionList[1];
    std::vector<SDKLongC> list;
    // The order of the cases matters. Gray at 8 bits is taken first and loses only JBIG, so JPEG
    // can stay; the next case removes JPEG from other one-sample depths. Colour likewise keeps
    // JPEG at 8 bits per sample and loses it at other depths when m_JpegOffered is set.
    if (samples == 1 && bits == 8) {
      list = Without(gray, kJbig);
    } else if (f.m_JpegOffered && samples == 1) {
      list = Without(f.m_CompressionList[bits == 1 ? 0 : 1], kJpeg);
    } else if (f.m_JbigForGray && samples == 1 && bits > 4) {
      list = Without(gray, kJbig);
    } else if (f.m_JbigForGray && samples == 1 && (bits == 2 || bits == 3)) {
      list = {kJbig};
    } else if (!f.m_JpegOffered || samples != 3 || bits == 8) {
      // The lists are indexed by image type: 0 binary, 1 gray, 2 colour.
      const size_t type = samples == 3 ? 2 : bits == 1 ? 0 : 1;
      list = f.m_CompressionList[type];
    } else {
      list = Without(f.m_CompressionList[2], kJpeg);
    }
    if (list.size() > 20) list.resize(20);
    return SDKStdOwnedList(list, list.empty() ? 1 : static_cast<int32_t>(list.front()), GetChoiceManager());
  }
  const bool binary = samples == 1 && bits == 1;
  const std::vector<SDKLongC> list = f.m_G4Offered && binary ? std::vector<SDKLongC>{1, 4} : std::vector<SDKLongC>{1};
  return SDKStdOwnedList(list, 1, GetChoiceManager());
}

int32_t SDKStdCompressionC::GetScanLong(int32_t i) {
  static constexpr SDKStdTagId kProcessing[] = {kImageProcessingSwitch, kBarcodeEnabled, kPatchcodeEnabled,
                                                kBlackBorderRemoval, kDeskew};
  bool processed = false;
  for (SDKStdTagId id : kProcessing) processed = processed || LongOf(id, 0) != 0;
  // When the image is processed or turned, the chosen compression is not passed on; the device is
  // asked for Group 4 or for uncompressed data. A binary page with only deskew on gets 4 if the
  // choices hold it. With the image processing switch on, GetChoices() offers just 1, so the
  // result is 1.
  if (processed || (Driver().GetTotalOrientation() != 1 && F().m_RotationKind != 0)) {
    SDKChoicePtrC choices = GetChoices();
    const bool binary = LongOf(kSamplesPerPixel, 1, i) == 1 && LongOf(kBitsPerSample, 1, i) == 1;
    return binary && SDKStdOffers(choices, 4) ? 4 : 1;
  }
  return GetValidLong(i, true);
}

const SDKStdLongDesc& SDKStdGroup3OptionsC::Desc() noexcept { return kGroup3OptionsDesc; }

// The tag goes by number 0 when the device has neither form of Group 3, so its number depends on
// the features.
uint16_t SDKStdGroup3OptionsC::GetNumber() const {
  return F().m_G3OneDimensional || F().m_G3TwoDimensional ? ISIS_TAG_GROUP3_OPTIONS : 0;
}

SDKChoicePtrC SDKStdGroup3OptionsC::GetChoices() const {
  static const std::vector<SDKLongC> kBoth{0, 1};
  if (F().m_G3OneDimensional && F().m_G3TwoDimensional) return SDKStdList(kBoth, 0, GetChoiceManager());
  // With a single form there is nothing to choose: 1 if it is the two-dimensional one, otherwise
  // 0.
  return One(F().m_G3TwoDimensional ? 1 : 0);
}

const SDKStdLongDesc& SDKStdKFactorC::Desc() noexcept { return kKFactorDesc; }

// The K factor belongs to Group 3, so the tag is available only with compression 3.
bool SDKStdKFactorC::IsAvailable() const { return LongOf(kCompression, 1) == 3; }

const SDKStdLongDesc& SDKStdPlanarConfigurationC::Desc() noexcept { return kPlanarDesc; }

SDKChoicePtrC SDKStdPlanarConfigurationC::GetChoices() const {
  const auto& list = F().m_PlanarList;
  return SDKStdList(list, list.empty() ? 1 : static_cast<int32_t>(list.front()), GetChoiceManager());
}

bool SDKStdPlanarConfigurationC::IsAvailable() const { return LongOf(kSamplesPerPixel, 1) == 3; }

// Only the value for the scan changes; the application still reads 1. A value other than 1 passes
// through untouched.
int32_t SDKStdPlanarConfigurationC::GetScanLong(int32_t i) {
  const int32_t value = GetValidLong(i, true);
  // Line-planar data from the device, which the data path packs into chunky pixels.
  return value == 1 && !F().m_ChunkyAsIs ? 5000 : value;
}

const SDKStdLongDesc& SDKStdFillOrderC::Desc() noexcept { return kFillOrderDesc; }

// ---- Dither ----

SDKChoicePtrC SDKStdDitherC::GetChoices() const {
  const auto& items = F().m_DitherItems;
  // front() on an empty vector is undefined, so a driver without dithers gets a blank item as its
  // default.
  const SDKAsciiChoiceItemC first = items.empty() ? SDKAsciiChoiceItemC("") : items.front();
  return SDKChoicePtrC::Make<SDKChoiceListAsciiC>(static_cast<int32_t>(items.size()), items.data(), first,
                                                  GetChoiceManager());
}

bool SDKStdDitherC::IsAvailable() const { return Driver().IsImageType(0); }

const char* SDKStdDitherC::GetDisabledValue() const { return Translate("None"); }

// ---- Palettes ----

const SDKStdLongDesc& SDKStdColorReductMethodC::Desc() noexcept { return kColorReductDesc; }

SDKChoicePtrC SDKStdColorReductMethodC::GetChoices() const {
  // Bit 1 of the options adds method 2, the optimized palette, and the default remains 3, the
  // fixed one.
  if (F().m_PaletteOptions & 2u) return SDKStdRange(2, 3, 1, 3, GetChoiceManager());
  return One(3);
}

bool SDKStdColorReductMethodC::IsAvailable() const {
  return (F().m_PaletteOptions & 1u) && LongOf(kPhotoMetric, 0) == 3;
}

const SDKStdLongDesc& SDKStdColorMapC::Desc() noexcept { return kColorMapDesc; }

SDKChoicePtrC SDKStdColorMapC::GetChoices() const {
  // Three colours for each palette entry: 3 times 16 is 48 and 3 times 256 is 768.
  const int32_t count = LongOf(kBitsPerSample, 1) == 4 ? 48 : 768;
  return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(0), SDKRatC(65535), SDKRatC(1), SDKRatC(0), count,
                                              GetChoiceManager());
}

// The map is calculated at each read from the depth and the scan bits, so a value stored in the
// tag is not what is returned.
int32_t SDKStdColorMapC::GetLong(int32_t i) const {
  return SDKStdColorMapValue(i, LongOf(kBitsPerSample, 1), LongOf(kScanBitsPerPixel, 0));
}

// The map lists all reds, then all greens, then all blues. An index outside the map and an entry
// beyond the defined colours both give 0, so unused entries are black.
int32_t SDKStdColorMapValue(int32_t i, int32_t bitsPerSample, int32_t scanBitsPerPixel) {
  if (i < 0) return 0;
  if (bitsPerSample == 4) {
    if (i >= 48) return 0;
    const int32_t p = i % 16;
    // One bit for each colour makes 8 colours, which fill the first half of the 16 entries. Entry
    // 4 is binary 100: index 4 gives 65535 for red, while 20 and 36 give 0 for green and blue, so
    // the entry is pure red.
    if (p >= 8) return 0;
    const int bit = 2 - i / 16;  // red bit 2, green bit 1, blue bit 0
    return ((p >> bit) & 1) ? 65535 : 0;
  }
  if (i >= 768) return 0;
  const int32_t index = i % 256;
  const int32_t colour = i / 256;  // 0 red, 1 green, 2 blue
  if (scanBitsPerPixel == 6) {
    // Four levels a colour: 64 entries.
    if (index >= 64) return 0;
    // The entry number is read as three base-4 digits, red first. Entry 27 has the digits 1, 2 and
    // 3, so its colours are 21845, 43690 and 65535; the top level 3 times 21845 reaches exactly
    // 65535.
    const int32_t level = colour == 0 ? index / 16 : colour == 1 ? (index % 16) / 4 : index % 4;
    return level * 21845;
  }
  // Six levels a colour: the 216 entries of the colour cube.
  if (index >= 216) return 0;
  // The same in base 6, used for every scan depth other than 6. Entry 100 has the digits 2, 4 and
  // 4 and gives 26214, 52428 and 52428. Entry 215 has 5 in each place and is white, as 5 times
  // 13107 is 65535.
  const int32_t level = colour == 0 ? index / 36 : colour == 1 ? (index % 36) / 6 : index % 6;
  return level * 13107;
}
