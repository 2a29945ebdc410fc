#pragma once
// The window procedures of the framework control classes (SDKControlClasses.cpp registers them).

#include <cstdint>

#include "platform/ui/UiTypes.h"

#define SDK_CONTROL_PROC(name)                                                                          \
  platform::ui::LRESULT name(platform::ui::HWND window, platform::UINT message, platform::WPARAM wParam, \
                             platform::LPARAM lParam)

SDK_CONTROL_PROC(SDKCheckBoxProc);
SDK_CONTROL_PROC(SDKRadioProc);
SDK_CONTROL_PROC(SDKPushButtonProc);
SDK_CONTROL_PROC(SDKIconProc);
SDK_CONTROL_PROC(SDKComboBoxProc);
SDK_CONTROL_PROC(SDKEditProc);
SDK_CONTROL_PROC(SDKHScrollProc);
SDK_CONTROL_PROC(SDKVScrollProc);
SDK_CONTROL_PROC(SDKStaticProc);
SDK_CONTROL_PROC(SDKTimerProc);
SDK_CONTROL_PROC(SDKHSliderProc);
SDK_CONTROL_PROC(SDKEditSliderProc);
SDK_CONTROL_PROC(SDKListBoxProc);
SDK_CONTROL_PROC(SDKCheckListProc);
SDK_CONTROL_PROC(SDKHotLinkProc);
SDK_CONTROL_PROC(SDKStaticPushFuncProc);
SDK_CONTROL_PROC(SDKCustomColorProc);
SDK_CONTROL_PROC(SDKOwnerDrawProc);
SDK_CONTROL_PROC(SDKImageListProc);
SDK_CONTROL_PROC(SDKAnimateProc);
// The animation painter: message 1084 (WM_USER + 60) gives it the frame count and the frame table
// (packed device-independent bitmaps); more than one frame cycles every 500 ms.
SDK_CONTROL_PROC(SDKPainterProc);
inline constexpr const char* kSDKPainterClass = "VadUdedovoDezuDid";
inline constexpr platform::UINT kSDKPainterSetFrames = 0x0400 + 60;

#undef SDK_CONTROL_PROC

// The painter's current frame (-1 for a window that is none) and whether it cycles.
int32_t SDKPainterFrame(platform::ui::HWND window);
bool SDKPainterTimerRunning(platform::ui::HWND window);
