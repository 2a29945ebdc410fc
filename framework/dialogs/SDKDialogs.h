#pragma once
// The driver's dialogs: the parameters a dialog procedure keeps, the application's record of a
// modeless dialog, the dialog procedures and the registration of the control classes.
//
// Dialog options (the word the caller passes): 0x01 black-and-white only, 0x02 optional push-dialog
// buttons shown, 0x04 cancel answers ZIZ_ERR_CANCEL, 0x08 preview allowed, 0x10 one sample per
// pixel only, 0x20 tag values neither saved nor restored, 0x40 image modes unrestricted, 0x80 the
// name is a property sheet, 0x800 presets edited in the dialog.

#include <cstdint>
#include <string>

#include "platform/ui/UiTypes.h"

class SDKDriverBaseC;
struct SDKModelessDlgRequest;

inline constexpr uint32_t kSDKDialogBinaryOnly = 0x01;
inline constexpr uint32_t kSDKDialogKeepsCancel = 0x04;
inline constexpr uint32_t kSDKDialogNoColor = 0x10;
inline constexpr uint32_t kSDKDialogKeepsTags = 0x20;
inline constexpr uint32_t kSDKDialogModesFree = 0x40;
inline constexpr uint32_t kSDKDialogSheet = 0x80;
inline constexpr uint32_t kSDKDialogPresetEdit = 0x800;

// The callbacks of a modeless dialog get the record's address.
extern "C" {
typedef int32_t (*SDKModelessDlgCallback)(SDKModelessDlgRequest* request);
}

// The record the application passes with messages 293 and 297 and keeps while the dialog is open.
// The layout keeps the fields' order; pointers are pointer-wide.
struct SDKModelessDlgRequest {
  platform::ui::HWND window;        // written by the driver; 0 once the dialog is gone
  int32_t closeOnOk;                // modeless property sheets only
  uint32_t options;                 // the dialog options
  SDKModelessDlgCallback onOk;      // Apply pressed; a negative answer ends the dialog
  SDKModelessDlgCallback onCancel;  // Cancel pressed; a non-zero answer keeps the dialog
};

// One per modal dialog: the window's user data.
class SDKDlgParamsC {
 public:
  virtual ~SDKDlgParamsC() = default;
  SDKDriverBaseC* m_Driver = nullptr;
  std::string m_Name;          // as the launcher was given it
  std::string m_TemplateName;  // the resource opened ("%s_%d" when the model has one)
  int32_t m_InitialWidth = 0;
  int32_t m_InitialHeight = 0;
  int32_t m_KeepWindow = 1;  // Window and SubWindow saved for the dialog and put back after it
  void* m_SheetHeader = nullptr;
  int32_t m_PageIndex = 0;
  // The message the dialog's procedure saw last: Enter sends DM_GETDEFID right before its IDOK.
  platform::UINT m_PreviousMessage = 0;
};

// The driver's one modeless dialog.
class SDKModelessDlgParamsC : public SDKDlgParamsC {
 public:
  SDKModelessDlgRequest* m_Request = nullptr;  // the application's, not owned
  platform::ui::DLGPROC m_Proc = nullptr;
  int32_t m_SavedTagLevels = 0;
  int32_t m_SavedWindowLevels = 0;
  bool m_HoldsClasses = false;  // the dialog counts as a user of the control classes
  platform::ui::HWND m_Window = nullptr;  // the open dialog, null when none
  // The dialog is open, and its end steps are done; each driver's dialog keeps its own.
  bool m_Open = false;
  bool m_Ended = false;
};

// The procedure of every modal driver dialog (param: its SDKDlgParamsC).
extern "C" platform::ui::INT_PTR SDKDialogFunc(platform::ui::HWND dialog, platform::UINT message,
                                              platform::WPARAM wParam, platform::LPARAM lParam);
// The procedure of the modeless dialog (param: the driver's SDKModelessDlgParamsC).
platform::ui::INT_PTR SDKModelessDialogFunc(platform::ui::HWND dialog, platform::UINT message,
                                            platform::WPARAM wParam, platform::LPARAM lParam);

// The end of a modeless dialog: saved window levels restored, the saved tag level restored
// (restore) or kept, controls refreshed, the locale scope dropped, the exit-cancel hook called.
void EndModelessDialog(SDKDriverBaseC* driver, SDKModelessDlgParamsC* params, bool restore);

// The classes of the framework controls, registered in their order, and unregistered in reverse.
void SDKRegisterControlClasses();
void SDKUnregisterControlClasses();

// The resource name a dialog of this name opens for the model (-1: none): "%s_%d" when the module
// has it, else the name.
std::string SDKDialogTemplateName(platform::ui::HINSTANCE module, const std::string& name, int32_t model);

// The system's text for an error number of the window system ("Dialog Error" boxes).
std::string SDKSystemErrorText(uint32_t error);
