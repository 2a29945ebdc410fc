#pragma once
// The base of the tool's dialogs, in the manner of the class library the tool was written for:
// a dialog object owns its template number and its owner, runs modally in the localised font
// (DoModal), is localised when it initialises, and sees its messages through virtual handlers.
// A dialog that is not open has no window (m_hWnd null); every control helper then does nothing.
//
// A derived dialog adds its template with AddToolDialog before DoModal (for instance in its
// constructor) and overrides what it handles; what a handler does not take goes to the defaults:
// IDOK calls OnOK, IDCANCEL OnCancel, both end the dialog with their id.

#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Window.h"

namespace brisko {

class CToolDialog {
 public:
  CToolDialog(int templateId, platform::ui::HWND owner);
  virtual ~CToolDialog();
  CToolDialog(const CToolDialog&) = delete;
  CToolDialog& operator=(const CToolDialog&) = delete;

  // Runs the dialog modally (in the localised font unless the dialog keeps its own); its result,
  // or -1 when the tool's module has no such template.
  platform::ui::INT_PTR DoModal();
  void EndDialog(platform::ui::INT_PTR result);
  // Makes the dialog a modeless window (a child when its template says WS_CHILD) of `parent`; its
  // window, or null when the module has no such template. The parent's destruction ends it.
  platform::ui::HWND Create(platform::ui::HWND parent);

  int TemplateId() const { return m_templateId; }
  platform::ui::HWND m_hWnd = nullptr;

 protected:
  // WM_INITDIALOG, after the texts were localised; TRUE lets the dialog manager set the focus.
  virtual bool OnInitDialog() { return true; }
  // WM_COMMAND; true when handled.
  virtual bool OnCommand(int id, int notifyCode, platform::ui::HWND control);
  virtual void OnOK() { EndDialog(1); }
  virtual void OnCancel() { EndDialog(2); }
  // WM_DESTROY, while the controls still exist.
  virtual void OnDestroy() {}
  // Every other message; true with `result` set when handled.
  virtual bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                         platform::ui::INT_PTR& result);

  platform::ui::HWND GetDlgItem(int id) const;
  std::string GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const std::string& text);
  bool IsDlgButtonChecked(int id) const;
  void CheckDlgButton(int id, bool checked);
  void EnableDlgItem(int id, bool enabled);
  void ShowDlgItem(int id, bool shown);

  platform::ui::HWND m_owner;
  // False: DoModal shows the template in the font it names, as a window drawn for one font.
  bool m_LocalFont = true;

  // The procedure of every tool dialog; WM_INITDIALOG's parameter is the dialog object.
  static platform::ui::INT_PTR DialogProc(platform::ui::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam);

 private:
  int m_templateId;
};

}  // namespace brisko
