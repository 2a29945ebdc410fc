#pragma once
// The paper path's calibration dialogs: the double-feed detection block with its emitter level
// and live double-feed channels, the feed sensor's reference, and the registration offsets by
// hand in tenths of a millimetre.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

#include "svctool/common/OxaArchive.h"
#include "svctool/service/ServiceDialog.h"

namespace brisko {

class CInfraredDFDDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 199;
  CInfraredDFDDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);
  ~CInfraredDFDDlg() override;
  static constexpr unsigned kADTimerMs = 100;
  // Readings of the analog channels the display has not taken yet.
  int32_t ReadingsReady() const { return m_ReadingsReady.load(); }

  // The working values (micrometres, device words, AD readings).
  int32_t m_Thickness = 0;
  int32_t m_Coefficient = 0;
  int32_t m_Divisor = 0;
  int32_t m_DAInit = 0;
  int32_t m_AD3 = 0;
  int32_t m_ReferenceThickness = 0;
  int32_t m_ReferenceAD = 0;
  int32_t m_CurrentAD = 0;
  int32_t m_AD2 = 0;
  int32_t m_EmitterLevel = 0;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void ShowValues();
  std::string Format(int32_t value) const;
  int32_t Parse(int id) const;
  // The edits into the working values; false after "Illegal Value".
  bool ParseValues();
  void Write();
  void Calculate();
  void StopReader();

  std::array<uint8_t, 16> m_ADBuffer{};
  std::binary_semaphore m_Wake{0};
  std::thread m_Reader;
  std::mutex m_ReaderLock;
  std::mutex m_WriteLock;
  std::atomic<bool> m_Stop{false};
  std::atomic<int32_t> m_ReadingsReady{0};
  COxaArchiveLong m_CalThickness;
  COxaArchiveLong m_CalAD;
  COxaArchiveLong m_CalGauge;
  bool m_EmitterChanged = false;
  int m_Base = -1;  // 0 decimal, 1 hexadecimal
  std::array<uint8_t, CScanner::kDFDBlockSize> m_Block{};
};

class CFeedSensorAdjustmentDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 200;
  CFeedSensorAdjustmentDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;

 private:
  void ShowValue();
};

class CManualRegistAdjustDialog : public CServiceDialog {
 public:
  static constexpr int kTemplate = 252;
  CManualRegistAdjustDialog(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);

  // Registration dots (600 dpi) and micrometres as the dialog converts them: whole tenths of a
  // millimetre shown, rounded to the nearest dot when sent.
  static int32_t DotsToMicrometres(int32_t dots);
  static int32_t MicrometresToDots(int32_t micrometres);

  int32_t m_Top = 0;     // micrometres
  int32_t m_Bottom = 0;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void ShowValues();
};

platform::ui::INT_PTR RunInfraredDFDDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunFeedSensorAdjustmentDialog(platform::ui::HWND owner, CScanner& scanner);
platform::ui::INT_PTR RunManualRegistAdjustDialog(platform::ui::HWND owner, CScanner& scanner);

}  // namespace brisko
