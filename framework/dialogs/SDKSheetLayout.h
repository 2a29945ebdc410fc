#pragma once
// The layout of the open property sheet: side panels around the tab control, the button row in
// the order the driver gives (ids before the divider from the left, the others from the right),
// and the window-list log a setting asks for.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

class CSheetLayout {
 public:
  static CSheetLayout& Instance();
  ~CSheetLayout();

  // A new sheet: forgets the last one's window and geometry; opens the log anew when the
  // settings name one ("Scanner", "PropertysheetLog": a plain file name in the log folder).
  void Prepare();
  // The sheet's window and its measured geometry (tab control, OK-Cancel gap, button row).
  void Measure(platform::ui::HWND sheet);
  void SetButtons(const std::vector<int32_t>& ids);
  // Panels around the tab control, the sheet sized around them, the button row; then the log.
  void Layout();
  // The tab control grown to hold a page larger than its display area, and the sheet laid out.
  void FitPage(platform::ui::HWND page);
  platform::ui::HWND Sheet() const { return m_Sheet; }
  // The path of the window-list log, empty when none is written.
  const std::string& LogPath() const { return m_LogPath; }
  // The log file closed with its end (also at process end).
  void CloseLog();

 private:
  CSheetLayout() = default;
  void WriteWindowList();
  void WriteWindow(platform::ui::HWND window, const std::string& title, const std::string& cls, int level,
                   const platform::ui::RECT& screen);
  void WriteTree(platform::ui::HWND parent, int level);

  platform::ui::HWND m_Sheet = nullptr;
  bool m_Measured = false;
  platform::ui::RECT m_Tab{};  // the tab control in the sheet's client area, as first measured
  int m_ButtonGap = 6;
  int m_RowFromBottom = 30;  // client bottom to the top of the button row
  int m_ButtonHeight = 23;
  std::vector<int32_t> m_Buttons;
  std::FILE* m_Log = nullptr;
  std::string m_LogPath;
};
