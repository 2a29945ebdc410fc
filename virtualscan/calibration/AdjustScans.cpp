// The calibration's measurements: every one is a short scan of the device's reference strip with a
// 12-bit window one adjustment height long, the lamps off (window 0xFF) or on (0xFE). The raw lines
// go through the device filter's own steps (separate, widen) and are averaged into one 16-bit line
// per side, whose minimum or maximum is the sensor level of the measurement.

#include <algorithm>
#include <vector>

#include "virtualscan/VsError.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/calibration/AdjustData.h"
#include "virtualscan/cdb/ScanPages.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/log/COxaLog.h"

namespace {

using enum AdjustField;

// Measures sensor levels by writing an adjustment page to the device, scanning a few lines and
// reducing them to one averaged line per side. MeasureSensorLevel is the common path: it goes
// through ScanAdjustLines to ScanAdjustImage and ReduceToOneLine and leaves its numbers in the
// Current entries, from where the four callers at the end copy them to their own entries.
// PrepareAdjustOneline has to come first, since the raster is sized from the 12-bit depth it
// stores in the SCANNER windows, and RestoreAdjustOneline afterwards returns the device to the
// full window.
constexpr int32_t kEndOfPageData = -4700;
constexpr uint32_t kDefaultAdjustLines = 8;
constexpr uint8_t kDarkWindow = 0xFF;
constexpr uint8_t kLightWindow = 0xFE;
constexpr uint32_t kLightScan = 0x0001;
// A flag to combine with kLightScan: the lamp fields of the page are used as they are and the
// power is recorded as -1.
constexpr uint32_t kKeepLamps = 0x8000;
constexpr int32_t kSaturatingPower = 8191;

// The level of one side's averaged line and of its three colour planes.
struct LineLevels {
  int32_t level = 0;
  // Stays 0 for lines that are not three planes in line order, including pixel-ordered colour.
  std::array<int32_t, 3> color{};
};

// Takes the maxima or the minima of a 16-bit line. The overall level is the extreme of the three
// plane values, or of the whole line where there are no planes; an empty raster gives zeros.
LineLevels LevelsOf(COxaImageRaster& line, bool maxima) {
  LineLevels out;
  const VSImageInfo& info = line.Info();
  const auto* v = reinterpret_cast<const uint16_t*>(line.GetBuffer());
  const uint64_t held = line.GetSize() / 2;
  if (!v || held == 0) return out;
  auto extreme = [&](uint64_t first, uint64_t count) {
    // Clips the range to the samples actually held, so a plane that starts past the end gives 0
    // instead of an outside read.
    count = first < held ? std::min(count, held - first) : 0;
    if (count == 0) return 0;
    const auto [lo, hi] = std::minmax_element(v + first, v + first + count);
    return static_cast<int32_t>(maxima ? *hi : *lo);
  };
  if (info.Spp == 3 && info.Order == LINE_ORDER) {
    // Sync counts bytes while v counts 16-bit samples, hence the halving: with Sync 5100 the
    // planes start at samples 0, 2550 and 5100.
    for (uint32_t c = 0; c < 3; ++c) out.color[c] = extreme(uint64_t{c} * (info.Sync / 2), info.Width);
    out.level = maxima ? *std::max_element(out.color.begin(), out.color.end())
                       : *std::min_element(out.color.begin(), out.color.end());
  } else {
    out.level = extreme(0, uint64_t{info.Spp} * info.Width);
  }
  return out;
}

}  // namespace

int32_t COxaVSBrisko::PrepareAdjustOneline() {
  // A configured 0 still scans one line, which keeps the window length and the raster height from
  // becoming 0.
  const uint32_t lines = std::max<uint32_t>(1, m_GeneralKey.GetDWord("AdjustScanLine", kDefaultAdjustLines));
  if (IsPlaten()) {
    if (const int32_t r = WaitPlatenReady(); r != 0) return r;
  }
  const uint32_t sides = IsDuplex() ? kSideCount : 1;
  for (uint32_t side = FRONT; side < sides; ++side) {
    // The depth goes into the stored window because CreateAdjustRaster reads it there. The short
    // length below goes into a copy, so the stored window keeps the real page length for
    // RestoreAdjustOneline.
    if (!Window(SCANNER, side).SetDataContent(WindowField::BitsPerPixel, 12)) {
      Log().WriteLine("COxaVSBrisko::PrepareAdjustOneline m_WindowData [SCANNER] [nSide].SetDataContent("
                      "COxaWindowData::BitsPerPixel, 12) failed");
      return kVsInvalid;
    }
    COxaWindowData window = Window(SCANNER, side);
    const uint64_t yres = Window(SCANNER, FRONT).GetDataContent(WindowField::YResolution);
    // Converts lines to window units: 8 lines at 300 dpi with 1200 units per inch are 8 * 1200 /
    // 300 = 32. A resolution of 0 gives 0 and is refused below.
    const uint64_t length = yres != 0 ? uint64_t{lines} * GetMUD() / yres : 0;
    if (length == 0 || length > UINT32_MAX ||
        !window.SetDataContent(WindowField::Length, static_cast<uint32_t>(length))) {
      Log().WriteLine("COxaVSBrisko::PrepareAdjustOneline setWin[nSide].SetDataContent(COxaWindowData::Length, "
                      "nLengthMin * m_ModeSelect.GetMUD() / setWin[FRONT].GetYResolution()) failed");
      return kVsInvalid;
    }
    if (const int32_t r = DeviceWrite(COxaSetWindowCDB(), window); r != 0) return r;
  }
  return 0;
}

// Sends the stored windows again at 8 bits; their lengths were never shortened, so this also ends
// the short adjustment window.
int32_t COxaVSBrisko::RestoreAdjustOneline() {
  if (IsPlaten()) {
    if (const int32_t r = WaitPlatenReady(); r != 0) return r;
  }
  const uint32_t sides = IsDuplex() ? kSideCount : 1;
  for (uint32_t side = FRONT; side < sides; ++side) {
    if (!Window(SCANNER, side).SetDataContent(WindowField::BitsPerPixel, 8)) {
      Log().WriteLine("COxaVSBrisko::RestoreAdjustOneline m_WindowData [SCANNER] [side].SetDataContent("
                      "COxaWindowData::BitsPerPixel, 8) failed");
      return kVsInvalid;
    }
    if (const int32_t r = DeviceWrite(COxaSetWindowCDB(), Window(SCANNER, side)); r != 0) return r;
  }
  return 0;
}

// Lays out the raster in one of three ways: both sides in one line for duplex, one side in planes
// for a simplex feeder scan, and interleaved colour samples for the platen. A zero measurement
// unit leads to a width of 0 and is refused.
int32_t COxaVSBrisko::CreateAdjustRaster(COxaImageRaster& raster) {
  const COxaWindowData& w = Window(SCANNER, FRONT);
  const uint64_t mud = GetMUD();
  const uint32_t xres = w.GetDataContent(WindowField::XResolution);
  const uint64_t pixels = mud != 0 ? uint64_t{w.GetDataContent(WindowField::Width)} * xres / mud : 0;
  const uint64_t bits = w.GetDataContent(WindowField::BitsPerPixel);
  const bool color = w.GetDataContent(WindowField::ImageComposition) == COxaWindowData::kCompositionColor;
  const uint32_t lines = std::max<uint32_t>(1, m_GeneralKey.GetDWord("AdjustScanLine", kDefaultAdjustLines));
  VSImageInfo info = EmptyImageInfo();
  info.Height = lines;
  info.Bps = static_cast<uint32_t>(bits);
  info.Spp = color ? 3 : 1;
  info.Order = LINE_ORDER;
  info.XRes = xres;
  info.YRes = w.GetDataContent(WindowField::YResolution);
  uint64_t width = pixels, sync = 0;
  if (IsDuplex()) {
    width = 2 * pixels;
    // Rounds up to whole 16-bit words, as the other two branches do: 2 * 2551 pixels of 12 bits
    // are 61224 bits, rounded to 61232, or 7654 bytes.
    sync = ((bits * width + 15) & ~uint64_t{15}) / 8;
  } else if (!IsPlaten()) {
    sync = ((bits * pixels + 15) / 8) & ~uint64_t{1};
  } else {
    // The platen delivers all samples of a pixel together, so the line bytes include the three
    // colours and the order changes to match.
    sync = ((bits * (color ? 3 : 1) * pixels + 15) / 8) & ~uint64_t{1};
    info.Order = PIXEL_ORDER;
  }
  if (width == 0 || sync == 0 || sync > UINT32_MAX / 4 || width > UINT32_MAX) return kVsRefused;
  info.Width = static_cast<uint32_t>(width);
  info.Sync = static_cast<uint32_t>(sync);
  return raster.CreateImageEx(info) ? 0 : kVsRefused;
}

// Starts the scan, reads the lines and then sends the object position command. The caller's raster
// is touched at the very end, so a failed scan leaves it as it was.
int32_t COxaVSBrisko::ScanAdjustImage(COxaImageRaster& raster, uint8_t windowIdentifier) {
  Log().WriteLine("COxaVSBrisko::ScanAdjustImage");
  if (IsPlaten()) {
    if (const int32_t r = WaitPlatenReady(); r != 0) return r;
  }
  const bool duplex = IsDuplex();
  COxaScanCDB cdb;
  COxaScanData windows;
  // One window identifier is sent per side. Duplex uses the same value for both, except that 0 for
  // the front is paired with 1 for the back; the dark and light values 0xFF and 0xFE go out twice.
  if (!cdb.SetDataContent(ScanCdbField::TransferLength, duplex ? 2 : 1) || !windows.SetSize(duplex ? 2 : 1) ||
      !windows.SetDataContent(ScanDataField::FrontWindow, windowIdentifier) ||
      (duplex && !windows.SetDataContent(ScanDataField::BackWindow, windowIdentifier == 0 ? 1 : windowIdentifier))) {
    return kVsRefused;
  }
  if (const int32_t r = DeviceWrite(cdb, windows); r != 0) return r;
  COxaImageRaster local;
  if (CreateAdjustRaster(local) != 0) return kVsRefused;
  // Reaching the end of the page data is an accepted outcome of such a short scan; other codes
  // stop the measurement.
  if (const int32_t r = ExecReadImage(local); r != 0 && r != kEndOfPageData) return r;
  if (const int32_t r = DeviceNone(COxaObjectPositionCDB()); r != 0) return r;
  return raster.Attach(local) ? 0 : kVsRefused;
}

// In simplex the back raster is left alone. In duplex the sides must be separated before the
// averaging, which would otherwise work on lines holding both.
int32_t COxaVSBrisko::ScanAdjustLines(COxaImageRaster& front, COxaImageRaster& back, uint8_t windowIdentifier) {
  if (const int32_t r = ScanAdjustImage(front, windowIdentifier); r != 0) return r;
  std::unique_ptr<COxaFilter> made = CreateFilterObject();
  // The filter steps used here belong to the derived class, so another kind of filter is refused.
  // The pointer is borrowed from made and must not outlive it.
  auto* filter = dynamic_cast<COxaBriskoFilter*>(made.get());
  if (!filter) return kVsRefused;
  if (IsDuplex()) {
    if (!filter->Separate(front, back) || !filter->ImageExtend12To16(front, FIRST_IMAGE, SCANNER, DRIVER, FRONT) ||
        !filter->ImageExtend12To16(back, FIRST_IMAGE, SCANNER, DRIVER, BACK)) {
      return kVsRefused;
    }
    if (const int32_t r = ReduceToOneLine(front); r != 0) return r;
    return ReduceToOneLine(back);
  }
  if (!filter->ImageExtend12To16(front, FIRST_IMAGE, SCANNER, DRIVER, FRONT)) return kVsRefused;
  return ReduceToOneLine(front);
}

// Averages the lines column by column into the first line and keeps that line alone. A raster of
// another depth than 16 bits skips the averaging, so its first line is taken as scanned.
int32_t COxaVSBrisko::ReduceToOneLine(COxaImageRaster& raster) {
  const VSImageInfo info = raster.Info();
  if (info.Bps == 16) {
    const uint64_t stride = ImageLineBytes(info);
    const uint64_t columns = stride / 2;
    // Checked before any sample is read, since the loops below trust the line count and stride.
    if (info.Height == 0 || stride * info.Height > raster.GetSize()) return kVsRefused;
    auto* v = reinterpret_cast<uint16_t*>(raster.GetBuffer());
    std::vector<uint64_t> sums(columns, 0);
    for (uint32_t y = 0; y < info.Height; ++y) {
      const uint16_t* line = v + y * columns;
      for (uint64_t x = 0; x < columns; ++x) sums[x] += line[x];
    }
    // The first line is overwritten once all sums are complete. Division truncates: 100, 101 and
    // 101 add up to 302 and give 100.
    for (uint64_t x = 0; x < columns; ++x) v[x] = static_cast<uint16_t>(sums[x] / info.Height);
  }
  const uint32_t availWidth = GetPixelWidth(FRONT, SCANNER);
  Log().Write("img.Width() = %d, AvailWidth = %d", static_cast<int>(info.Width), static_cast<int>(availWidth));
  VSImageInfo one = info;
  one.Image = nullptr;
  // The width may shrink, but one still carries the old Sync, Spp and Order, so the planes are
  // looked for where they were.
  one.Width = std::min(info.Width, availWidth);
  one.Height = 1;
  const uint64_t keep = std::min<uint64_t>(ImageLineBytes(info), raster.GetSize());
  COxaImageRaster line;
  if (one.Width == 0 || !line.CreateImageEx(one)) return kVsRefused;
  std::copy_n(raster.GetBuffer(), std::min<uint64_t>(keep, line.GetSize()), line.GetBuffer());
  return raster.Attach(line) ? 0 : kVsRefused;
}

// Saves the page, sets the lamps unless told to keep them, sends the page, scans and stores the
// levels as Current entries. Every exit after the save restores the page in data. Nothing is
// written back to the device, which still holds the measuring values on return.
int32_t COxaVSBrisko::MeasureSensorLevel(COxaAdjustData& data, int32_t lamp, uint32_t flags) {
  SavePage(data);
  if ((flags & kKeepLamps) == 0) {
    // The range includes the opposite-side LEDs, so one power applies to every lamp of the side.
    SetDataContentRange(data, Feeder_Front_LED_Red, Feeder_Front_OppositeLED_Blue, lamp);
    SetDataContentRange(data, Feeder_Back_LED_Red, Feeder_Back_OppositeLED_Blue, lamp);
  }
  if (const int32_t r = DeviceWrite(COxaSetAdjustDataCDB(), data); r != 0) {
    RestorePage(data);
    return r;
  }
  COxaImageRaster front, back;
  if (const int32_t r = ScanAdjustLines(front, back, (flags & kLightScan) ? kLightWindow : kDarkWindow); r != 0) {
    RestorePage(data);
    return r;
  }
  // A light scan is judged by its brightest sample and a dark scan by its darkest.
  const bool maxima = (flags & kLightScan) != 0;
  const int32_t power = (flags & kKeepLamps) ? -1 : lamp;
  const bool duplex = IsDuplex();
  // Simplex leaves the back entries at their earlier values.
  for (uint32_t side = FRONT; side < (duplex ? kSideCount : 1); ++side) {
    const LineLevels levels = LevelsOf(side == FRONT ? front : back, maxima);
    const uint32_t first = side == FRONT ? Current_Front : Current_Back;
    AdjustEntryOf(data, first) = {.power = power, .level = levels.level};
    for (uint32_t c = 0; c < 3; ++c) AdjustEntryOf(data, first + 1 + c) = {.power = power, .level = levels.color[c]};
  }
  if (duplex) {
    Log().Write("Front Level = %d(Lamp = %d), Back Level = %d(Lamp = %d)", GetSensorLevel(data, Current_Front), power,
                GetSensorLevel(data, Current_Back), power);
  } else {
    Log().Write("Front Level = %d(Lamp = %d)", GetSensorLevel(data, Current_Front), power);
  }
  // Dumped before the restore, so the trace shows the lamp values the measurement really used.
  DumpAdjustData(data);
  RestorePage(data);
  return 0;
}

// Power 0 with no flags selects the dark window and the minimum. The Current entries have to be
// copied now, as the next measurement overwrites them.
int32_t COxaVSBrisko::GetSensorDarkLevel(COxaAdjustData& data) {
  Log().WriteLine("COxaVSBrisko::GetSensorDarkLevel");
  if (const int32_t r = MeasureSensorLevel(data, 0, 0); r != 0) return r;
  AdjustEntryOf(data, Dark_Front) = AdjustEntryOf(data, Current_Front);
  AdjustEntryOf(data, Dark_Back) = AdjustEntryOf(data, Current_Back);
  DumpAdjustData(data);
  return 0;
}

int32_t COxaVSBrisko::GetSensorSaturateLevel(COxaAdjustData& data) {
  Log().WriteLine("COxaVSBrisko::GetSensorSaturateLevel");
  if (const int32_t r = MeasureSensorLevel(data, kSaturatingPower, kLightScan); r != 0) return r;
  AdjustEntryOf(data, Saturate_Front) = AdjustEntryOf(data, Current_Front);
  AdjustEntryOf(data, Saturate_Back) = AdjustEntryOf(data, Current_Back);
  DumpAdjustData(data);
  return 0;
}

// A negative lamp keeps the page's own lamp powers, and SaveReferenceDark then records the LED
// values instead of -1. A value such as 400 is set on all lamps and recorded as it is.
int32_t COxaVSBrisko::GetLightDarkLevel(COxaAdjustData& data, int32_t lamp) {
  Log().WriteLine("COxaVSBrisko::GetLightDarkLevel");
  if (const int32_t r = MeasureSensorLevel(data, lamp, lamp < 0 ? kKeepLamps | kLightScan : kLightScan); r != 0) {
    return r;
  }
  SaveReferenceDark(data);
  DumpAdjustData(data);
  return 0;
}

// Measures with the page's current lamps, so the reference entries pair each level with the LED
// power that produced it.
int32_t COxaVSBrisko::GetSensorReferenceLevel(COxaAdjustData& data) {
  Log().WriteLine("COxaVSBrisko::GetSensorReferenceLevel");
  if (const int32_t r = MeasureSensorLevel(data, -1, kKeepLamps | kLightScan); r != 0) return r;
  SaveReference(data);
  DumpAdjustData(data);
  return 0;
}
