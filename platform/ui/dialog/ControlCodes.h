#pragma once
// The few control messages and styles the dialog manager itself sends or reads (Win32 values).
// Kept apart from the controls' own headers so the dialog manager depends on no control's code.

#include "platform/ui/UiTypes.h"

namespace platform::ui::dlgcodes {

enum : UINT {
  kBmGetCheck = 0x00F0,
  kBmSetCheck = 0x00F1,
  kBmSetStyle = 0x00F4,
  kBmClick = 0x00F5,
  kEmSetSel = 0x00B1,
  kLbSetCurSel = 0x0186,
  kLbGetItemRect = 0x0198,
  kLbFindStringExact = 0x01A2,
  kCbGetCurSel = 0x0147,
  kCbSetCurSel = 0x014E,
  kCbFindStringExact = 0x0158,
  kCbGetDroppedState = 0x0157,
  kCbShowDropDown = 0x014F,
};
enum : DWORD {
  kBsTypeMask = 0xF,
  kBsPushButton = 0x0,
  kBsDefPushButton = 0x1,
  kBsCheckBox = 0x2,
  kBsAutoCheckBox = 0x3,
  kBsRadioButton = 0x4,
  kBsAuto3State = 0x6,
  kBsGroupBox = 0x7,
  kBsAutoRadioButton = 0x9,
  kSsTypeMask = 0x1F,
  kSsNoPrefix = 0x80,
};
enum : WORD { kBnClicked = 0, kCbnSelChange = 1, kLbnSelChange = 1, kCbnSelEndOk = 9 };
enum : UINT { kBstUnchecked = 0, kBstChecked = 1 };

}  // namespace platform::ui::dlgcodes
