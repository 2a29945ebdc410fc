#pragma once
// Property sheets of the driver: a dialog name listing several dialog resources ("A|B|C") becomes
// one tab page per resource, with the driver's Default, Copy, Help and Apply buttons, hooks per
// page and per sheet, and side panels (small dialog resources above, left of, right of or below
// the tab control, shown while a tag is on). One sheet at a time in the process.
//
// Page hooks "<page>_start", "_activate", "_killactive", "_exit", "_exitcancel"; sheet hooks
// "OnSDKDialogOpen", "OnSDKDialogClose", "OnSDKDialogCancel". A page "exit" hook or the close hook
// answering non-zero keeps the sheet open on OK, unless Shift is held; a "killactive" hook
// answering non-zero keeps the page.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

class SDKDriverBaseC;
struct SDKModelessDlgRequest;

inline constexpr uint32_t kSDKSheetNoDefault = 0x100;
inline constexpr uint32_t kSDKSheetCopy = 0x200;
inline constexpr uint32_t kSDKSheetSecondPage = 0x400;
inline constexpr uint32_t kSDKSheetHelp = 0x2000;
inline constexpr uint32_t kSDKSheetApply = 0x4000;

// Ids of the sheet's own buttons and of the divider in a button list.
inline constexpr int32_t kSDKSheetDefaultId = 6;
inline constexpr int32_t kSDKSheetCopyId = 7;
inline constexpr int32_t kSDKSheetDividerId = 8466;
inline constexpr int32_t kSDKSheetApplyId = 12321;

// Shows the sheet. Modal: 0 for OK, ZIZ_ERR_CANCEL for cancel with option 0x04 (else 0). The tag
// values are saved before and restored on cancel, or when the sheet cannot be shown (unless 0x20).
// Modeless: 0 once the sheet stands, its window in the request; ZIZ_ERR_CANCEL when it cannot be
// shown. OK and Apply keep the values chosen and call the request's OK callback; the sheet stays
// unless the request's close-on-OK word is set or the callback answers below 0. Cancel takes back
// what changed since the sheet opened or was last applied, calls the Cancel callback and closes
// the sheet. A sheet closed otherwise keeps its values. An open modeless sheet ends (keeping its
// values) when another modeless sheet opens; a modal sheet opened meanwhile leaves it open.
int32_t DoPropertySheet(SDKDriverBaseC* driver, platform::ui::HWND parent, const char* caption, const char* pageList,
                        uint32_t options, bool modeless, SDKModelessDlgRequest* request);
// The driver's modeless sheet, if one is open, ends keeping its values; with forget (the driver
// is going) its window goes without touching the driver's tags.
void SDKCloseModelessSheet(SDKDriverBaseC* driver, bool forget);

// A sheet's dialog name "PAGE1|PAGE2,caption": the page list, and the caption (the translation of
// "Properties for %s" without one).
struct SDKSheetName {
  std::string pages;
  std::string caption;
};
SDKSheetName SDKSplitSheetName(SDKDriverBaseC* driver, const char* name);
// Whether the sheet can be shown: a display, or a script registered for its formatted caption.
bool SDKCanShowSheet(SDKDriverBaseC* driver, const SDKSheetName& sheet);

// The caption a sheet shows: the first '%' followed by '1' takes the Config_1 text ("no devices
// found": the ScannerID text and " <Simulated>"), followed by 's' or 'S' the ScannerID text.
std::string SDKFormatSheetCaption(SDKDriverBaseC* driver, const char* caption);

// The page that was current when a modal sheet was last closed with OK (0 at first).
int32_t SDKSheetStartPage();
void SDKResetSheetStartPage();
// The help topic of a page of the open sheet: its caption after the first ',', else its template.
std::string SDKSheetPageTopic(platform::ui::HWND page);
// A page's "activate" hook calling this leaves the Default button disabled on that page.
void SDKClearSheetPageReady();
// The open sheet's window, or null.
platform::ui::HWND SDKCurrentSheetWindow();

// ---- Side panels ----
inline constexpr int32_t kSDKPanelsPerSide = 10;
struct SDKPanelSpec {
  int32_t id = 0;
  std::string dialog;
  std::string caption;
  std::string tagText;
  int32_t position = 0;  // 0 top, 1 left, 2 right, 3 bottom
};
// The panels of the next sheet, in the order added; emptied once its first page is laid out.
class SDKPanelList {
 public:
  static SDKPanelList& Instance();
  // The new panel's id: 11 + 10 × position + the panels at that position before it; 0 (nothing
  // added) when that position holds kSDKPanelsPerSide panels already.
  int32_t Add(const std::string& dialog, int32_t position, const std::string& caption, const std::string& tagText);
  const std::vector<SDKPanelSpec>& Items() const { return m_Items; }
  void Clear() { m_Items.clear(); }

 private:
  std::vector<SDKPanelSpec> m_Items;
};
