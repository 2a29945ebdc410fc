/*
 * Gives numeric names to messages, style bits, notification codes and check states that dialog
 * code exchanges with button, edit, list box, combo box and static controls. All of it is
 * compile-time constants, so there is no state and no order of use. The numbers are part of the
 * Win32 interface and must equal what the controls answer to. Several values coincide across
 * control kinds, so a code means something only together with the class of its control.
 */
#pragma once
// The few control messages and styles the dialog manager itself sends or reads (Win32 values).
// Kept apart from the controls' own headers so the dialog manager depends on no control's code.

#include "platform/ui/UiTypes.h"

namespace platform::ui::dlgcodes {

inline constexpr UINT kBmGetCheck = 0x00F0;
inline constexpr UINT kBmSetCheck = 0x00F1;
inline constexpr UINT kBmSetStyle = 0x00F4;
inline constexpr UINT kBmClick = 0x00F5;
inline constexpr UINT kEmSetSel = 0x00B1;
inline constexpr UINT kLbSetCurSel = 0x0186;
inline constexpr UINT kLbGetItemRect = 0x0198;
inline constexpr UINT kLbFindStringExact = 0x01A2;
inline constexpr UINT kCbGetCurSel = 0x0147;
inline constexpr UINT kCbSetCurSel = 0x014E;
inline constexpr UINT kCbFindStringExact = 0x0158;
inline constexpr UINT kCbGetDroppedState = 0x0157;
inline constexpr UINT kCbShowDropDown = 0x014F;
inline constexpr UINT kStmSetIcon = 0x0170;
inline constexpr UINT kCbAddString = 0x0143;
inline constexpr UINT kCbGetLbText = 0x0148;
inline constexpr UINT kCbGetLbTextLen = 0x0149;
inline constexpr UINT kCbResetContent = 0x014B;
inline constexpr UINT kLbAddString = 0x0180;
inline constexpr UINT kLbResetContent = 0x0184;
inline constexpr UINT kLbGetCurSel = 0x0188;
inline constexpr UINT kLbGetText = 0x0189;
inline constexpr UINT kLbGetTextLen = 0x018A;
inline constexpr UINT kEmLimitText = 0x00C5;
// The low four bits hold one type number, not separate flags, so mask first and compare whole.
// Testing bit 0x1 alone would match 0x1, 0x3, 0x7 and 0x9 alike.
inline constexpr DWORD kBsTypeMask = 0xF;
inline constexpr DWORD kBsPushButton = 0x0;
inline constexpr DWORD kBsDefPushButton = 0x1;
inline constexpr DWORD kBsCheckBox = 0x2;
inline constexpr DWORD kBsAutoCheckBox = 0x3;
inline constexpr DWORD kBsRadioButton = 0x4;
inline constexpr DWORD kBsAuto3State = 0x6;
inline constexpr DWORD kBsGroupBox = 0x7;
inline constexpr DWORD kBsAutoRadioButton = 0x9;
inline constexpr DWORD kSsLeft = 0x0;
inline constexpr DWORD kSsIcon = 0x3;
inline constexpr DWORD kSsTypeMask = 0x1F;
inline constexpr DWORD kCbsDropDownList = 0x3;
inline constexpr DWORD kCbsDropDown = 0x2;
inline constexpr DWORD kLbsNotify = 0x1;
inline constexpr DWORD kEsAutoHScroll = 0x80;
// Same bit as kEsAutoHScroll: know the control's class before testing it.
inline constexpr DWORD kSsNoPrefix = 0x80;
inline constexpr WORD kBnClicked = 0;
inline constexpr WORD kCbnSelChange = 1;
inline constexpr WORD kLbnSelChange = 1;
inline constexpr WORD kLbnDblClk = 2;
inline constexpr WORD kCbnSelEndOk = 9;
inline constexpr WORD kEnChange = 0x300;
inline constexpr UINT kBstUnchecked = 0;
inline constexpr UINT kBstChecked = 1;

}  // namespace platform::ui::dlgcodes
