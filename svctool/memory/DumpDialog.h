#pragma once
// The memory dump: "Dump Memory Size" bytes of device memory from a typed address, shown as
// hexadecimal lines of sixteen bytes in a fixed-pitch font. The dialog can be resized; the view
// follows. Enter loads; "&Save" saves a range to a file.

#include "platform/ui/gdi/Gdi.h"
#include "svctool/common/OxaArchive.h"
#include "svctool/ui/ToolDialog.h"

class CScanner;

namespace brisko {

class CDumpDialog : public CToolDialog {
 public:
  static constexpr int kTemplate = 143;
  static constexpr const char* kSection = "DumpDialog";
  static constexpr int kAddressEdit = 1067;
  static constexpr int kView = 1066;
  static constexpr int kLoadButton = 1064;
  static constexpr int kSaveButton = 1065;
  static constexpr int kCloseButton = 1052;
  static constexpr int32_t kDefaultSize = 256;
  // A dump larger than this is refused: the view is for reading, a file for more.
  static constexpr int32_t kMaxSize = 0x10000;

  CDumpDialog(platform::ui::HWND owner, CScanner& scanner);
  ~CDumpDialog() override;

  const COxaArchiveString& StartAddress() const { return m_StartAddress; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int notifyCode, platform::ui::HWND control) override;
  void OnOK() override { Load(); }
  void OnDestroy() override;
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;

 private:
  void Load();
  void Resize(int width, int height);

  CScanner& m_Scanner;
  COxaArchiveLong m_Size;
  COxaArchiveString m_StartAddress;
  platform::ui::HFONT m_Font = nullptr;
  int m_ClientWidth = 0;
  int m_ClientHeight = 0;
};

}  // namespace brisko
