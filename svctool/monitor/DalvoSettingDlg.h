#pragma once
// The test-image settings dialog (155, "Dalvo Setting"): colour or gray, a resolution and the
// scanning side, written into the scanner's current setting; from there the sensor adjustments,
// a raw adjustment image saved as TIFF, or a test scan through the scanning dialog. The file last
// chosen is remembered in the profile as "DalvoFile".

#include <cstdint>
#include <filesystem>
#include <string>

#include "svctool/common/OxaArchive.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

class CDalvoSettingDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 155;
  static constexpr int kColour = 1167;
  static constexpr int kGray = 1168;
  static constexpr int kResolutionList = 1172;
  static constexpr int kSideList = 1173;
  static constexpr int kAllAdjust = 1019;
  static constexpr int kShadingAdjust = 1023;
  static constexpr int kLightAdjustment = 1030;
  static constexpr int kAnaproAdjustment = 1029;
  static constexpr int kTestScan = 1020;
  static constexpr int kConnectCheck = 1024;
  static constexpr int kTestScan2 = 1262;
  static constexpr int kAnapro = 1165;
  static constexpr int kScanWithShading = 1284;
  static constexpr int kOnlyShadingData = 1285;
  static constexpr int kNoOption = 1286;
  static constexpr int kHsotCorrection = 1287;
  static constexpr int kTencho = 1288;
  static constexpr const char* kFileEntry = "DalvoFile";

  CDalvoSettingDlg(platform::ui::HWND owner, CScanner& scanner);

  // The dialog's choices into the scanner's setting: the feeder, no dropout or emphasis, the
  // composition and samples of the colour choice, the selected resolution (600 when none) and the
  // sides the side list shows.
  void ApplySettings();

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnOK() override;

 private:
  // The controls' state into the members.
  void ExchangeData();
  void OnTestScan();
  void OnTestScan2();
  // An adjustment or check of the scanner in the adjustment progress dialog, after the command
  // table allowed it; the settings applied first when `applyFirst`.
  void RunAdjustment(int id, bool applyFirst, void (CScanner::*step)());
  // The front end's registers into the tool log, on this thread; a device error only logged.
  void OnAnapro();
  // The adjustment progress dialog's work functions; their argument is this dialog.
  static int32_t AdjustmentWork(void* dialog);
  static int32_t CaptureWork(void* dialog);
  // The save dialog over the remembered file; the chosen path, remembered, or empty on cancel.
  std::filesystem::path ChooseFile(const char* extension, const char* filter);
  // The test scan's reference job of the first shading option that is on.
  int32_t ShadingCode() const;
  void ShowMessage(const std::string& text) const;

  CScanner& m_Scanner;
  COxaArchiveString m_File;
  std::filesystem::path m_CapturePath;
  std::string m_CaptureError;
  void (CScanner::*m_Step)() = nullptr;  // what AdjustmentWork runs
  int32_t m_ColourChoice = 0;  // 0 colour, 1 gray
  int m_ResolutionIndex = -1;
  int m_SideIndex = -1;
};

}  // namespace brisko
