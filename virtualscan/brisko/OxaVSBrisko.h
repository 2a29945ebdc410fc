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
// Calibration and the light curve are not part of this object yet: AdjustImageSensor and
// LoadLightCurveData are hooks that leave the shading lines empty, as "CancelAdjustImageSensor" does.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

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
  // Calibration steps of every batch; without calibration both leave the shading lines empty.
  virtual int32_t LoadLightCurveData() { return 0; }
  virtual int32_t AdjustImageSensor();

  // ---- pages ----
  std::unique_ptr<COxaImageRaster> CreateImageRasterObject() override;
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

 private:
  COxaBriskoDriverProcess* BriskoStage() const;
  int32_t AnswerFromStage(const VsCommand& c, int32_t (COxaBriskoDriverProcess::*answer)(uint8_t*, uint32_t));
  int32_t PushEmptyResult(uint32_t size, uint32_t tag, const char* who);

  std::array<uint8_t, kPanelBytes> m_PanelData{};
  std::mutex m_PanelLock;
};
