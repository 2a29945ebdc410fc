#pragma once
// Property pages and wizards of the tool, in the manner of its dialogs (ToolDialog.h): a page is a
// tool dialog that a sheet makes from the page's template when it is first shown, and it hears of
// its activation (OnSetActive) and of the sheet leaving it (OnKillActive). A sheet holds pages it
// does not own and runs them modally, as a wizard here.

#include <string>
#include <vector>

#include "platform/ui/PropertySheet.h"
#include "svctool/ui/ToolDialog.h"

namespace brisko {

class CToolPropertySheet;

class CToolPropertyPage : public CToolDialog {
 public:
  explicit CToolPropertyPage(int templateId);

  // The sheet the page sits in; null while the page has no window.
  platform::ui::HWND GetParentSheet() const;
  // The sheet object that holds the page; null before it was added to one.
  CToolPropertySheet* GetSheet() const { return m_Sheet; }
  // The record by which a sheet makes the page.
  platform::ui::PROPSHEETPAGEA Record();

 protected:
  // The page becomes the sheet's current one; false refuses.
  virtual bool OnSetActive() { return true; }
  // The sheet leaves the page; false keeps it.
  virtual bool OnKillActive() { return true; }
  bool OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                 platform::ui::INT_PTR& result) override;
  // Every other message of the page; as OnMessage.
  virtual bool OnPageMessage(platform::UINT, platform::WPARAM, platform::LPARAM, platform::ui::INT_PTR&) {
    return false;
  }

 private:
  friend class CToolPropertySheet;
  CToolPropertySheet* m_Sheet = nullptr;
  static platform::ui::INT_PTR PageProc(platform::ui::HWND page, platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);
};

class CToolPropertySheet {
 public:
  explicit CToolPropertySheet(std::string title = {}, platform::ui::HWND owner = nullptr);

  void AddPage(CToolPropertyPage& page);
  int PageCount() const { return static_cast<int>(m_Pages.size()); }
  // The page's place in the sheet; -1 when it is not one of its pages.
  int IndexOf(const CToolPropertyPage& page) const;
  // Makes page `index` the current one (the current page again: its activation runs anew).
  void SetActivePage(int index);
  // Ends the running sheet as Cancel does.
  void Cancel();
  // The running sheet's window; null when it does not run.
  platform::ui::HWND Window() const;
  // Runs the pages as a wizard, modally; 1 after Finish, 0 when cancelled, -1 when it could not
  // be shown.
  platform::ui::INT_PTR DoWizard();

 private:
  std::string m_Title;
  platform::ui::HWND m_Owner;
  std::vector<CToolPropertyPage*> m_Pages;
};

}  // namespace brisko
