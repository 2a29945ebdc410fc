#pragma once
// COxaVSBrisko: the model of the M-470 inside the virtual scanner, the one object behind the library's
// entry points. It inherits the base family's command emulation and changes what this device needs:
//
// - settings (SettingRewrites.cpp): the device scans at 300 or 600 dpi across, always its full width,
//   8 or 12 bits, colour or gray; colour-or-gray detection, deskew detection, back-page removal,
//   moire reduction, re-sampling and (in 24-bit colour) colour drop-out and emphasis are the image
//   pipeline's, so the device is given the raw material those need instead;
// - commands (DeviceCommands.cpp): the vendor inquiry page of 40 or 48 bytes, the flatbed readiness
//   wait, the slant, colour-mode and paper-size results and the panel events from the pipeline;
// - batches (BatchPreparation.cpp): the last rewrite at SCAN, the batch filter with the calibration's
//   shading lines, the driver-side stage of this device;
// - pages (ScanPieces.cpp): one transfer per raster, padding of a page shorter than its window with
//   the background levels, and the result pages queued after every page.
//
// - calibration (virtualscan/calibration/): the light curve's cache file, the adjustment scans, the
//   offset, gain and lamp registers and the shading lines, before every batch.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "virtualscan/calibration/AdjustCache.h"
#include "virtualscan/nuv/OxaVSNuv.h"
#include "virtualscan/raster/ImageRaster.h"

class COxaBriskoDriverProcess;

class COxaVSBrisko : public COxaVSNuv {
 public:
  // Background levels of a side on the 12-bit scale.
  struct ShadingAverage {
    uint16_t wGray = 0, wRed = 0, wGreen = 0, wBlue = 0;
  };
  static constexpr uint32_t kPanelBytes = 8;
  static constexpr uint32_t kInquiryExShort = 40;
  static constexpr uint32_t kInquiryExLong = 48;
  static constexpr uint32_t kPlatenTries = 20;
  static constexpr uint32_t kPlatenWaitMs = 500;
  static constexpr uint32_t kPaperSizeReads = 11;
  static constexpr uint32_t kPaperSizeWaitMs = 500;

  COxaVSBrisko();
  ~COxaVSBrisko() override;

  // ---- settings ----
  bool ChangeSetWindow(COxaWindowData& window) override;
  bool ChangeReadControlData(COxaDefineScanModeData& page) override;
  bool ChangeFilterControlData(COxaDefineScanModeData& page) override;
  bool ChangeAddOnData(COxaDefineScanModeData& page) override;
  int32_t OnDefineAddOn(const VsCommand& c) override;
  // 1 high-quality, 2 high-speed moire reduction, else 0 (the DRIVER add-on page).
  uint32_t GetReduceMoireMode() const;

  // ---- commands ----
  bool SetScannerReady() override;
  // The stage for the first batch, made at binding without calibrating: the batch's windows are known
  // only at SCAN.
  bool CreateDriverProcess() override;
  bool ReadInquiryEx() override;
  int32_t OnCommand(const VsCommand& c) override;
  int32_t OnSetWindow(const VsCommand& c) override;
  int32_t OnRead(const VsCommand& c) override;
  int32_t OnReadDeskewResult(const VsCommand& c) override;
  int32_t OnReadColorMode(const VsCommand& c) override;
  int32_t OnReadPanel(const VsCommand& c) override;
  int32_t OnReserveUnit(const VsCommand&) override { return 0; }
  virtual int32_t OnReadPaperSize(const VsCommand& c);
  int32_t WaitPlatenReady();

  // ---- batches ----
  int32_t PrepareScanSettings() override;
  int32_t PrepareBatch() override;
  std::unique_ptr<COxaFilter> CreateFilterObject() override;
  std::unique_ptr<COxaFilter> CreateResamplingFilter() override;
  // ---- calibration (virtualscan/calibration/) ----
  // The device's light curve into its cache file when the file is not of the device's stamp.
  virtual int32_t LoadLightCurveData();
  // The cache file's full name (made once); empty when no folder can be had.
  const std::filesystem::path& GetLightCurveFileName();
  virtual int32_t AdjustImageSensor();
  int32_t SendAdjustData(COxaAdjustData& data);
  int32_t SetAdjustDataFromRegistry(COxaAdjustData& data);
  int32_t ScanShadingBlack();
  int32_t ScanShadingWhite();
  virtual void CalcBackGrouundAvarageLevel(COxaImageRaster& raster, uint32_t side);
  int32_t StoreAdjustCache(const COxaAdjustData& data);
  bool DuplexAreaChangeWindowData();
  // Adjustment scans and sensor levels.
  int32_t PrepareAdjustOneline();
  int32_t RestoreAdjustOneline();
  int32_t CreateAdjustRaster(COxaImageRaster& raster);
  int32_t ScanAdjustImage(COxaImageRaster& raster, uint8_t windowIdentifier);
  int32_t ScanAdjustLines(COxaImageRaster& front, COxaImageRaster& back, uint8_t windowIdentifier);
  int32_t ReduceToOneLine(COxaImageRaster& raster);
  int32_t MeasureSensorLevel(COxaAdjustData& data, int32_t lamp, uint32_t flags);
  int32_t GetSensorDarkLevel(COxaAdjustData& data);
  int32_t GetSensorSaturateLevel(COxaAdjustData& data);
  int32_t GetLightDarkLevel(COxaAdjustData& data, int32_t lamp);
  int32_t GetSensorReferenceLevel(COxaAdjustData& data);
  // Lamp, offset and gain adjustment.
  int32_t AdjustAnaproOffset(COxaAdjustData& data);
  int32_t AdjustLight(COxaAdjustData& data);
  int32_t SweepLightPower(COxaAdjustData& data);
  int32_t AdjustAnaproGain(COxaAdjustData& data);

  // ---- pages ----
  std::unique_ptr<COxaImageRaster> CreateImageRasterObject(bool cleared = true) override;
  bool AddBlankSpace(uint64_t completed) override;
  int32_t PushScannerResults() override;
  int32_t PushDetectColorOrGray();
  int32_t PushPaperSize();
  int32_t PushDetectSlant();
  int32_t CollectPanelData();

  // Line statistics of a raster of 16-bit samples (its first line).
  static uint16_t GetLineMaxRGB(COxaImageRaster& raster, uint16_t& red, uint16_t& green, uint16_t& blue);
  static uint16_t GetLineMinRGB(COxaImageRaster& raster, uint16_t& red, uint16_t& green, uint16_t& blue);
  static uint16_t GetLineMin(COxaImageRaster& raster);
  static uint16_t GetBufferMax(COxaImageRaster& raster);

  std::array<COxaImageRaster, 2> m_ShadingBlack;
  std::array<COxaImageRaster, 2> m_ShadingWhite;
  std::array<ShadingAverage, 2> m_ShadingAvarage{};
  bool m_PlatenChecked = false;
  uint32_t m_LightCurveStamp = 0xFFFFFFFF;
  std::filesystem::path m_LightCurveFile;
  std::unique_ptr<COxaAdjustCache> m_AdjustCache;
  bool m_Binding = false;  // the batch preparation of binding: no calibration

 private:
  // The shading capture of ScanShadingBlack and ScanShadingWhite.
  int32_t ScanShading(bool white);
  COxaBriskoDriverProcess* BriskoStage() const;
  int32_t AnswerFromStage(const VsCommand& c, int32_t (COxaBriskoDriverProcess::*answer)(uint8_t*, uint32_t));
  int32_t PushEmptyResult(uint32_t size, uint32_t tag, const char* who);

  std::array<uint8_t, kPanelBytes> m_PanelData{};
  std::mutex m_PanelLock;
};
