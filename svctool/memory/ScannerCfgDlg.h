#pragma once
// The scanner configuration dialog: the scanner's configuration items in a combo box, the selected
// item's bytes edited in one of two child editors placed over a hidden frame: eight byte edits
// (CScannerCfgArray) or one number (CScannerCfgValueDlg), each in hexadecimal or decimal.
//
// "&Set" carries the cancel id, so Escape and the close box write as well; only "&Close" ends the
// dialog. Writes are the administrator's and each is written to the tool log.

#include <array>
#include <cstdint>
#include <vector>

#include "svctool/scanner/ScannerCfgItem.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

// The editors' two messages: first parameter a byte count, second the bytes.
inline constexpr platform::UINT kCfgLoadMessage = 32769;     // show these bytes
inline constexpr platform::UINT kCfgCollectMessage = 32770;  // fill this buffer from the edits

inline constexpr int kCfgHexRadio = 1085;
inline constexpr int kCfgDecRadio = 1086;

// Up to eight bytes, one edit each.
class CScannerCfgArray : public CToolDialog {
 public:
  static constexpr int kTemplate = 190;
  static constexpr int kFirstEdit = 1036;
  static constexpr size_t kEdits = 8;

  explicit CScannerCfgArray(platform::ui::HWND parent);
  const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnOK() override {}
  void OnCancel() override {}
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void ShowBytes();
  void Collect(size_t count, uint8_t* buffer);

  std::vector<uint8_t> m_Bytes;
  bool m_Filling = false;
};

// One unsigned number, the bytes read big-endian.
class CScannerCfgValueDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 191;
  static constexpr int kEdit = 4000;

  explicit CScannerCfgValueDlg(platform::ui::HWND parent);
  uint32_t Value() const { return m_Value; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnOK() override {}
  void OnCancel() override {}
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void ShowHex();
  void ShowDec();
  void ReadValue();

  uint32_t m_Value = 0;
};

class CScannerCfgDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 192;
  static constexpr int kCombo = 1234;
  static constexpr int kText = 1020;
  static constexpr int kFrame = 1243;
  static constexpr int kGetButton = 3;
  static constexpr int kSetButton = 2;
  static constexpr int kCloseButton = 8;

  CScannerCfgDlg(platform::ui::HWND owner, CScanner& scanner);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnOK() override {}
  void OnCancel() override { OnSet(); }

 private:
  CScannerCfgItem* Selected();
  void ShowItem(bool read);
  void OnSet();

  CScanner& m_Scanner;
  CScannerCfgList m_Items;
  CScannerCfgArray m_ByteEditor;
  CScannerCfgValueDlg m_ValueEditor;
  std::array<CToolDialog*, 2> m_Editors{};
  CToolDialog* m_Current = nullptr;
};

// Unsigned decimal digits as a number (the low 32 bits); 0 for any other text.
uint32_t ParseDecimalLoose(const std::string& text);

}  // namespace brisko
