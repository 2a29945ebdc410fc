// The M-470's side of the scan thread: the raster of one READ piece, the padding of a page shorter
// than its window, the result pages after every page, and the line statistics of the calibration.

#include <algorithm>
#include <cstring>

#include "platform/time/Clock.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/log/COxaLog.h"

namespace {

// Sizes and allocates the raster for one READ, tops up a page that came in shorter than its
// window, and queues the results that follow the page image. Blank pieces come from the same
// CreateImageRasterObject, so their geometry follows the current window settings. Images and
// result pages leave through PushScan as owned messages, in the order the functions run, while
// panel bytes gather in m_PanelData under a lock. The line statistics stand apart: they read
// 16-bit samples out of a given raster and keep no state.
constexpr uint32_t kColorComposition = COxaWindowData::kCompositionColor;
constexpr uint32_t kPaperQualifier = 4;
// The device's answer while it has no paper length yet. PushPaperSize replaces it with
// kLengthNeverKnown, which stays positive when read as a signed 32-bit number, where 0xFFFFFFFF
// would read as -1.
constexpr uint32_t kLengthUnknown = 0xFFFFFFFF;
constexpr uint32_t kLengthNeverKnown = 0x7FFFFFFF;

struct PieceGeometry {
  uint32_t px = 0;        // pixels of one side's line
  uint32_t spp = 1;
  uint32_t bits = 0;
  uint32_t sync = 0;      // one side's plane line, whole 32-bit words
};

// Two 16-bit samples of the raster's first line, read in its own byte order.
uint16_t Sample(const uint8_t* line, uint32_t i) {
  uint16_t v;
  // Copying the bytes keeps the read defined at odd addresses, and the size_t product keeps the
  // offset from wrapping at 32 bits.
  std::memcpy(&v, line + 2 * size_t{i}, sizeof v);
  return v;
}

}  // namespace

// Derives the line bytes from the front SCANNER window, then fits in as many lines as the transfer
// limit allows, forced to an even count of at least two. Null comes back when the measurement unit
// is 0, a line is empty, one side's plane line exceeds the limit or the allocation fails, so
// callers have to test the result.
std::unique_ptr<COxaImageRaster> COxaVSBrisko::CreateImageRasterObject(bool cleared) {
  const COxaWindowData& window = Window(SCANNER, FRONT);
  const uint32_t mud = GetMUD();
  if (mud == 0) return nullptr;
  const uint32_t xres = window.GetDataContent(WindowField::XResolution);
  const uint32_t yres = window.GetDataContent(WindowField::YResolution);
  const uint32_t bits = window.GetDataContent(WindowField::BitsPerPixel);
  // Window widths count in units of 1/mud inch: with mud 1200, a width of 10200 at 300 dpi gives
  // 10200 * 300 / 1200 = 2550 pixels. The product is formed in 64 bits because it can pass 32.
  const uint64_t px = uint64_t{window.GetDataContent(WindowField::Width)} * xres / mud;
  const uint32_t spp = window.GetDataContent(WindowField::ImageComposition) == kColorComposition ? 3 : 1;
  // Rounds the line up to whole 32-bit words: 2551 pixels of 12 bits are 30612 bits, or 3826.5
  // bytes, and become 3828.
  uint64_t sync = (bits * px + 31) / 8 / 4 * 4;
  const uint32_t most = GetMaxTransferBytes();
  if (sync == 0 || sync > most) return nullptr;
  uint64_t width = px;
  // A duplex line carries both sides, so width and line bytes are worked out again for 2 * px.
  // Rounding happens once, on the doubled line.
  if (IsDuplex()) {
    width = 2 * px;
    sync = (2 * px * bits + 31) / 8 / 4 * 4;
  }
  // A line holds spp planes of sync bytes each. Colour duplex at 2550 pixels and 8 bits takes 3 *
  // 5100 = 15300 bytes, so a limit of 262144 gives 17 lines, which the evenness rule below turns
  // into 16.
  uint64_t height = most / (spp * sync);
  // With automatic size or deskew detection a piece covers at least about 10 mm of paper, and this
  // minimum takes precedence over the transfer limit. At 150 dpi 150 * 100 / 254 is 59, raised to
  // the even 60.
  if (IsAutoSize(SCANNER) || IsDeskewDetect(DRIVER)) {
    uint64_t tenMm = uint64_t{yres} * 100 / 254;
    if (tenMm % 2 != 0) ++tenMm;
    if (height <= tenMm) height = tenMm;
  }
  // An odd count loses its last line. A count of 1 therefore drops to 0 and is lifted to 2 by the
  // next test.
  if (height % 2 != 0) {
    Log().WriteLine("Height needs a additional line for 4byte transfer.");
    --height;
  }
  if (height == 0) {
    Log().WriteLine("Height needs at least two lines.");
    height = 2;
  }
  VSImageInfo info = EmptyImageInfo();
  info.Width = static_cast<uint32_t>(width);
  info.Height = static_cast<uint32_t>(height);
  info.Sync = static_cast<uint32_t>(sync);
  info.Bps = bits;
  info.Spp = spp;
  info.Order = LINE_ORDER;
  info.XRes = xres;
  info.YRes = yres;
  Log().Write("%s : Width=%d, Height=%d, Sync=%d, Bps=%d, Spp=%d, XRes=%d, YRes=%d, Order=%d, Image=%08Xh, Size=%d",
              "CreateImageRasterObject", info.Width, info.Height, info.Sync, info.Bps, info.Spp, info.XRes, info.YRes,
              info.Order, 0u, info.Size);
  auto raster = std::make_unique<COxaImageRaster>();
  if (!raster->CreateImageEx(info, cleared)) {
    Log().WriteLine("CreateImageEx failed");
    return nullptr;
  }
  Log().Write("CreateImageSize = %d", raster->GetSize());
  return raster;
}

// Queues blank pieces until completed, the image bytes already delivered for the page, reaches the
// byte count of the full window. False means an automatic-size scan, a zero measurement unit, or a
// piece that could not be made or queued; pieces queued before such a failure stay queued.
bool COxaVSBrisko::AddBlankSpace(uint64_t completed) {
  if (IsAutoSize(SCANNER)) return false;
  const bool duplex = IsDuplex();
  const int64_t offset = duplex ? GetCutOffsetLines() : 0;
  const COxaWindowData& window = Window(SCANNER, FRONT);
  const uint32_t mud = GetMUD();
  if (mud == 0) return false;
  const uint32_t bits = window.GetDataContent(WindowField::BitsPerPixel);
  const uint64_t px = uint64_t{window.GetDataContent(WindowField::Width)} *
                      window.GetDataContent(WindowField::XResolution) / mud;
  const bool color = window.GetDataContent(WindowField::ImageComposition) == kColorComposition;
  const uint32_t spp = color ? 3 : 1;
  // One side's plane line is padded to 32 bits, multiplied by the planes and, in duplex, doubled,
  // which gives the bytes of one complete scan line.
  uint64_t sync = (bits * px + 31) / 32 * 32 * spp / 8;
  if (duplex) sync *= 2;
  const uint64_t lines = uint64_t{window.GetDataContent(WindowField::Length)} *
                         window.GetDataContent(WindowField::YResolution) / mud;
  // The cut offset may be negative, so the sum is formed in signed arithmetic and held at 0. Cast
  // straight to unsigned, a negative sum would become an enormous length and the loop would go on
  // queuing pieces.
  const uint64_t required = static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(lines) + offset, 0)) * sync;
  Log().Write("COxaVSBrisko::AddBlankSpace Sync=%dBytes Offset=%dLines Length=%dLines", static_cast<int>(sync),
              static_cast<int>(offset), static_cast<int>(lines));
  Log().Write("COxaVSBrisko::AddBlankSpace Required=%dBytes Completed=%dBytes", static_cast<int>(required),
              static_cast<int>(completed));
  // Counts byte pairs, since fill writes two bytes per step. In simplex px / 2 pairs cover one
  // side's line, in duplex twice as many cover both sides.
  const uint32_t units = static_cast<uint32_t>(px / 2) * (duplex ? 2 : 1);
  while (required > completed) {
    std::unique_ptr<COxaImageRaster> piece = CreateImageRasterObject();
    if (!piece) {
      Log().WriteLine("COxaVSBrisko::AddBlankSpace Create ImgMsg Error.");
      return false;
    }
    piece->SetBlankSpace(true);
    completed += piece->GetSize();
    // The last piece is cut to end exactly at the window's length. With 100000 bytes required and
    // 90000 completed, a piece of 15000 overshoots by 5000 and is shortened to 10000; setting
    // completed to required then ends the loop.
    if (completed > required) {
      const uint64_t excess = completed - required;
      piece->SetHeightFromSize(static_cast<uint32_t>(piece->GetSize() - excess));
      completed = required;
    }
    const ShadingAverage& f = m_ShadingAvarage[FRONT];
    const ShadingAverage& b = m_ShadingAvarage[BACK];
    Log().Write("COxaVSBrisko::AddBlankSpace m_ShadingAvarage[0].wRed=%d m_ShadingAvarage[0].wGreen=%d "
                "m_ShadingAvarage[0].wBlue=%d",
                f.wRed, f.wGreen, f.wBlue);
    Log().Write("COxaVSBrisko::AddBlankSpace m_ShadingAvarage[1].wRed=%d m_ShadingAvarage[1].wGreen=%d "
                "m_ShadingAvarage[1].wBlue=%d",
                b.wRed, b.wGreen, b.wBlue);
    uint8_t* bytes = piece->GetBuffer();
    const uint32_t size = piece->GetSize();
    // Writes 8-bit samples, front and back alternating in duplex and the front value twice in
    // simplex. The shift by 4 reduces a 12-bit average to its upper eight bits, so 0xFA0 becomes
    // 0xFA.
    auto fill = [&](uint8_t* at, uint32_t count, uint16_t front, uint16_t back) {
      const auto fb = static_cast<uint8_t>(front >> 4);
      const auto bb = static_cast<uint8_t>((duplex ? back : front) >> 4);
      for (uint32_t u = 0; u < count; ++u) {
        at[2 * u] = fb;
        at[2 * u + 1] = bb;
      }
    };
    if (bytes && color && sync != 0) {
      for (uint64_t at = 0; at + sync <= size; at += sync) {
        const uint64_t plane = uint64_t{units} * 2;
        // Three 8-bit planes have to fit into the line. At a depth below 8 bits they may not, and
        // the piece is then sent without this fill rather than written past its line.
        if (3 * plane > sync) break;
        fill(bytes + at, units, f.wRed, b.wRed);
        fill(bytes + at + plane, units, f.wGreen, b.wGreen);
        fill(bytes + at + 2 * plane, units, f.wBlue, b.wBlue);
      }
    } else if (bytes) {
      // A gray piece has no planes to keep apart, so the whole buffer is filled in one run.
      fill(bytes, size / 2, f.wGray, b.wGray);
    }
    if (!PushScan(std::make_unique<COxaImgMsg>(OXA_MSG_IMAGE, std::move(piece)))) {
      Log().WriteLine("COxaVSBrisko::AddBlankSpace Create Push Error.");
      return false;
    }
  }
  Log().WriteLine("COxaVSBrisko::AddBlankSpace Exit");
  return true;
}

// Runs the steps in a fixed order and stops at the first nonzero code, so a consumer meets the
// result pages in this sequence. Pages queued before a failure are not taken back.
int32_t COxaVSBrisko::PushScannerResults() {
  if (const int32_t r = PushAutoSizeResult(); r != 0) return r;
  if (const int32_t r = PushMarginResult(); r != 0) return r;
  if (const int32_t r = PushDetectColorOrGray(); r != 0) return r;
  if (const int32_t r = PushPaperSize(); r != 0) return r;
  if (const int32_t r = PushDetectSlant(); r != 0) return r;
  return CollectPanelData();
}

// Queues a page of the given size under the tag without asking the device for anything. The name
// in who only serves the trace.
int32_t COxaVSBrisko::PushEmptyResult(uint32_t size, uint32_t tag, const char* who) {
  auto page = std::make_unique<COxaReadData>();
  if (!page->SetSize(size)) {
    Log().Write("COxaVSBrisko::%s readData->SetSize(%u) failed", who, size);
    return kVsInvalid;
  }
  if (!PushScan(std::make_unique<COxaTagPtrMsg<COxaReadData>>(tag, std::move(page)))) {
    Log().Write("COxaVSBrisko::%s m_qScanImage.Push((COxaMsg *)msg) failed", who);
    return kVsInvalid;
  }
  return 0;
}

int32_t COxaVSBrisko::PushDetectColorOrGray() {
  if (!IsDetectColorOrGray()) return 0;
  return PushEmptyResult(COxaReadData::kColorOrGrayPageSize, OXA_DETECT_COLOR_OR_GRAY_RESULT, "PushDetectColorOrGray");
}

// Asks the DRIVER settings, because ChangeAddOnData sets DeskewDetect to 0 in the page kept for
// the SCANNER.
int32_t COxaVSBrisko::PushDetectSlant() {
  if (!IsDeskewDetect(DRIVER)) return 0;
  return PushEmptyResult(COxaReadData::kSlantPageSize, OXA_DETECT_SLANT_RESULT, "PushDetectSlant");
}

// Polls the device for the paper length and queues the size page. A read that still fails at the
// last attempt is not an error for the page: nothing is queued and 0 is returned, so the remaining
// results still follow.
int32_t COxaVSBrisko::PushPaperSize() {
  Log().WriteLine("COxaVSLorvin::PushPaperSize() start");
  if (!IsDeskewDetect(DRIVER) && !IsAutoSize(SCANNER)) {
    Log().WriteLine("!IsDeskewDetect(DRIVER) && !IsAutoSize(SCANNER)");
    return 0;
  }
  COxaReadCDB cdb(COxaReadCDB::SizeResult, kPaperQualifier);
  cdb.SetTransferLength(COxaReadData::kSizePageSize);
  auto page = std::make_unique<COxaReadData>();
  if (!page->SetSize(cdb.GetTransferLength())) {
    Log().WriteLine("COxaVSBrisko::PushPaperSize readData->SetSize(readCDB.GetTransferLength()) failed");
    return kVsInvalid;
  }
  page->SetDataContent(ReadDataField::Length, 0);
  Log().WriteLine("get paper length start");
  int32_t result = 0;
  for (uint32_t read = 0; read < kPaperSizeReads; ++read) {
    result = DeviceRead(cdb, *page);
    if (result == 0 && page->GetDataContent(ReadDataField::Length) != kLengthUnknown) break;
    // Reached after a failed read or an unknown length. If this was the last attempt and the read
    // itself succeeded, the page goes out with this marker as its length.
    page->SetDataContent(ReadDataField::Length, kLengthNeverKnown);
    // No wait after the last attempt, since nothing would be read after it.
    if (read + 1 < kPaperSizeReads) platform::GetClock().SleepMs(kPaperSizeWaitMs);
  }
  Log().WriteLine("get paper length end");
  if (result != 0) {
    Log().WriteLine("COxaVSLorvin::PushPaperSize() end");
    return 0;
  }
  if (!PushScan(std::make_unique<COxaTagPtrMsg<COxaReadData>>(OXA_PAPER_SIZE_RESULT, std::move(page)))) {
    Log().WriteLine("COxaVSBrisko::PushPaperSize m_qScanImage.Push((COxaMsg *)msg) failed");
    return kVsInvalid;
  }
  Log().WriteLine("COxaVSLorvin::PushPaperSize() end");
  return 0;
}

int32_t COxaVSBrisko::CollectPanelData() {
  std::array<uint8_t, kPanelBytes> page{};
  // A ten-byte READ command whose transfer length sits in bytes 6 to 8. Just the lowest of them is
  // filled, so kPanelBytes must not exceed 255.
  const COxaCdbData read{0x28, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(kPanelBytes), 0x00};
  if (const int32_t result = DeviceRead(read.Data(), page.data(), kPanelBytes); result != 0) return result;
  // Taken after the device read, so a slow transfer does not hold up other users of the panel
  // data.
  std::lock_guard lock(m_PanelLock);
  // Bits accumulate: a page with 0x01 followed by one with 0x04 leaves 0x05, so a short event
  // between two collections is not lost.
  for (uint32_t i = 0; i < kPanelBytes; ++i) m_PanelData[i] |= page[i];
  return 0;
}

// ---- line statistics ----

namespace {

// The first line's planes: one for a gray or pixel-ordered raster, three of Width samples for a
// planar colour one. Null when the raster is too short for its line.
const uint8_t* FirstLine(COxaImageRaster& raster, uint32_t& samples, bool& planar) {
  const VSImageInfo& info = raster.Info();
  planar = info.Spp != 1 && info.Order != 0;
  samples = planar ? info.Width : info.Width * info.Spp;
  // The third plane starts at 2 * Sync and needs Width samples of two bytes. With Sync 5100 and
  // Width 2550 that is 10200 + 5100 = 15300 bytes.
  const uint64_t need = planar ? 2 * uint64_t{info.Sync} + 2 * uint64_t{info.Width} : 2 * uint64_t{samples};
  if (samples == 0 || raster.GetSize() < need) return nullptr;
  return raster.GetBuffer();
}

// Finds the sample of the first line that wins under better. The colour outputs are written for a
// planar raster alone; otherwise they keep the caller's values, and a raster too short for its
// line yields 0.
template <class Better>
uint16_t LineExtreme(COxaImageRaster& raster, uint16_t& red, uint16_t& green, uint16_t& blue, Better better) {
  uint32_t samples = 0;
  bool planar = false;
  const uint8_t* line = FirstLine(raster, samples, planar);
  if (!line) return 0;
  if (!planar) {
    uint16_t best = Sample(line, 0);
    for (uint32_t i = 1; i < samples; ++i) best = better(Sample(line, i), best) ? Sample(line, i) : best;
    return best;
  }
  uint16_t* outs[] = {&red, &green, &blue};
  uint16_t overall = 0;
  for (uint32_t p = 0; p < 3; ++p) {
    const uint8_t* plane = line + size_t{p} * raster.Info().Sync;
    uint16_t best = Sample(plane, 0);
    for (uint32_t i = 1; i < samples; ++i) best = better(Sample(plane, i), best) ? Sample(plane, i) : best;
    *outs[p] = best;
    // The first plane is taken without comparing, because the initial 0 would win every search for
    // a minimum.
    overall = p == 0 || better(best, overall) ? best : overall;
  }
  return overall;
}

}  // namespace

uint16_t COxaVSBrisko::GetLineMaxRGB(COxaImageRaster& raster, uint16_t& red, uint16_t& green, uint16_t& blue) {
  return LineExtreme(raster, red, green, blue, [](uint16_t a, uint16_t b) { return a > b; });
}

uint16_t COxaVSBrisko::GetLineMinRGB(COxaImageRaster& raster, uint16_t& red, uint16_t& green, uint16_t& blue) {
  return LineExtreme(raster, red, green, blue, [](uint16_t a, uint16_t b) { return a < b; });
}

// The per-colour minima are discarded; the overall one already spans the planes.
uint16_t COxaVSBrisko::GetLineMin(COxaImageRaster& raster) {
  uint16_t r = 0, g = 0, b = 0;
  return GetLineMinRGB(raster, r, g, b);
}

// Covers the whole buffer, all lines and any padding included, unlike the first-line functions
// above. An absent or empty buffer gives 0, and an odd last byte is ignored.
uint16_t COxaVSBrisko::GetBufferMax(COxaImageRaster& raster) {
  const uint8_t* bytes = raster.GetBuffer();
  const uint32_t n = raster.GetSize() / 2;
  uint16_t best = 0;
  for (uint32_t i = 0; bytes && i < n; ++i) best = std::max(best, Sample(bytes, i));
  return best;
}
