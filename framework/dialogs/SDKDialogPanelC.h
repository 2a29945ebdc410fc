#pragma once
// A side panel of a property sheet: a window of class "SDKDialogPanel" holding the controls of a
// small dialog resource. Its text names a tag; the panel is shown while that tag is on (an ASCII
// tag with a text, a long tag whose value is not 0; any other tag, or none, always).

#include <cstdint>
#include <string>

#include "framework/dialogs/SDKCustCtrlC.h"

class SDKDialogPanelC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;
  // -1 until the first refresh, then 0 or 1.
  int32_t Visible() const { return m_Visible; }
  bool IsOn() const;
  // Shows or hides the panel by its tag again, whatever it showed before.
  void Reapply() {
    m_Visible = -1;
    Refresh(1);
  }

 private:
  int32_t m_Visible = -1;
  bool m_Positioning = false;
};

platform::ui::LRESULT SDKDialogPanelProc(platform::ui::HWND window, platform::UINT message, platform::WPARAM wParam,
                                         platform::LPARAM lParam);
inline constexpr const char* kSDKDialogPanelClass = "SDKDialogPanel";

// Makes the panels of the panel list on the sheet, the sheet grown around them.
void SDKCreateSheetPanels(SDKDriverBaseC* driver, platform::ui::HWND sheet);
