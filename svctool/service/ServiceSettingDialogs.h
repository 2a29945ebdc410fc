#pragma once
// The small dialogs that set one value of the scanner each: its serial number, sleep mode and
// maximum document length, the registration values of the feeder and of the imprinter, and a
// temporary descriptor id that nothing sends.

#include <array>
#include <cstdint>
#include <string>

#include "svctool/service/ServiceDialog.h"

namespace brisko {

class CSerialNumberDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 206;
  CSerialNumberDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);
  std::string m_SerialNumber;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
};

class CSetSleepModeDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 179;
  CSetSleepModeDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  // Writes the choice; false when there is none to write or the device refused it (shown).
  bool WriteChoice();
};

class CSetMaximumDocumentSizeDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 1185;
  CSetMaximumDocumentSizeDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);
  uint32_t m_Current = 0;
  uint32_t m_Long = 0;
  uint32_t m_Normal = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

class CRegistDataDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 205;
  CRegistDataDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);
  int32_t m_First = 0;
  int32_t m_Second = 0;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;

 private:
  void ShowValues();
};

class CImprinterResistDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 154;
  CImprinterResistDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);

  // Device units (1/1200 inch) and millimetres as the dialog converts them: to one decimal with
  // halves away from zero, and to the nearest unit.
  static double UnitsToMillimetres(int32_t units);
  static int32_t MillimetresToUnits(double mm);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;

 private:
  void ShowValues();
  void SetValues();
};

class CTempDescriptorIDDlg : public CServiceDialog {
 public:
  static constexpr int kTemplate = 162;
  CTempDescriptorIDDlg(CScanner& scanner, int32_t level, platform::ui::HWND owner = nullptr);
  std::string m_DescriptorId;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

}  // namespace brisko
