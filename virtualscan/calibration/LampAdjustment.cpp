// The three adjustments of the automatic calibration: the analog offsets from a dark scan, the
// twelve LED powers from five measurements, the analog gains from a light scan. The lamp adjustment
// always measures in colour without drop-out or emphasis on the device; its mode handler switches
// the device there and back, on every path out of the adjustment.

#include <algorithm>
#include <cstdio>
#include <string>

#include "virtualscan/VsError.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/calibration/AdjustData.h"
#include "virtualscan/calibration/AnaproRegisters.h"
#include "virtualscan/calibration/CalibrationTraces.h"
#include "virtualscan/calibration/LampPower.h"
#include "virtualscan/log/COxaLog.h"

namespace {

using enum AdjustField;

// The window numbers handed to ScanAdjustLines: this one for the scan whose minima set the
// offsets, the next for the scan whose maxima set the gains.
constexpr uint8_t kDarkWindow = 0xFF;
constexpr uint8_t kLightWindow = 0xFE;
constexpr uint32_t kColorComposition = COxaWindowData::kCompositionColor;
// The largest power an LED field holds.
constexpr uint32_t kLedPowerMax = 0xFFFF;

// Minimum and maximum of a 16-bit line: of every sample of a gray line, of each plane of a colour
// line stored plane by plane (the extreme of the three).
int32_t LineExtreme(COxaImageRaster& line, bool maxima) {
  const VSImageInfo& info = line.Info();
  const auto* v = reinterpret_cast<const uint16_t*>(line.GetBuffer());
  const uint64_t held = line.GetSize() / 2;
  // A line without samples counts as level 0 for a minimum as well as a maximum.
  if (!v || held == 0) return 0;
  // Only line-ordered colour is split into planes. Any other layout is read as one run of Spp x
  // Width samples.
  const bool planes = info.Spp == 3 && info.Order == LINE_ORDER;
  // Sync is the byte distance from one plane to the next, halved here to samples. It can exceed
  // Width, and the padding between them must stay out of the result, as zeros there would pull a
  // minimum down to 0.
  const uint64_t stride = planes ? info.Sync / 2 : 0;
  const uint64_t count = planes ? info.Width : uint64_t{info.Spp} * info.Width;
  // Starts at the end of the 16-bit range that any sample can replace: 0 for a maximum, 65535 for
  // a minimum.
  int32_t best = maxima ? 0 : 0xFFFF;
  for (uint32_t p = 0; p < (planes ? 3u : 1u); ++p) {
    const uint64_t first = p * stride;
    // Cuts a plane that runs past the buffer. With 2500 samples held, a stride of 1000 and a width
    // of 900, the planes contribute 900, 900 and 500 samples; a plane that starts beyond the end
    // contributes none.
    const uint64_t n = first < held ? std::min(count, held - first) : 0;
    for (uint64_t i = 0; i < n; ++i) best = maxima ? std::max<int32_t>(best, v[first + i]) : std::min<int32_t>(best, v[first + i]);
  }
  return best;
}

// Extremes of the samples of a pixel-interleaved line by group (groups samples in turn).
template <size_t Groups>
std::array<int32_t, Groups> GroupExtremes(COxaImageRaster& line, uint64_t count, bool maxima) {
  std::array<int32_t, Groups> best{};
  // These start values are also what the caller gets when there is nothing to read: 0 for maxima,
  // 65535 for minima.
  best.fill(maxima ? 0 : 0xFFFF);
  const auto* v = reinterpret_cast<const uint16_t*>(line.GetBuffer());
  // The caller's count comes from the line's width, so it is limited to the samples the buffer
  // holds.
  count = std::min<uint64_t>(count, line.GetSize() / 2);
  for (uint64_t i = 0; v && i < count; ++i) {
    // Sample i belongs to group i % Groups. With three groups, samples 0, 3, 6 go to the first
    // colour and 1, 4, 7 to the second; with two groups, neighbouring columns alternate.
    int32_t& b = best[i % Groups];
    b = maxima ? std::max<int32_t>(b, v[i]) : std::min<int32_t>(b, v[i]);
  }
  return best;
}

// A value of the "\General" key whose default is the value before it in its chain.
uint32_t Chained(const COxaRegistry& key, std::initializer_list<const char*> names, uint32_t first) {
  uint32_t value = first;
  // The most specific name comes last and wins. With a first value of 2730, a first name set to
  // 2800 and a second one not set, the result is 2800.
  for (const char* name : names) value = key.GetDWord(name, value);
  return value;
}

}  // namespace

// The lamp adjustment's mode handler: the scan switched to colour without drop-out or emphasis on
// the device for the measurements, and back as the driver set it when the adjustment ends.
class CLightAdjustModeHandler {
 public:
  // Records the driver's settings in the converter before it overwrites them, because the
  // destructor and the power calculation both need the original values. Composition and drop-out
  // are switched separately, each with its own flag telling the destructor what to put back.
  explicit CLightAdjustModeHandler(COxaVSBrisko& scanner) : m_Scanner(scanner) {
    LampPowerConverter& c = m_Converter;
    c.m_orgColorMode = scanner.GetColorMode(FRONT, SCANNER);
    const uint32_t sides = scanner.IsDuplex() ? kSideCount : 1;
    if (c.m_orgColorMode != COxaSetting::kColor) {
      bool sent = true;
      // Both window records are changed even for a one-sided scan, but only the sides in use are
      // sent to the device. The destructor keeps to the same split.
      for (uint32_t side = FRONT; side < kSideCount; ++side) {
        scanner.Window(SCANNER, side).SetDataContent(WindowField::ImageComposition, kColorComposition);
      }
      // Stops at the first window the device refuses, and the flag below is set only when all of
      // them were accepted.
      for (uint32_t side = FRONT; side < sides && sent; ++side) {
        sent = scanner.DeviceWrite(COxaSetWindowCDB(), scanner.Window(SCANNER, side)) == 0;
      }
      m_WindowsChanged = sent;
    }
    c.m_XResolution = scanner.Window(SCANNER, FRONT).GetDataContent(WindowField::XResolution);
    COxaDefineScanModeData& page = scanner.FilterControl(SCANNER);
    // A page without this field is left alone: nothing is cleared or sent, and the destructor has
    // no drop-out setting to restore.
    if (!page.HoldsField(ScanModeField::BackEmphasisColor)) return;
    for (uint32_t side = FRONT; side < sides; ++side) {
      const ScanModeField dropField = side == FRONT ? ScanModeField::FrontDropOutColor : ScanModeField::BackDropOutColor;
      const ScanModeField emphField =
          side == FRONT ? ScanModeField::FrontEmphasisColor : ScanModeField::BackEmphasisColor;
      const uint32_t drop = page.GetDataContent(dropField), emphasis = page.GetDataContent(emphField);
      // A side with neither setting has nothing to clear. If this holds for both sides, no page is
      // sent at all.
      if (drop == 0 && emphasis == 0) continue;
      // Packs the two settings into one code: 1 to 3 for a drop-out colour, 4 to 6 for an emphasis
      // colour. Emphasis 2 becomes 5, and the destructor turns 5 back into emphasis 2. Drop-out
      // takes precedence when both are set.
      uint32_t mode = 0;
      if (drop == 0) mode = emphasis >= 1 && emphasis <= 3 ? emphasis + 3 : 0;
      else if (drop <= 3) mode = drop;
      c.m_Mode[side] = mode;
      page.SetDataContent(dropField, 0);
      page.SetDataContent(emphField, 0);
      c.m_ModesChanged = true;
    }
    // One page carries the fields of both sides, so it is sent once, after the loop has cleared
    // them all.
    if (c.m_ModesChanged) SendDropOutPage();
  }

  // Undoes the constructor's changes from the saved mode and codes. It runs on early error returns
  // too, and the results of its device writes are dropped, since a destructor has no way to return
  // them.
  ~CLightAdjustModeHandler() {
    COxaVSBrisko& s = m_Scanner;
    // The side count is asked for again and not stored, so duplex must not change while the
    // handler lives, or other sides would be restored than were switched.
    const uint32_t sides = s.IsDuplex() ? kSideCount : 1;
    if (m_WindowsChanged) {
      static constexpr uint32_t kComposition[] = {0, 2, 5};
      // The saved colour mode picks the entry; the limit keeps modes above 2 on the last one
      // instead of reading past the table.
      const uint32_t composition = kComposition[std::min<uint32_t>(m_Converter.m_orgColorMode, 2)];
      for (uint32_t side = FRONT; side < kSideCount; ++side) {
        s.Window(SCANNER, side).SetDataContent(WindowField::ImageComposition, composition);
      }
      for (uint32_t side = FRONT; side < sides; ++side) s.DeviceWrite(COxaSetWindowCDB(), s.Window(SCANNER, side));
    }
    if (m_Converter.m_ModesChanged) {
      COxaDefineScanModeData& page = s.FilterControl(SCANNER);
      for (uint32_t side = FRONT; side < sides; ++side) {
        const uint32_t mode = m_Converter.m_Mode[side];
        // Codes 1 to 3 go back into the drop-out field and 4 to 6, less 3, into the emphasis
        // field. Code 0 writes nothing, so a side that had neither setting keeps its zeros.
        if (mode >= 1 && mode <= 3) {
          page.SetDataContent(side == FRONT ? ScanModeField::FrontDropOutColor : ScanModeField::BackDropOutColor, mode);
        } else if (mode >= 4 && mode <= 6) {
          page.SetDataContent(side == FRONT ? ScanModeField::FrontEmphasisColor : ScanModeField::BackEmphasisColor,
                              mode - 3);
        }
      }
      SendDropOutPage();
    }
  }
  // A copy would run the restoring writes a second time, and possibly while the first handler's
  // measurements still go on.
  CLightAdjustModeHandler(const CLightAdjustModeHandler&) = delete;
  CLightAdjustModeHandler& operator=(const CLightAdjustModeHandler&) = delete;

  // The reference points into the handler, so it is valid only as long as the handler is.
  LampPowerConverter& Converter() { return m_Converter; }

 private:
  void SendDropOutPage() {
    COxaDefineScanModeData& page = m_Scanner.FilterControl(SCANNER);
    COxaDefineScanModeCDB cdb;
    // The command announces how many bytes of page data follow, so the length is taken from the
    // very page that is sent with it.
    cdb.SetDataContent(DefineScanModeCdbField::ParameterListLength, page.GetSize());
    m_Scanner.DeviceWrite(cdb, page);
  }

  // Not owned. The scanner must outlive the handler, because the destructor still writes to the
  // device through it; AdjustLight ensures this by keeping the handler on its stack.
  COxaVSBrisko& m_Scanner;
  // Holds the original colour mode, the resolution and the per-side codes, shared between the
  // restoring code here and the light power calculation.
  LampPowerConverter m_Converter;
  bool m_WindowsChanged = false;
};

// Measures the dark and saturated levels, derives a target level for each side, measures again at
// known reference powers, and has the power calculation fill in the LED fields from these levels.
// The first step that fails ends it with that step's result, and the handler then restores the
// scan mode.
int32_t COxaVSBrisko::AdjustLight(COxaAdjustData& data) {
  Log().WriteLine("COxaVSBrisko::AdjustLight");
  // Must stay ahead of the handler: on the platen nothing is measured, so the device should not be
  // switched to colour and back.
  if (IsPlaten()) return 0;
  CLightAdjustModeHandler handler(*this);
  // The dark and saturated levels come first because the targets below are computed from them.
  if (const int32_t r = GetSensorDarkLevel(data); r != 0) return r;
  if (const int32_t r = GetSensorSaturateLevel(data); r != 0) return r;
  const int32_t referenceDark = static_cast<int32_t>(m_GeneralKey.GetDWord("FeederReferenceDarkPower", 200));
  if (const int32_t r = GetLightDarkLevel(data, referenceDark); r != 0) return r;

  const int64_t rate = m_GeneralKey.GetDWord("LightTargetRate", 75);
  for (const bool front : {true, false}) {
    const int64_t dark = GetSensorLevel(data, front ? Dark_Front : Dark_Back);
    const int64_t saturate = GetSensorLevel(data, front ? Saturate_Front : Saturate_Back);
    // Used for the log line only; the stored target comes from LampTargetLevel. With dark 200,
    // saturation 3000 and a rate of 75, it is 200 + 2800 x 75 / 100 = 2300. The 64-bit type leaves
    // room for the product with the rate.
    const int64_t level = dark + (saturate - dark) * rate / 100;
    if (front) Log().Write("level:%d lblacklevel:%d lSensorLevel:%lld", static_cast<int>(saturate),
                           static_cast<int>(dark), static_cast<long long>(level));
    AdjustEntryOf(data, front ? Target_Front : Target_Back) = {
        .power = 0, .level = LampTargetLevel(static_cast<int32_t>(dark), static_cast<int32_t>(saturate),
                                             static_cast<uint32_t>(rate))};
  }

  const uint32_t xres = Window(SCANNER, FRONT).GetDataContent(WindowField::XResolution);
  // Read after the handler has set the composition, so it tells the mode the measurements run in,
  // not the one the driver chose.
  const bool color = Window(SCANNER, FRONT).GetDataContent(WindowField::ImageComposition) == kColorComposition;
  const COxaRegistry& key = m_GeneralKey;
  if (color) {
    // The sweep overwrites all the LED powers, so it has to run before the reference powers are
    // stored.
    if (const int32_t r = SweepLightPower(data); r != 0) return r;
    // Each default leans on a value read before it: blue falls back to green, and every opposite
    // LED to its own colour. With no key set, a resolution of 300 gives 1500 throughout, and
    // another one gives 3000 for red and 5000 for green and blue. Setting only green to 4000 moves
    // blue and both their opposite LEDs to 4000 as well.
    const uint32_t red = key.GetDWord("FeederReferencePower.Color.Red", xres == 300 ? 1500 : 3000);
    const uint32_t green = key.GetDWord("FeederReferencePower.Color.Green", xres == 300 ? 1500 : 5000);
    const uint32_t blue = key.GetDWord("FeederReferencePower.Color.Blue", green);
    const uint32_t redOp = key.GetDWord("FeederReferencePower.Color.Red.Op", red);
    const uint32_t greenOp = key.GetDWord("FeederReferencePower.Color.Green.Op", green);
    const uint32_t blueOp = key.GetDWord("FeederReferencePower.Color.Blue.Op", blue);
    for (const auto& [field, value] : {std::pair{Feeder_Front_LED_Red, red}, {Feeder_Back_LED_Red, red},
                                       {Feeder_Front_OppositeLED_Red, redOp}, {Feeder_Back_OppositeLED_Red, redOp},
                                       {Feeder_Front_LED_Green, green}, {Feeder_Back_LED_Green, green},
                                       {Feeder_Front_OppositeLED_Green, greenOp}, {Feeder_Back_OppositeLED_Green, greenOp},
                                       {Feeder_Front_LED_Blue, blue}, {Feeder_Back_LED_Blue, blue},
                                       {Feeder_Front_OppositeLED_Blue, blueOp}, {Feeder_Back_OppositeLED_Blue, blueOp}}) {
      data.SetDataContent(field, value);
    }
  } else {
    // Gray drives the three colours of an LED group with one power; the opposite group follows it
    // unless it has a value of its own.
    const uint32_t reference = key.GetDWord("FeederReferencePower", xres == 300 ? 500 : 1000);
    const uint32_t gray = key.GetDWord("FeederReferencePower.Gray", reference);
    const uint32_t grayOp = key.GetDWord("FeederReferencePower.Gray.Op", gray);
    for (const AdjustField f : {Feeder_Front_LED_Red, Feeder_Front_LED_Green, Feeder_Front_LED_Blue, Feeder_Back_LED_Red,
                                Feeder_Back_LED_Green, Feeder_Back_LED_Blue}) {
      data.SetDataContent(f, gray);
    }
    for (const AdjustField f : {Feeder_Front_OppositeLED_Red, Feeder_Front_OppositeLED_Green,
                                Feeder_Front_OppositeLED_Blue, Feeder_Back_OppositeLED_Red,
                                Feeder_Back_OppositeLED_Green, Feeder_Back_OppositeLED_Blue}) {
      data.SetDataContent(f, grayOp);
    }
  }
  // Measures with the powers just stored, so the calculation below can relate each known power to
  // the level it produced.
  if (const int32_t r = GetSensorReferenceLevel(data); r != 0) return r;
  if (color) {
    CalcColorLightPower(data, &handler.Converter());
  } else {
    CalcGrayLightPower(data, &handler.Converter());
  }
  Log().WriteLine("Feeder Light Adjustment end, send param to scanner.");
  DumpAdjustData(data);
  // The result is sent before the handler's destructor runs, so the device gets the new powers
  // first and its original scan mode afterwards.
  return DeviceWrite(COxaSetAdjustDataCDB(), data);
}

// "DebugLightPower": the reference levels of both sides over a range of lamp powers, one line a
// power. The highest power is kept within what an LED field holds, so that every step measures
// the power it names and the sweep ends.
int32_t COxaVSBrisko::SweepLightPower(COxaAdjustData& data) {
  const uint32_t highest = std::min<uint32_t>(m_GeneralKey.GetDWord("DebugLightPower", 0), kLedPowerMax);
  // Zero, the default, turns the sweep off; the data and the device are then left untouched.
  if (highest == 0) return 0;
  // A step of 0 would measure the same power forever.
  const uint32_t step = std::max<uint32_t>(1, m_GeneralKey.GetDWord("DebugLightPowerStep", 1));
  std::string text;
  int32_t result = 0;
  // Power 0 is measured too, and the highest power only if the step lands on it: a highest of 100
  // with a step of 30 measures 0, 30, 60 and 90.
  for (uint32_t p = 0; p <= highest && result == 0; p += step) {
    // Relies on the LED fields of a side lying next to each other in the enumeration, from the
    // first to the last one named here.
    SetDataContentRange(data, Feeder_Front_LED_Red, Feeder_Front_OppositeLED_Blue, static_cast<int32_t>(p));
    SetDataContentRange(data, Feeder_Back_LED_Red, Feeder_Back_OppositeLED_Blue, static_cast<int32_t>(p));
    result = GetSensorReferenceLevel(data);
    // A failed power gets no line, but the lines gathered before it still go to the file, and the
    // error goes to the caller.
    if (result != 0) break;
    char line[128];
    std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\t%d\t%d\r\n", static_cast<int>(p),
                  GetSensorLevel(data, ReferenceRed_Front), GetSensorLevel(data, ReferenceGreen_Front),
                  GetSensorLevel(data, ReferenceBlue_Front), GetSensorLevel(data, ReferenceRed_Back),
                  GetSensorLevel(data, ReferenceGreen_Back), GetSensorLevel(data, ReferenceBlue_Back));
    text += line;
  }
  calibtrace::WriteTraceFile("DebugLightPower.log", text);
  return result;
}

// Scans dark, compares each minimum with its target and stores corrected offset registers in the
// data. It does not send them to the device; that is left to a later write of the same data.
int32_t COxaVSBrisko::AdjustAnaproOffset(COxaAdjustData& data) {
  if (m_GeneralKey.GetDWord("EnableAnaproAdjustment", 1) == 0) return 0;
  Log().WriteLine("COxaVSBrisko::AdjustAnaproOffset");
  // The scan has to run with the registers held in the data, because the formulas correct exactly
  // those values.
  if (const int32_t r = DeviceWrite(COxaSetAdjustDataCDB(), data); r != 0) return r;
  COxaImageRaster front, back;
  if (const int32_t r = ScanAdjustLines(front, back, kDarkWindow); r != 0) return r;
  const int32_t offsetTarget = static_cast<int32_t>(m_GeneralKey.GetDWord("OffsetAdjTarget", 96));
  // The feeder target falls back to the general one, which is 96 if neither is set.
  const int32_t feederTarget = static_cast<int32_t>(m_GeneralKey.GetDWord("OffsetAdjTarget.Feeder", offsetTarget));
  // Corrects one side. The minTrace argument is used as a format string and must take exactly one
  // integer.
  auto feeder = [&](COxaImageRaster& line, AdjustField offset, AdjustField gain, const char* minTrace) {
    const int32_t minimum = LineExtreme(line, false);
    Log().Write(minTrace, minimum);
    const int32_t o = static_cast<int32_t>(data.GetDataContent(offset));
    const int32_t g = static_cast<int32_t>(data.GetDataContent(gain));
    Log().Write("GetOffsetRegister_Feeder start, mindata:%d, FeederFrontGain:%d, FeederFrontOffset:%d, "
                "OffsetAdjTarget:%d", minimum, g, o, feederTarget);
    // With a minimum of 196, a target of 96, an offset of 100 and a gain of 29, the correction is
    // 16.06, cut to 16, and the new offset is 84. The result lies in 0..255, so the unsigned cast
    // below cannot wrap.
    const int32_t value = GetOffsetRegister_Feeder(minimum, o, g, feederTarget);
    data.SetDataContent(offset, static_cast<uint32_t>(value));
    Log().Write("new Offset is %d", value);
  };
  const bool traceFiles = m_GeneralKey.GetDWord("TraceAnaproData", 0) != 0;
  // Duplex is finished entirely in this branch; the code after it deals with the front line alone.
  if (IsDuplex()) {
    calibtrace::DumpLine("Anapro Offset front", front);
    calibtrace::DumpLine("Anapro Offset back", back);
    feeder(front, Feeder_Front_Offset, Feeder_Front_Gain, "Front Min = %d");
    feeder(back, Feeder_Back_Offset, Feeder_Back_Gain, "Back Min = %d");
    if (traceFiles) {
      calibtrace::WriteTraceFile(calibtrace::DuplexOffsetFileName(), calibtrace::ColumnPairLines(front, back));
    }
    DumpAdjustData(data);
    return 0;
  }
  calibtrace::DumpLine("Anapro Offset", front);
  if (traceFiles) {
    calibtrace::WriteTraceFile("TraceAnaproOffsetData" + std::to_string(calibtrace::NextOffsetFileNumber()) + ".log",
                               calibtrace::SampleLines(front, front.Info().Width));
  }
  if (IsPlaten()) {
    const int32_t flatbed = static_cast<int32_t>(m_GeneralKey.GetDWord("OffsetAdjTarget.Flatbed", offsetTarget));
    const uint64_t width = front.Info().Width;
    if (GetColorMode(FRONT, SCANNER) == COxaSetting::kColor) {
      const uint32_t colorTarget = m_GeneralKey.GetDWord("OffsetAdjTarget.Flatbed.Color", flatbed);
      // The flatbed's colour samples are interleaved, so 3 x width of them cover the line, and
      // each colour gets its own minimum.
      const auto minima = GroupExtremes<3>(front, 3 * width, false);
      const char* names[3] = {"OffsetAdjTarget.Flatbed.Color.Red", "OffsetAdjTarget.Flatbed.Color.Green",
                              "OffsetAdjTarget.Flatbed.Color.Blue"};
      const AdjustField gains[3] = {Flatbed_Gain_Red, Flatbed_Gain_Green, Flatbed_Gain_Blue};
      const AdjustField offsets[3] = {Flatbed_Offset_Red, Flatbed_Offset_Green, Flatbed_Offset_Blue};
      for (int c = 0; c < 3; ++c) {
        const int32_t target = static_cast<int32_t>(m_GeneralKey.GetDWord(names[c], colorTarget));
        // The flatbed function takes gain before offset, the reverse of the feeder's order, and
        // all are plain integers, so a swap would compile. It also corrects upwards: 100 levels
        // above the target at gain 35 add 37 to the offset.
        data.SetDataContent(offsets[c], static_cast<uint32_t>(GetOffsetRegister_Flatbed(
                                            minima[c], static_cast<int32_t>(data.GetDataContent(gains[c])),
                                            static_cast<int32_t>(data.GetDataContent(offsets[c])), target)));
      }
    } else {
      const uint32_t grayTarget = m_GeneralKey.GetDWord("OffsetAdjTarget.Flatbed.Gray", flatbed);
      const auto minima = GroupExtremes<2>(front, 2 * width, false);
      // Group 0 holds the columns counted as odd from one, group 1 the even ones. Each is computed
      // from its own gain, offset and target.
      const int32_t odd = GetOffsetRegister_Flatbed(
          minima[0], static_cast<int32_t>(data.GetDataContent(Flatbed_Gain_Gray_Odd)),
          static_cast<int32_t>(data.GetDataContent(Flatbed_Offset_Gray_Odd)),
          static_cast<int32_t>(m_GeneralKey.GetDWord("OffsetAdjTarget.Flatbed.Gray.Odd", grayTarget)));
      const int32_t even = GetOffsetRegister_Flatbed(
          minima[1], static_cast<int32_t>(data.GetDataContent(Flatbed_Gain_Gray_Even)),
          static_cast<int32_t>(data.GetDataContent(Flatbed_Offset_Gray_Even)),
          static_cast<int32_t>(m_GeneralKey.GetDWord("OffsetAdjTarget.Flatbed.Gray.Even", grayTarget)));
      // Both column groups get the same register, the smaller of the two results.
      const uint32_t both = static_cast<uint32_t>(std::min(odd, even));
      data.SetDataContent(Flatbed_Offset_Gray_Odd, both);
      data.SetDataContent(Flatbed_Offset_Gray_Even, both);
    }
  } else {
    const int32_t minimum = LineExtreme(front, false);
    const int32_t o = static_cast<int32_t>(data.GetDataContent(Feeder_Front_Offset));
    const int32_t g = static_cast<int32_t>(data.GetDataContent(Feeder_Front_Gain));
    Log().Write("minData = %d, FeederFrontGain = %d, FeederFrontOffset = %d, OffsetAdjTarget = %d", minimum, g, o,
                feederTarget);
    data.SetDataContent(Feeder_Front_Offset, static_cast<uint32_t>(GetOffsetRegister_Feeder(minimum, o, g, feederTarget)));
  }
  DumpAdjustData(data);
  return 0;
}

// Works like the offset adjustment, but from a light scan and with maxima. Sending the data first
// also puts any offsets stored in it into effect before the gains are measured.
int32_t COxaVSBrisko::AdjustAnaproGain(COxaAdjustData& data) {
  if (m_GeneralKey.GetDWord("EnableAnaproAdjustment", 1) == 0) return 0;
  Log().WriteLine("COxaVSBrisko::AdjustAnaproGain");
  if (const int32_t r = DeviceWrite(COxaSetAdjustDataCDB(), data); r != 0) return r;
  COxaImageRaster front, back;
  if (const int32_t r = ScanAdjustLines(front, back, kLightWindow); r != 0) return r;
  const COxaRegistry& key = m_GeneralKey;
  const uint32_t base = key.GetDWord("GainAdjTarget", 2730);
  const bool color = GetSamplesPerPixel(SCANNER, FRONT) == 3;
  // The target goes from the general value, 2730 by default, through the feeder's to the one for
  // colour or gray, each standing in for the next if that is not set.
  const int32_t target = static_cast<int32_t>(
      Chained(key, {"GainAdjTarget.Feeder", color ? "GainAdjTarget.Feeder.Color" : "GainAdjTarget.Feeder.Gray"}, base));
  auto feeder = [&](COxaImageRaster& line, AdjustField gain) {
    const int32_t maximum = LineExtreme(line, true);
    const int32_t g = static_cast<int32_t>(data.GetDataContent(gain));
    Log().Write("GetGainRegister Start, maxData:%d, FeederFrontGain:%d, GainAdjustTarget:%d", maximum, g, target);
    // With a maximum of 2000, a target of 2730 and a gain of 29, the formula gives 2000 / 2730 x
    // 50 = 36.6, cut to 36, and the new register is 79 - 36 = 43. A line that is too dark thus
    // raises the register.
    const int32_t value = GetGainRegister(maximum, g, target);
    data.SetDataContent(gain, static_cast<uint32_t>(value));
    Log().Write("GatGainRegister End, GainRegister is %d", value);
  };
  if (IsDuplex()) {
    calibtrace::DumpLine("Anapro Gain front", front);
    calibtrace::DumpLine("Anapro Gain back", back);
    feeder(front, Feeder_Front_Gain);
    feeder(back, Feeder_Back_Gain);
    DumpAdjustData(data);
    return 0;
  }
  calibtrace::DumpLine("Anapro Gain", front);
  if (key.GetDWord("TraceAnaproData", 0) != 0) {
    // Lists every sample the line holds, whereas the offset trace stops after Width samples.
    calibtrace::WriteTraceFile("TraceAnaproGainData" + std::to_string(calibtrace::NextGainFileNumber()) + ".log",
                               calibtrace::SampleLines(front, front.GetSize() / 2));
  }
  if (IsPlaten()) {
    const uint32_t flatbed = key.GetDWord("GainAdjTarget.Flatbed", base);
    const uint64_t width = front.Info().Width;
    if (GetColorMode(FRONT, SCANNER) == COxaSetting::kColor) {
      const uint32_t colorTarget = key.GetDWord("GainAdjTarget.Flatbed.Color", flatbed);
      const auto maxima = GroupExtremes<3>(front, 3 * width, true);
      const char* names[3] = {"GainAdjTarget.Flatbed.Color.Red", "GainAdjTarget.Flatbed.Color.Green",
                              "GainAdjTarget.Flatbed.Color.Blue"};
      const AdjustField gains[3] = {Flatbed_Gain_Red, Flatbed_Gain_Green, Flatbed_Gain_Blue};
      for (int c = 0; c < 3; ++c) {
        // Each colour's register is read and replaced in the same step, so the result depends on
        // that colour's old gain and on no other.
        data.SetDataContent(gains[c], static_cast<uint32_t>(GetGainRegister(
                                          maxima[c], static_cast<int32_t>(data.GetDataContent(gains[c])),
                                          static_cast<int32_t>(key.GetDWord(names[c], colorTarget)))));
      }
    } else {
      const uint32_t grayTarget = key.GetDWord("GainAdjTarget.Flatbed.Gray", flatbed);
      const auto maxima = GroupExtremes<2>(front, width, true);
      const int32_t odd = GetGainRegister(maxima[0], static_cast<int32_t>(data.GetDataContent(Flatbed_Gain_Gray_Odd)),
                                          static_cast<int32_t>(key.GetDWord("GainAdjTarget.Flatbed.Gray.Odd", grayTarget)));
      const int32_t even = GetGainRegister(
          maxima[1], static_cast<int32_t>(data.GetDataContent(Flatbed_Gain_Gray_Even)),
          static_cast<int32_t>(key.GetDWord("GainAdjTarget.Flatbed.Gray.Even", grayTarget)));
      // The smaller register amplifies less, so taking it for both keeps the brighter column group
      // from being raised past what its own result allows.
      const uint32_t both = static_cast<uint32_t>(std::min(odd, even));
      data.SetDataContent(Flatbed_Gain_Gray_Odd, both);
      data.SetDataContent(Flatbed_Gain_Gray_Even, both);
    }
  } else {
    const int32_t maximum = LineExtreme(front, true);
    Log().Write("MaxData = %d", maximum);
    // The current gain is read as an argument before the new one is stored, so the correction
    // starts from the register the scan was made with.
    data.SetDataContent(Feeder_Front_Gain, static_cast<uint32_t>(GetGainRegister(
                                               maximum, static_cast<int32_t>(data.GetDataContent(Feeder_Front_Gain)),
                                               target)));
  }
  DumpAdjustData(data);
  return 0;
}
