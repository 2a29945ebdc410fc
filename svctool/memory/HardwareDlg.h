#pragma once
// The hardware dialog: single bytes, 16-bit and 32-bit words of device memory read and written at
// typed hexadecimal addresses, the addresses kept in the profile. Writes are the administrator's
// and each is written to the tool log.

#include <array>
#include <string>

#include "svctool/common/OxaArchive.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

// One row of the dialog: its controls, the profile key of its address and the value's width.
struct HardwareRow {
  int addressEdit;
  int readButton;
  int writeButton;
  int valueEdit;
  int archive;  // index into the dialog's address texts
  int digits;   // 2, 4 or 8
};

class CHardwareDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 145;
  static constexpr const char* kCaption = "Hardware";  // also the profile section
  static constexpr int kMemoryButton = 1089;
  static constexpr size_t kAddressCount = 11;

  CHardwareDlg(platform::ui::HWND owner, CScanner& scanner);

  static const std::array<HardwareRow, 9>& Rows();
  // The profile keys of the eleven address texts: "Address BYTE(0)", "Address WORD(0)" to "(4)",
  // "Address DWORD(0)" to "(4)".
  static const std::array<const char*, kAddressCount>& AddressKeys();

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnOK() override;

 private:
  void Read(const HardwareRow& row);
  void Write(const HardwareRow& row);

  CScanner& m_Scanner;
  std::array<COxaArchiveString, kAddressCount> m_Addresses;
};

}  // namespace brisko
