// The calibration before every batch: reuse of a recent result, or the full sequence of adjustment
// scans, registers and shading lines; the manual registers from the registry; the background levels
// from the white line; and the widening of the duplex windows to the union of both sides' areas.

#include <algorithm>

#include "virtualscan/VsError.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/calibration/AdjustData.h"
#include "virtualscan/calibration/CalibrationTraces.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/log/COxaLog.h"

namespace {

using enum AdjustField;

// ScanShading hands these window values to ScanAdjustImage: 0xFF for the black line, 0xFE for the
// white one.
constexpr uint8_t kDarkWindow = 0xFF;
constexpr uint8_t kLightWindow = 0xFE;
constexpr uint32_t kDefaultTimeSpan = 300;

struct ManualLight {
  AdjustField field;
  const char* name;
};

// SetAdjustDataFromRegistry walks this table in both modes. Colour uses field and name, gray uses
// field alone, so an LED missing here would keep its earlier power in either mode.
constexpr ManualLight kManualColor[] = {
    {.field = Feeder_Front_LED_Red, .name = "FeederColorLight.Front.Red"},
    {.field = Feeder_Front_LED_Green, .name = "FeederColorLight.Front.Green"},
    {.field = Feeder_Front_LED_Blue, .name = "FeederColorLight.Front.Blue"},
    {.field = Feeder_Front_OppositeLED_Red, .name = "FeederColorLight.FrontOp.Red"},
    {.field = Feeder_Front_OppositeLED_Green, .name = "FeederColorLight.FrontOp.Green"},
    {.field = Feeder_Front_OppositeLED_Blue, .name = "FeederColorLight.FrontOp.Blue"},
    {.field = Feeder_Back_LED_Red, .name = "FeederColorLight.Back.Red"},
    {.field = Feeder_Back_LED_Green, .name = "FeederColorLight.Back.Green"},
    {.field = Feeder_Back_LED_Blue, .name = "FeederColorLight.Back.Blue"},
    {.field = Feeder_Back_OppositeLED_Red, .name = "FeederColorLight.BackOp.Red"},
    {.field = Feeder_Back_OppositeLED_Green, .name = "FeederColorLight.BackOp.Green"},
    {.field = Feeder_Back_OppositeLED_Blue, .name = "FeederColorLight.BackOp.Blue"},
};

}  // namespace

// Returns 0 on success or the code of the first step that fails, and no later step runs after a
// failure. The cache is therefore stored only after a sequence that went through to the end.
int32_t COxaVSBrisko::AdjustImageSensor() {
  Log().WriteLine("COxaVSBrisko::AdjustImageSensor() Start");
  // Before the driver's first window (the batch preparation of binding) there is no scan to
  // calibrate for: the adjustment window would be made of nothing.
  const bool noWindow = m_Binding || !Window(SCANNER, FRONT).HoldsField(WindowField::BitsPerPixel);
  if (noWindow) Log().WriteLine("COxaVSBrisko::AdjustImageSensor() no scanner window yet");
  if (noWindow || m_GeneralKey.GetDWord("CancelAdjustImageSensor", 0) != 0) {
    // Skipping counts as success, so the lines of an earlier calibration are emptied here;
    // otherwise they would pass for the result of this one.
    for (uint32_t side = FRONT; side < kSideCount; ++side) {
      m_ShadingBlack[side].SetSize(0);
      m_ShadingWhite[side].SetSize(0);
    }
    return 0;
  }
  COxaAdjustData data;
  // Starting values for the page. A manual flatbed run writes only the front gain and offset, so
  // the back side is sent with the 0 and 128 set here.
  data.SetDataContent(Feeder_Front_Gain, 0);
  data.SetDataContent(Feeder_Back_Gain, 0);
  data.SetDataContent(Feeder_Front_Offset, 128);
  data.SetDataContent(Feeder_Back_Offset, 128);
  DumpAdjustData(data);
  const uint32_t span = m_GeneralKey.GetDWord("ReAdjustmentTimeSpan", kDefaultTimeSpan);
  // Restore comes last because it writes into data, so it runs only when a cache exists, is recent
  // enough and a batch is in progress. A successful reuse sends the registers and makes no scan;
  // if any condition fails, the full sequence follows.
  if (m_AdjustCache && !m_AdjustCache->IsExpired(span) && IsBatchProcessing() && m_AdjustCache->Restore(data)) {
    return SendAdjustData(data);
  }
  // Pairs with RestoreAdjustOneline below. The shading scans lie between the two as well, so a new
  // scanning step belongs before the restore.
  if (const int32_t r = PrepareAdjustOneline(); r != 0) return r;
  if (m_GeneralKey.GetDWord("ManualAdjustAnaproSwitchOn", 0) != 0) {
    SetAdjustDataFromRegistry(data);
  } else {
    Log().WriteLine("Auto adjust");
    DumpAdjustData(data);
    // The offset is adjusted twice: the first pass precedes light and gain, and the second works
    // with the values those two steps have left in data.
    if (const int32_t r = AdjustAnaproOffset(data); r != 0) return r;
    if (const int32_t r = AdjustLight(data); r != 0) return r;
    if (const int32_t r = AdjustAnaproGain(data); r != 0) return r;
    if (const int32_t r = AdjustAnaproOffset(data); r != 0) return r;
    DumpAdjustData(data);
  }
  // Must precede the shading scans so that both lines are taken with the final registers. The
  // manual branch depends on it, since SetAdjustDataFromRegistry only fills the page and sends
  // nothing.
  if (const int32_t r = SendAdjustData(data); r != 0) return r;
  if (const int32_t r = ScanShadingBlack(); r != 0) return r;
  if (const int32_t r = ScanShadingWhite(); r != 0) return r;
  if (const int32_t r = RestoreAdjustOneline(); r != 0) return r;
  if (const int32_t r = StoreAdjustCache(data); r != 0) return r;
  Log().WriteLine("COxaVSBrisko::AdjustImageSensor() End");
  return 0;
}

bool COxaVSBrisko::CreateDriverProcess() {
  // While the flag is set, any AdjustImageSensor call made from the base method takes the early
  // exit and reports success without scanning.
  m_Binding = true;
  const bool made = COxaVSNuv::CreateDriverProcess();
  m_Binding = false;
  return made;
}

int32_t COxaVSBrisko::SendAdjustData(COxaAdjustData& data) {
  // With the switch at 0 nothing is sent and 0 is returned, so AdjustImageSensor goes on to the
  // shading scans as usual.
  if (m_GeneralKey.GetDWord("EnableAnaproAdjustment", 1) == 0) return 0;
  return DeviceWrite(COxaSetAdjustDataCDB(), data);
}

int32_t COxaVSBrisko::SetAdjustDataFromRegistry(COxaAdjustData& data) {
  const COxaRegistry& key = m_GeneralKey;
  if (Window(SCANNER, FRONT).GetDataContent(WindowField::ImageComposition) == COxaWindowData::kCompositionColor) {
    const uint32_t all = key.GetDWord("FeederColorLight", 4000);
    // The common value is the default for each single LED. With FeederColorLight at 3000 and only
    // FeederColorLight.Front.Red set, to 3500, the front red LED gets 3500 and the other eleven
    // get 3000.
    for (const ManualLight& m : kManualColor) data.SetDataContent(m.field, key.GetDWord(m.name, all));
  } else {
    // Gray gives all twelve LEDs one power; the names in the table are not read.
    const uint32_t gray = key.GetDWord("FeederGrayLight", 1000);
    for (const ManualLight& m : kManualColor) data.SetDataContent(m.field, gray);
  }
  if (IsPlaten()) {
    data.SetDataContent(Feeder_Front_Offset, key.GetDWord("FlatbedOffset", 109));
    data.SetDataContent(Feeder_Front_Gain, key.GetDWord("FlatbedGain", 100));
  } else {
    // Two levels of default: a side's own value wins, then the value common to both sides, then 0.
    const uint32_t offset = key.GetDWord("FeederOffset", 0), gain = key.GetDWord("FeederGain", 0);
    data.SetDataContent(Feeder_Front_Offset, key.GetDWord("FeederOffset.Front", offset));
    data.SetDataContent(Feeder_Back_Offset, key.GetDWord("FeederOffset.Back", offset));
    data.SetDataContent(Feeder_Front_Gain, key.GetDWord("FeederGain.Front", gain));
    data.SetDataContent(Feeder_Back_Gain, key.GetDWord("FeederGain.Back", gain));
  }
  return 0;
}

int32_t COxaVSBrisko::ScanShadingBlack() { return ScanShading(false); }
int32_t COxaVSBrisko::ScanShadingWhite() { return ScanShading(true); }

// Scans with the dark or light window, splits a duplex image into its sides, widens the samples to
// 16 bits and reduces each side to one line before handing it to the member arrays. The white pass
// also refreshes the background averages.
int32_t COxaVSBrisko::ScanShading(bool white) {
  const char* name = white ? "ShadingWhite" : "ShadingBlack";
  COxaImageRaster raw;
  if (const int32_t r = ScanAdjustImage(raw, white ? kLightWindow : kDarkWindow); r != 0) return r;
  calibtrace::DumpLine(name, raw);
  std::array<COxaImageRaster, 2>& targets = white ? m_ShadingWhite : m_ShadingBlack;
  // Both sides are emptied even for a simplex scan, so the back keeps no line from an earlier
  // duplex run, and a refusal further down leaves no old line behind either.
  for (COxaImageRaster& t : targets) t.SetSize(0);
  std::unique_ptr<COxaFilter> made = CreateFilterObject();
  // made keeps ownership and filter only borrows it. A null object or a filter of another class
  // both end as a null pointer here and are refused.
  auto* filter = dynamic_cast<COxaBriskoFilter*>(made.get());
  if (!filter) return kVsRefused;
  const bool duplex = IsDuplex();
  if (duplex) {
    COxaImageRaster back;
    // Separate moves the back side out into back and leaves the front in raw, so it has to run
    // before either side is widened with its own side argument.
    if (!filter->Separate(raw, back) || !filter->ImageExtend12To16(raw, FIRST_IMAGE, SCANNER, DRIVER, FRONT) ||
        !filter->ImageExtend12To16(back, FIRST_IMAGE, SCANNER, DRIVER, BACK)) {
      return kVsRefused;
    }
    if (const int32_t r = ReduceToOneLine(raw); r != 0) return r;
    if (const int32_t r = ReduceToOneLine(back); r != 0) return r;
    if (!white) {
      calibtrace::DumpLine("ShadingBlack front", raw);
      calibtrace::DumpLine("ShadingBlack back", back);
    }
    if (!targets[FRONT].Attach(raw) || !targets[BACK].Attach(back)) return kVsRefused;
  } else {
    if (!filter->ImageExtend12To16(raw, FIRST_IMAGE, SCANNER, DRIVER, FRONT)) return kVsRefused;
    if (const int32_t r = ReduceToOneLine(raw); r != 0) return r;
    calibtrace::DumpLine(name, raw);
    if (!targets[FRONT].Attach(raw)) return kVsRefused;
  }
  if (white) {
    // Resetting both sides first leaves the back average at 0 after a simplex scan. The black pass
    // does not touch the averages.
    m_ShadingAvarage = {};
    CalcBackGrouundAvarageLevel(m_ShadingWhite[FRONT], FRONT);
    if (duplex) CalcBackGrouundAvarageLevel(m_ShadingWhite[BACK], BACK);
  }
  return 0;
}

void COxaVSBrisko::CalcBackGrouundAvarageLevel(COxaImageRaster& raster, uint32_t side) {
  if (side >= kSideCount) return;
  const VSImageInfo& info = raster.Info();
  const auto* v = reinterpret_cast<const uint16_t*>(raster.GetBuffer());
  // Counts 16-bit samples, not bytes, and bounds every read in mean whatever width the header
  // claims.
  const uint64_t held = raster.GetSize() / 2;
  const uint64_t w = info.Width;
  ShadingAverage& avg = m_ShadingAvarage[side];
  // Averages w samples from first, dropping the fraction: 100, 200, 300 and 401 sum to 1001 and
  // give 250. Samples past the end of the buffer count as 0, because the divisor stays w. A width
  // of 0 gives 0 instead of a division by zero.
  auto mean = [&](uint64_t first, const char* trace) -> uint16_t {
    uint32_t sum = 0;  // a line of 12-bit samples sums within 32 bits
    for (uint64_t i = first; v && i < first + w && i < held; ++i) sum += v[i];
    Log().Write(trace, static_cast<int>(sum));
    return w != 0 ? static_cast<uint16_t>(static_cast<double>(sum) / static_cast<double>(w)) : 0;
  };
  if (info.Spp == 3) {
    const bool planes = info.Order == LINE_ORDER;
    // In line order the three colours lie one after another, Sync bytes apart. The index counts
    // 16-bit samples, hence the halving: a Sync of 10000 puts green at sample 5000 and blue at
    // 10000.
    const uint64_t stride = planes ? info.Sync / 2 : w;
    avg.wRed = mean(0, "Sum Red : %d");
    avg.wGreen = mean(stride, "Sum Green : %d");
    avg.wBlue = mean(2 * stride, "Sum Blue : %d");
  } else if (info.Spp == 1) {
    avg.wGray = mean(0, "Sum Gray : %d");
  }
  Log().Write("COxaVSBrisko::CalcBackGrouundAvarageLevel[%s] Red:%d Green:%d Blue:%d Gray:%d",
              side == FRONT ? "Front" : "Back", avg.wRed, avg.wGreen, avg.wBlue, avg.wGray);
}

int32_t COxaVSBrisko::StoreAdjustCache(const COxaAdjustData& data) {
  // The cache object is made on the first completed calibration, which is why AdjustImageSensor
  // checks the pointer before using it.
  if (!m_AdjustCache) m_AdjustCache = std::make_unique<COxaAdjustCache>(*this);
  m_AdjustCache->Store(data);
  return 0;
}

// Returns true when there is nothing to widen as well as after a successful change; false means
// the new area was impossible or a window refused a value.
bool COxaVSBrisko::DuplexAreaChangeWindowData() {
  if (!IsDuplex() || IsAutoSize(DRIVER) || !IsDuplexWindowOffCentre()) return true;
  Log().WriteLine("COxaVSBrisko::DuplexAreaChangeWindowData start");
  // Signed 64-bit values let the differences below go negative instead of wrapping round.
  const int64_t maxWidth = GetMaxWidth(SCANNER);
  COxaWindowData& front = Window(SCANNER, FRONT);
  COxaWindowData& back = Window(SCANNER, BACK);
  const int64_t frontUlx = front.GetDataContent(WindowField::ULX), frontWidth = front.GetDataContent(WindowField::Width);
  const int64_t backUlx = back.GetDataContent(WindowField::ULX), backWidth = back.GetDataContent(WindowField::Width);
  // A back area past the device's width mirrors to nothing left of it: it starts at 0.
  const int64_t mirroredStart = std::max<int64_t>(0, maxWidth - backUlx - backWidth);
  // The back is mirrored into front coordinates before the union. With a maximum of 10000, a front
  // at 1000 of width 4000 and a back at 4000 of width 4000, the back covers 2000 to 6000, so both
  // windows get ULX 1000 and Width 5000.
  const int64_t newUlx = std::min(mirroredStart, frontUlx);
  const int64_t newEnd = std::max(frontUlx + frontWidth, maxWidth - backUlx);
  const int64_t newWidth = newEnd - newUlx;
  Log().Write("COxaVSBrisko::DuplexAreaChangeWindowData old ULX = %d, new ULX = %d, old Width = %d, new Width = %d",
              static_cast<int>(frontUlx), static_cast<int>(newUlx), static_cast<int>(frontWidth),
              static_cast<int>(newWidth));
  // Checked before the casts below, which would otherwise turn a negative or oversized width into
  // a plausible 32-bit one.
  if (newWidth <= 0 || newWidth > UINT32_MAX) return false;
  for (COxaWindowData* w : {&front, &back}) {
    if (!w->SetDataContent(WindowField::ULX, static_cast<uint32_t>(newUlx)) ||
        !w->SetDataContent(WindowField::Width, static_cast<uint32_t>(newWidth))) {
      return false;
    }
  }
  return true;
}
