// What the M-470 needs before every batch: the last rewrite of its settings, the calibration steps,
// the batch filter with the shading lines and the driver-side stage.

#include <algorithm>

#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/filter/OxaBriskoFilter.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/pipeline/DriverProcess.h"

namespace {

COxaLog& Log() { return *COxaLog::GetInstance(); }

constexpr uint32_t kColorComposition = COxaWindowData::kCompositionColor;

// Two pages are the same only when they have the same length and bytes: an empty copy is never the
// page the device was given.
bool SamePage(const COxaCdbData& a, const COxaCdbData& b) {
  const auto x = a.Bytes(), y = b.Bytes();
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

}  // namespace

int32_t COxaVSBrisko::PrepareScanSettings() {
  Log().WriteLine("COxaVSBrisko::PrepareScanSettings start");
  if (const int32_t result = CheckScanSettings(); result != 0) return result;
  const COxaDefineScanModeData& addOn = AddOn(DRIVER);
  const bool resampling = addOn.HoldsField(ScanModeField::RemoveBackPageSetting) &&
                          addOn.GetDataContent(ScanModeField::ReSampling) == 1;
  const uint32_t sides = IsDuplex() ? kSideCount : 1;
  for (uint32_t side = FRONT; side < sides; ++side) {
    COxaWindowData window = Window(DRIVER, side);
    if (!ChangeSetWindow(window)) {
      Log().WriteLine("COxaVSBrisko::PrepareScanSettings ChangeSetWindow(tmpSetWindow) failed");
      return kVsInvalid;
    }
    if (resampling && (addOn.GetDataContent(ScanModeField::DetectColorOrGray) == 1 ||
                       addOn.GetDataContent(ScanModeField::RemoveBackPage) == 1)) {
      for (uint32_t s = FRONT; s < kSideCount; ++s) {
        if (Window(DRIVER, s).SetDataContent(WindowField::ImageComposition, kColorComposition)) {
          Window(DRIVER, s).SetDataContent(WindowField::BitsPerPixel, 8);
        }
      }
    }
    if (const uint32_t moire = GetReduceMoireMode(); resampling && moire != 0) {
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
    Window(SCANNER, side) = window;
  }
  Log().WriteLine("COxaVSBrisko::PrepareScanSettings 0");
  Log().WriteLine("COxaVSBrisko::PrepareScanSettings 1");
  COxaDefineScanModeData dropOut = FilterControl(DRIVER);
  if (dropOut.GetSize() != 0) {
    ChangeFilterControlData(dropOut);
    if (!SamePage(dropOut, FilterControl(SCANNER))) {
      const COxaCdbData cdb{0xD6, 0x10, 0x00, 0x00, static_cast<uint8_t>(dropOut.GetSize()), 0x00};
      if (const int32_t result = DeviceWrite(cdb, dropOut); result != 0) return result;
      FilterControl(SCANNER) = dropOut;
    }
  }
  ReadControl(RESAMPLING) = ReadControl(DRIVER);
  FilterControl(RESAMPLING) = FilterControl(DRIVER);
  AddOn(RESAMPLING) = AddOn(DRIVER);
  Log().WriteLine("COxaVSBrisko::PrepareScanSettings end");
  return 0;
}

int32_t COxaVSBrisko::AdjustImageSensor() {
  // Calibration is not part of this object yet: its lines stay empty, as when the user cancels it.
  if (m_GeneralKey.GetDWord("CancelAdjustImageSensor", 0) == 0) {
    Log().WriteLine("COxaVSBrisko::AdjustImageSensor no calibration; shading lines left empty");
  }
  for (uint32_t side = FRONT; side < kSideCount; ++side) {
    m_ShadingBlack[side].SetSize(0);
    m_ShadingWhite[side].SetSize(0);
  }
  return 0;
}

int32_t COxaVSBrisko::PrepareBatch() {
  if (const int32_t result = LoadLightCurveData(); result != 0) return result;
  if (const int32_t result = AdjustImageSensor(); result != 0) return result;
  if (!m_qEditedImage) return kVsUnexpected;
  std::unique_ptr<COxaFilter> filter = CreateResamplingFilter();
  if (!filter) return kVsUnexpected;
  m_DriverProcess.reset();
  m_DriverProcess = std::make_unique<COxaBriskoDriverProcess>(*this, *this, *m_qEditedImage, std::move(filter));
  return 0;
}

// The kept pages already went through gamma and edge emphasis: a second pass over them must not
// apply either again.
std::unique_ptr<COxaFilter> COxaVSBrisko::CreateResamplingFilter() {
  return std::make_unique<COxaBriskoFilterForResampling>(this);
}

std::unique_ptr<COxaFilter> COxaVSBrisko::CreateFilterObject() {
  const COxaDefineScanModeData& addOn = AddOn(DRIVER);
  const bool resampling = addOn.HoldsField(ScanModeField::ReSampling) &&
                          addOn.GetDataContent(ScanModeField::ReSampling) == 1;
  std::unique_ptr<COxaBriskoFilter> filter = resampling ? std::make_unique<COxaBriskoFilterForResampling>(this)
                                                        : std::make_unique<COxaBriskoFilter>(this);
  // The light curve comes with the calibration; until then the shading lines go uncorrected.
  Log().WriteLine("Light Curve Adj canceled!!!");
  const uint32_t scanSide = ReadControl(DRIVER).GetDataContent(ScanModeField::ScanSide);
  const uint32_t sides = scanSide == 2 || scanSide == 3 ? kSideCount : 1;
  for (uint32_t side = FRONT; side < sides; ++side) {
    if (m_ShadingBlack[side].GetSize() == 0 || m_ShadingWhite[side].GetSize() == 0) continue;
    COxaImageRaster black(m_ShadingBlack[side]), white(m_ShadingWhite[side]);
    const VSImageInfo& b = black.Info();
    const VSImageInfo& w = white.Info();
    Log().Write("iBlack lWidth=%d lHeight=%d lBps=%d lSpp=%d Sync=%d rgbOrder=%d", b.Width, b.Height, b.Bps, b.Spp,
                b.Sync, b.Order);
    Log().Write("iWhite lWidth=%d lHeight=%d lBps=%d lSpp=%d Sync=%d rgbOrder=%d", w.Width, w.Height, w.Bps, w.Spp,
                w.Sync, w.Order);
    if (!filter->SetShadingData(black, white, side)) return nullptr;
  }
  return filter;
}
