#pragma once
// The "Restore" dialog of the memory dump, which in fact saves: an address range of device memory
// (the end exclusive) into a file the user chooses, named "%08X_%08X.dat" after the range.

#include "svctool/common/OxaArchive.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

class CDumpSaveDlg : public CToolDialog {
 public:
  static constexpr int kTemplate = 157;
  static constexpr const char* kCaption = "Restore";  // also the profile section
  static constexpr int kStartEdit = 1129;
  static constexpr int kEndEdit = 1131;
  static constexpr int kSaveButton = 1130;

  CDumpSaveDlg(platform::ui::HWND owner, CScanner& scanner);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;

 private:
  void Save();

  CScanner& m_Scanner;
  COxaArchiveString m_Start;
  COxaArchiveString m_End;
};

}  // namespace brisko
