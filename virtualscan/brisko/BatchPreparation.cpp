// What the M-470 needs before every batch: the last rewrite of its settings, the calibration steps,
// the batch filter with the shading lines and the driver-side stage.

#include <algorithm>
#include <string>

#include "virtualscan/VsError.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/calibration/LightCurve.h"
#include "virtualscan/calibration/ShadingFiles.h"
#include "virtualscan/filter/DebugText.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/pipeline/DriverProcess.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "virtualscan/settings/RegistryValues.h"

namespace {

// Turns the settings asked for into what the device is given, calibrates, and builds the filters
// that process the batch's images. The DRIVER copies hold the request, the SCANNER copies what the
// device last accepted, and the RESAMPLING copies serve the second pass over kept pages.
// PrepareScanSettings sends only pages that differ from the SCANNER copies. PrepareBatch runs the
// calibration and makes the driver-side stage, and CreateFilterObject gives the shading lines to
// the batch filter. That filter reads its colours and widths from the SCANNER copies, so they must
// be up to date before it is built.
constexpr uint32_t kColorComposition = COxaWindowData::kCompositionColor;

// Two pages are the same only when they have the same length and bytes: an empty copy is never the
// page the device was given.
bool SamePage(const COxaCdbData& a, const COxaCdbData& b) {
  const auto x = a.Bytes(), y = b.Bytes();
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

}  // namespace

// Stops at the first failure and returns its code. Windows or pages accepted by then stay recorded
// in their SCANNER copies, so a repeated call sends only the rest.
int32_t COxaVSBrisko::PrepareScanSettings() {
  Log().WriteLine("COxaVSBrisko::PrepareScanSettings start");
  if (const int32_t result = CheckScanSettings(); result != 0) return result;
  const COxaDefineScanModeData& addOn = AddOn(DRIVER);
  const bool resampling = addOn.HoldsField(ScanModeField::RemoveBackPageSetting) &&
                          addOn.GetDataContent(ScanModeField::ReSampling) == 1;
  const uint32_t sides = IsDuplex() ? kSideCount : 1;
  for (uint32_t side = FRONT; side < sides; ++side) {
    // The rewrite works on a copy, so that what ChangeSetWindow alters for the device does not
    // replace the driver's own request.
    COxaWindowData window = Window(DRIVER, side);
    if (!ChangeSetWindow(window)) {
      Log().WriteLine("COxaVSBrisko::PrepareScanSettings ChangeSetWindow(tmpSetWindow) failed");
      return kVsInvalid;
    }
    // These changes go to the DRIVER windows, not to the copy above, which is already rewritten
    // for the device. Both sides are changed even when only the front is scanned. The 8 bits are
    // set only where the window took the colour composition.
    if (resampling && (addOn.GetDataContent(ScanModeField::DetectColorOrGray) == 1 ||
                       addOn.GetDataContent(ScanModeField::RemoveBackPage) == 1)) {
      for (uint32_t s = FRONT; s < kSideCount; ++s) {
        if (Window(DRIVER, s).SetDataContent(WindowField::ImageComposition, kColorComposition)) {
          Window(DRIVER, s).SetDataContent(WindowField::BitsPerPixel, 8);
        }
      }
    }
    if (const uint32_t moire = GetReduceMoireMode(); resampling && moire != 0) {
      // Mode 1 (high-quality) makes both resolutions 600, and mode 2 (high-speed) makes them 300.
      // With mode 0 the driver's own resolutions stay.
      const uint32_t both = moire == 1 ? 600 : 300;
      for (uint32_t s = FRONT; s < kSideCount; ++s) {
        Window(DRIVER, s).SetDataContent(WindowField::XResolution, both);
        Window(DRIVER, s).SetDataContent(WindowField::YResolution, both);
      }
    }
    if (SamePage(window, Window(SCANNER, side))) {
      Log().WriteLine("Avairable SetWindow has already been set.");
      continue;
    }
    const COxaSetWindowCDB cdb;
    if (const int32_t result = DeviceWrite(cdb, window); result != 0) return result;
    // Recorded only after the device has accepted the window. Recording it earlier would make the
    // comparison above skip the window after a failed write.
    Window(SCANNER, side) = window;
  }
  Log().WriteLine("COxaVSBrisko::PrepareScanSettings 0");
  if (const uint32_t scanSide = ReadControl(DRIVER).GetDataContent(ScanModeField::ScanSide);
      (scanSide == 2 || scanSide == 3) && !DuplexAreaChangeWindowData()) {
    Log().WriteLine("COxaVSBrisko::PrepareScanSettings DuplexAreaChangeWindowData() failed");
    return kVsInvalid;
  }
  Log().WriteLine("COxaVSBrisko::PrepareScanSettings 1");
  // This too is a copy: the device gets the rewritten page, while the DRIVER page keeps the
  // colours asked for. An empty page means that there is nothing to send.
  COxaDefineScanModeData dropOut = FilterControl(DRIVER);
  if (dropOut.GetSize() != 0) {
    ChangeFilterControlData(dropOut);
    if (!SamePage(dropOut, FilterControl(SCANNER))) {
      // The fifth byte carries the page's length, taken after the rewrite. It is a single byte, so
      // the page must not exceed 255 bytes.
      const COxaCdbData cdb{0xD6, 0x10, 0x00, 0x00, static_cast<uint8_t>(dropOut.GetSize()), 0x00};
      if (const int32_t result = DeviceWrite(cdb, dropOut); result != 0) return result;
      FilterControl(SCANNER) = dropOut;
    }
  }
  // The second pass gets the driver's pages as they were asked for, not the versions rewritten for
  // the device.
  ReadControl(RESAMPLING) = ReadControl(DRIVER);
  FilterControl(RESAMPLING) = FilterControl(DRIVER);
  AddOn(RESAMPLING) = AddOn(DRIVER);
  Log().WriteLine("COxaVSBrisko::PrepareScanSettings end");
  return 0;
}

// The order matters: the registry check comes before anything that moves the device, the light
// curve is loaded before the sensor adjustment, and the stage is made last, once calibration has
// succeeded. Any failure on the way leaves the previous stage in place.
int32_t COxaVSBrisko::PrepareBatch() {
  // A setting far outside its range would fail deep in the adjustment as an "invalid command": it is
  // named before the device moves.
  {
    COxaRegistry filter;
    filter.OpenExisting(VsRegistryKeyPath(VsRegistryKey::Filter, OwnModuleTitle()));
    std::string problem = VsRegistryRangeProblem(m_GeneralKey, filter);
    if (!problem.empty()) {
      Log().WriteLine(problem.c_str());
      SetErrorText(std::move(problem));
      return NotifyError(kVsBadSetting);
    }
    // Clears the words of an earlier refusal, so that a caller asking for the error text does not
    // get a problem that has since been corrected.
    SetErrorText({});
  }
  if (const int32_t result = LoadLightCurveData(); result != 0) return result;
  if (const int32_t result = AdjustImageSensor(); result != 0) return result;
  if (!m_qEditedImage) return kVsUnexpected;
  std::unique_ptr<COxaFilter> filter = CreateResamplingFilter();
  if (!filter) return kVsUnexpected;
  // The old stage is destroyed before the new one is constructed. With the assignment alone, both
  // would exist for a moment on the same queue of edited images.
  m_DriverProcess.reset();
  m_DriverProcess = std::make_unique<COxaBriskoDriverProcess>(*this, *this, *m_qEditedImage, std::move(filter));
  return 0;
}

// The kept pages come from the batch filter of a re-sampled batch, which leaves gamma and edge
// emphasis to this pass: it gives each page the tone of the window it is made for.
std::unique_ptr<COxaFilter> COxaVSBrisko::CreateResamplingFilter() { return std::make_unique<COxaBriskoFilter>(this); }

// Returns null when the filter refuses a shading line. A missing light curve or an unreadable
// shading file is only logged, and the filter is still returned.
std::unique_ptr<COxaFilter> COxaVSBrisko::CreateFilterObject() {
  const COxaDefineScanModeData& addOn = AddOn(DRIVER);
  const bool resampling = addOn.HoldsField(ScanModeField::ReSampling) &&
                          addOn.GetDataContent(ScanModeField::ReSampling) == 1;
  std::unique_ptr<COxaBriskoFilter> filter = resampling ? std::make_unique<COxaBriskoFilterForResampling>(this)
                                                        : std::make_unique<COxaBriskoFilter>(this);
  CLightCurveAdjustData curve;
  // The file is opened only when the registry does not cancel the adjustment and a file name is
  // known. The result decides just the log line: AdjustData is called below in either case.
  const bool curveLoaded = m_GeneralKey.GetDWord("CancelLightCurveAdj", 0) == 0 && !m_LightCurveFile.empty() &&
                           curve.LoadData(m_LightCurveFile);
  if (!curveLoaded) Log().WriteLine("Light Curve Adj canceled!!!");
  const bool debug = m_GeneralKey.GetDWord("ShadingDebug", 0) != 0;
  const bool fromFile = m_GeneralKey.GetDWord("ShadingFromFile", 0) != 0;
  const uint32_t scanSide = ReadControl(DRIVER).GetDataContent(ScanModeField::ScanSide);
  const uint32_t sides = scanSide == 2 || scanSide == 3 ? kSideCount : 1;
  for (uint32_t side = FRONT; side < sides; ++side) {
    if (m_ShadingBlack[side].GetSize() != 0 && m_ShadingWhite[side].GetSize() != 0) {
      COxaImageRaster black(m_ShadingBlack[side]), white(m_ShadingWhite[side]);
      // A copy whose size differs from its original counts as failed. The filter then gets the
      // calibration's lines as they are, without light-curve correction, and the loop goes on to
      // the next side.
      if (black.GetSize() != m_ShadingBlack[side].GetSize() || white.GetSize() != m_ShadingWhite[side].GetSize()) {
        if (!filter->SetShadingData(m_ShadingBlack[side], m_ShadingWhite[side], side)) return nullptr;
        continue;
      }
      const char* tag = side == FRONT ? "F" : "B";
      // Step 1 is the line before the light-curve correction and step 2 the line after it. The
      // front's black line thus goes first to ShadingB_F1.log and then to ShadingB_F2.log. The
      // size is halved because the samples are 16-bit.
      auto dump = [&](const char* kind, int step, COxaImageRaster& line) {
        const std::string name = std::string("Shading") + kind + "_" + tag + std::to_string(step) + ".log";
        WriteDebugValues(name.c_str(), nullptr, reinterpret_cast<const uint16_t*>(line.GetBuffer()),
                         line.GetSize() / 2);
      };
      if (debug) {
        dump("B", 1, black);
        dump("W", 1, white);
      }
      const bool back = side == BACK;
      // Both colours come from the page the device was given, and both count as 0 unless that page
      // reaches BackEmphasisColor.
      const uint32_t drop = FilterControl(SCANNER).HoldsField(ScanModeField::BackEmphasisColor)
                                ? GetDropOutColor(SCANNER, back) : 0;
      const uint32_t emphasis = FilterControl(SCANNER).HoldsField(ScanModeField::BackEmphasisColor)
                                    ? GetEmphasisColor(SCANNER, back) : 0;
      // The result is only logged: the two lines go to the filter whether or not the correction
      // succeeded.
      const bool adjusted = curve.AdjustData(black, white, side, drop, emphasis);
      Log().Write("LightCurve.AdjustData %s. side=%d  drop=%d   empha=%d", adjusted ? "Succeeded" : "Failed",
                  static_cast<int>(side), static_cast<int>(drop), static_cast<int>(emphasis));
      const VSImageInfo& b = black.Info();
      const VSImageInfo& w = white.Info();
      Log().Write("iBlack lWidth=%d lHeight=%d lBps=%d lSpp=%d Sync=%d rgbOrder=%d", b.Width, b.Height, b.Bps, b.Spp,
                  b.Sync, b.Order);
      Log().Write("iWhite lWidth=%d lHeight=%d lBps=%d lSpp=%d Sync=%d rgbOrder=%d", w.Width, w.Height, w.Bps, w.Spp,
                  w.Sync, w.Order);
      if (debug) {
        dump("B", 2, black);
        dump("W", 2, white);
      }
      if (!filter->SetShadingData(black, white, side)) return nullptr;
    } else if (fromFile) {
      const uint32_t spp = GetSamplesPerPixel(SCANNER, side);
      const uint32_t line = GetPixelWidth(side, SCANNER) * spp;
      const uint32_t xres = GetXResolution(side, SCANNER);
      for (const bool white : {false, true}) {
        COxaImageRaster& target = white ? m_ShadingWhite[side] : m_ShadingBlack[side];
        // The path depends only on black or white, so both sides read the same two files, each
        // with its own width and samples per pixel.
        const std::filesystem::path file = ShadingFilePath(white);
        if (!ReadShadingFile(file, line, spp, xres, target)) {
          Log().Write("COxaVSBrisko::CreateFilterObject %s: no shading line read", file.c_str());
          // One unreadable file does not end the set-up: the other line is still tried.
          continue;
        }
        if (!filter->SetShadingRaster(target, side, white)) return nullptr;
      }
    }
  }
  return filter;
}
