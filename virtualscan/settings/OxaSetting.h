#pragma once
// COxaSetting: the settings the command emulator and the image pipeline share. It keeps every page
// the driver sent (windows, measurement unit, scan-mode pages, gamma tables, SCAN data) beside what
// the device reported or was given, and derives pixel sizes, resolutions, colour mode and offsets.
//
// Sizes and positions of windows are in units of 1/MUD inch. Every derived value is integer
// arithmetic with truncating division. A page that is missing or too short for a field, a divisor of
// 0 (MUD or a basic resolution) and a result that does not fit its type throw kVsInvalid, so the
// command that asked fails with an error instead of dividing by zero or handing on a wrapped value.

#include <array>
#include <cstdint>
#include <utility>

#include "virtualscan/VsTypes.h"
#include "virtualscan/cdb/InquiryPages.h"
#include "virtualscan/cdb/ReadSendPages.h"
#include "virtualscan/cdb/ScanModePages.h"
#include "virtualscan/cdb/ScanPages.h"
#include "virtualscan/cdb/WindowPages.h"

// Whose copy of a setting: as the driver sent it, as given to (or read from) the device, or as the
// driver sent it for a later re-scan (kept, never sent to the device).
enum VSDirection : uint32_t { DRIVER = 0, SCANNER = 1, RESAMPLING = 2 };

inline constexpr uint32_t kDirectionCount = 3;
inline constexpr uint32_t kSideCount = 2;

// The gamma tables of SEND data type 3, one front/back pair per table code.
struct GammaTablePair {
  uint32_t code;
  std::array<COxaSendData, kSideCount> table;
};

class COxaSetting {
 public:
  // Colour modes of a window.
  static constexpr uint32_t kBiLevel = 0;
  static constexpr uint32_t kGray = 1;
  static constexpr uint32_t kColor = 2;

  static constexpr uint32_t kMicrometresPerInch = 25400;
  static constexpr std::array<uint32_t, 6> kGammaCodes = {0x10, 0x08, 0x04, 0x02, 0x1D, 0x3C};

  COxaSetting();
  virtual ~COxaSetting() = default;

  // Pages by direction and side; a direction or side out of range throws kVsInvalid.
  COxaWindowData& Window(uint32_t direction, uint32_t side);
  const COxaWindowData& Window(uint32_t direction, uint32_t side) const;
  COxaDefineScanModeData& ReadControl(uint32_t direction);
  const COxaDefineScanModeData& ReadControl(uint32_t direction) const;
  COxaDefineScanModeData& FilterControl(uint32_t direction);
  const COxaDefineScanModeData& FilterControl(uint32_t direction) const;
  COxaDefineScanModeData& AddOn(uint32_t direction);
  const COxaDefineScanModeData& AddOn(uint32_t direction) const;
  COxaInquiryData& Inquiry(uint32_t direction);
  COxaInquiryExData& InquiryEx(uint32_t direction);
  const COxaInquiryExData& InquiryEx(uint32_t direction) const;
  // The table of the code for the side, or null for a code that has no table.
  COxaSendData* FindGammaTable(uint32_t code, uint32_t side);

  virtual uint32_t GetImageWidth(uint32_t direction, uint32_t side) const;
  virtual uint32_t GetMaxImageWidth(uint32_t direction, uint32_t side, uint32_t resolution) const;

  // The base formula, whatever a device model makes of GetImageWidth.
  uint32_t GetPixelWidth(uint32_t side, uint32_t direction) const {
    return COxaSetting::GetImageWidth(direction, side);
  }
  uint32_t GetPixelLength(uint32_t side, uint32_t direction) const;
  int32_t UnitsToPixelsX(uint32_t side, uint32_t direction, int32_t units) const;
  int32_t GetScannerOffsetX(uint32_t side) const;
  int32_t GetResamplingOffsetX(uint32_t side, uint32_t resolution) const;
  int32_t GetResamplingOffsetY(uint32_t side, uint32_t resolution) const;
  uint32_t GetXResolution(uint32_t side, uint32_t direction) const;
  uint32_t GetYResolution(uint32_t side, uint32_t direction) const;
  uint32_t GetMUD() const;
  // The longest line in MUD units by the device's inquiry page F0.
  uint32_t GetMaxWidth(uint32_t direction) const;
  uint32_t GetMaxLength() const;

  uint32_t GetColorMode(uint32_t side, uint32_t direction) const;
  uint32_t GetSamplesPerPixel(uint32_t direction, uint32_t side) const;
  uint32_t GetTotalBitsPerPixel(uint32_t side, uint32_t direction) const;
  bool IsMultiBit(uint32_t side, uint32_t direction) const;
  bool IsHalftone(uint32_t side, uint32_t direction) const;

  bool IsAutoSize(uint32_t direction) const;
  bool IsPlaten() const;
  bool IsDuplex() const;
  bool IsBackSide() const;
  // A duplex scan without automatic size whose SCANNER front window is not centred on the longest line.
  bool IsDuplexWindowOffCentre() const;

  uint32_t GetEdgeEmphasisIntensity(uint32_t direction) const;
  uint32_t GetDropOutColor(uint32_t direction, bool back) const;
  uint32_t GetEmphasisColor(uint32_t direction, bool back) const;
  uint32_t GetFilterMode(uint32_t direction, bool back) const;
  bool IsDeskewDetect(uint32_t direction) const;
  bool IsDetectColorOrGray() const;
  std::pair<uint32_t, uint32_t> GetDetectColorOrGrayLevels() const;
  bool IsReSampling() const;
  bool IsRemoveBackPage(uint32_t direction) const;
  uint32_t GetRemoveBackPageSetting(uint32_t direction) const;

  // The device's front-to-back reading distance in lines of the SCANNER window of the side it reads
  // (the back when the device scans more than the front), and in MUD units.
  int32_t GetCutOffsetLines() const;
  int32_t GetCutOffsetUnits() const;

  std::array<std::array<COxaWindowData, kSideCount>, kDirectionCount> m_WindowData;
  COxaModeSelectData m_ModeSelect;
  std::array<COxaInquiryData, 2> m_Inquiry;
  std::array<COxaInquiryExData, 2> m_InquiryEx;
  std::array<COxaDefineScanModeData, kDirectionCount> m_ReadControl;
  std::array<COxaDefineScanModeData, kDirectionCount> m_FilterControl;
  std::array<COxaDefineScanModeData, kDirectionCount> m_AddOn;
  COxaReadData m_ReadServiceData;
  std::array<GammaTablePair, kGammaCodes.size()> m_GammaTable;
  COxaScanData m_ScanData;
  uint32_t m_CurrentSide = FRONT;
  uint32_t m_ScannerTopOffset = 0;
  bool m_ComplexedDuplex = false;

 private:
  uint32_t WindowValue(uint32_t direction, uint32_t side, WindowField field) const;
  int32_t SignedWindowValue(uint32_t direction, uint32_t side, WindowField field) const;
  int32_t ResamplingOffset(uint32_t side, uint32_t resolution, WindowField field, const char* operation) const;
  int32_t ServiceDataOffset() const;
};
