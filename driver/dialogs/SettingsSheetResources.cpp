// The settings sheet of the driver as data: its four pages (child templates captioned
// "Title,help topic") and the dialogs their push buttons open. Every framework control names a
// catalogue tag, so a renamed tag fails the dialog instead of showing a dead control.
#include "driver/dialogs/DriverResources.h"

#include "driver/pagesize/StoreDialogs.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"

using namespace platform;
using namespace platform::ui;

namespace {

// WS_CHILD lets the sheet host the page inside itself; it also makes FitOntoDesktop in the dialog
// list leave such a window where it is. WS_CAPTION goes with the caption text, which on a page is
// data as much as a title: the part before the comma names the page and the part after it is the
// help topic. DS_SETFONT tells the dialog manager that font fields follow the caption in the
// template, so the flag and the template's contents have to agree.
constexpr DWORD kSheetPageStyle = DWORD(DS_SETFONT) | WS_CHILD | WS_CAPTION;
// The push dialogs use the same style constant as the dialogs in the "more" set, so a change to
// kM470DialogStyle alters the frame of both groups at once.
constexpr DWORD kSheetDialogStyle = kM470DialogStyle;
// Given to the controls a user can operate. Labels, etched frames, group boxes and the timer go
// without it, so Tab passes over them. Combo boxes add WS_VSCROLL to it for their dropped list.
constexpr DWORD kTab = WS_TABSTOP;

// Item order matters: it is the tab order, and a label's mnemonic goes to the control that follows
// it. Item texts are comma-separated, and their first field is what binds the control: a tag for
// combo boxes, sliders and check boxes, a hook name for SDKPushFunc, a template name for
// SDKPushDlg. Rows are fitted to end at x 240 on the 250 wide page. In the preference row the list
// ends at 85 + 78 = 163, Save runs from 166 to 202 and Delete from 204 to 240, so widening one
// means shifting the others.
const M470DialogRow kSheetPages[] = {
    {.name = "TAB_BASIC_SETTING",
     .caption = "Basic,basic_setting",
     .cx = 250,
     .cy = 150,
     .items =
         {
             {.cls = "STATIC", .text = "&Mode:", .id = -1, .x = 10, .y = 12, .cx = 70, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKComboBox", .text = "Mode", .id = kSheetMode, .x = 85, .y = 10, .cx = 155, .cy = 90,
              .style = kTab | WS_VSCROLL},
             {.cls = "STATIC", .text = "&Resolution:", .id = -1, .x = 10, .y = 32, .cx = 70, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKComboBox", .text = "XResolution", .id = kSheetResolution, .x = 85, .y = 30, .cx = 155, .cy = 90,
              .style = kTab | WS_VSCROLL},
             {.cls = "STATIC", .text = "&Page size:", .id = -1, .x = 10, .y = 52, .cx = 70, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKComboBox", .text = "PageSizeEx", .id = kSheetPageSize, .x = 85, .y = 50, .cx = 100, .cy = 90,
              .style = kTab | WS_VSCROLL},
             {.cls = "SDKPushFunc", .text = "SDKAddPageSize,Custom...,AddPageSizeEnabled", .id = kSheetCustomSize, .x = 190,
              .y = 49, .cx = 50, .cy = 14, .style = kTab},
             {.cls = "SDKPushFunc", .text = "SDKDeletePageSize,&Delete,DeletePageSizeEnabled", .id = kSheetPageSizeDelete,
              .x = 190, .y = 65, .cx = 50, .cy = 14, .style = kTab},
             {.cls = "STATIC", .text = "Scanning &side:", .id = -1, .x = 10, .y = 88, .cx = 70, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKComboBox", .text = "ScanType", .id = kSheetScanType, .x = 85, .y = 86, .cx = 155, .cy = 90,
              .style = kTab | WS_VSCROLL},
             {.cls = "STATIC", .text = "User p&reference:", .id = -1, .x = 10, .y = 108, .cx = 70, .cy = 8,
              .style = SS_LEFT},
             {.cls = "SDKComboBox", .text = "UserPreference", .id = kSheetPreference, .x = 85, .y = 106, .cx = 78,
              .cy = 90, .style = kTab | WS_VSCROLL},
             {.cls = "SDKPushFunc", .text = "SDKAddPreference,Sa&ve...,AddUserPreferenceEnabled",
              .id = kSheetPreferenceSave, .x = 166, .y = 105, .cx = 36, .cy = 14, .style = kTab},
             {.cls = "SDKPushFunc", .text = "SDKDeletePreference,Dele&te,UserPreferenceEnabled",
              .id = kSheetPreferenceDelete, .x = 204, .y = 105, .cx = 36, .cy = 14, .style = kTab},
             {.cls = "SDKPushDlg", .text = "TAB_SCANAREA_SETTING,&Area...,1", .id = kSheetAreaButton, .x = 190, .y = 128,
              .cx = 50, .cy = 14, .style = kTab},
             {.cls = "SDKTimer", .text = "1000", .id = kSheetTimer, .x = 0, .y = 0, .cx = 0, .cy = 0, .style = 0},
         }},
    {.name = "TAB_BRIGHTNESS_SETTING",
     .caption = "Brightness,brightness_setting",
     .cx = 250,
     .cy = 150,
     .items =
         {
             {.cls = "STATIC", .text = "&Brightness:", .id = -1, .x = 10, .y = 12, .cx = 60, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKHSlider", .text = "BrightnessEx", .id = kSheetBrightness, .x = 75, .y = 8, .cx = 165, .cy = 18,
              .style = kTab},
             {.cls = "STATIC", .text = "&Contrast:", .id = -1, .x = 10, .y = 36, .cx = 60, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKHSlider", .text = "ContrastEx", .id = kSheetContrast, .x = 75, .y = 32, .cx = 165, .cy = 18,
              .style = kTab},
             {.cls = "STATIC", .text = "", .id = kSheetGammaFrame, .x = 75, .y = 58, .cx = 84, .cy = 84,
              .style = SS_ETCHEDFRAME},
             {.cls = "SDKPushFunc", .text = "SDKGammaDlgFunc,&Gamma...", .id = kSheetGammaButton, .x = 180, .y = 58,
              .cx = 60, .cy = 14, .style = kTab},
         }},
    {.name = "TAB_IMAGEPROCESSING_SETTING",
     .caption = "Image Processing,imageprocessing_setting",
     .cx = 250,
     .cy = 150,
     .items =
         {
             {.cls = "STATIC", .text = "&Edge emphasis:", .id = -1, .x = 10, .y = 12, .cx = 60, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKHSlider", .text = "EdgeEmphasisEx", .id = kSheetEdgeEmphasis, .x = 75, .y = 8, .cx = 165,
              .cy = 18, .style = kTab},
             {.cls = "SDKCheckBox", .text = "TagBlankSkip,1,Skip &blank pages", .id = kSheetBlankSkip, .x = 10, .y = 36,
              .cx = 160, .cy = 12, .style = kTab},
             {.cls = "SDKPushDlg", .text = "TAB_BLACKRATIO_SETTING,Se&tting...,0,BlankSkipSliceEx",
              .id = kSheetBlankSkipSetting, .x = 180, .y = 35, .cx = 60, .cy = 14, .style = kTab},
             {.cls = "SDKCheckBox", .text = "DetectPageType,1,Detect &page type", .id = kSheetPageType, .x = 10, .y = 56,
              .cx = 160, .cy = 12, .style = kTab},
             {.cls = "SDKPushDlg", .text = "TAB_AUTOCOLOR_SETTING,Sett&ing...,0,DetectPageType",
              .id = kSheetPageTypeSetting, .x = 180, .y = 55, .cx = 60, .cy = 14, .style = kTab},
             {.cls = "SDKPushDlg", .text = "TAB_BLEEDTHROUGH_SETTING,B&leed-through...", .id = kSheetBleedThrough, .x = 10,
              .y = 76, .cx = 80, .cy = 14, .style = kTab},
             {.cls = "SDKPushDlg", .text = "FILTERDIALOGEX,C&olor effect...,0,ColorEffect", .id = kSheetColorEffect,
              .x = 95, .y = 76, .cx = 80, .cy = 14, .style = kTab},
             {.cls = "SDKCheckBox", .text = "TagDeleteHole,1,Remove punch &holes", .id = kSheetDeleteHole, .x = 10,
              .y = 98, .cx = 160, .cy = 12, .style = kTab},
             {.cls = "SDKCheckBox", .text = "OxaDeskew,1,&Deskew", .id = kSheetDeskew, .x = 10, .y = 116, .cx = 160,
              .cy = 12, .style = kTab},
         }},
    {.name = "TAB_OTHERS_SETTING",
     .caption = "Others,others_setting",
     .cx = 250,
     .cy = 150,
     .items =
         {
             {.cls = "SDKCheckBox", .text = "DetectDoubleFeedUltrasonic,1,Detect by &Ultrasonic", .id = kSheetUltrasonic,
              .x = 10, .y = 10, .cx = 160, .cy = 12, .style = kTab},
             {.cls = "SDKPushDlg", .text = "TAB_SCANWAIT_SETTING,Scan &wait...", .id = kSheetScanWait, .x = 10, .y = 30,
              .cx = 70, .cy = 14, .style = kTab},
             {.cls = "SDKPushFunc", .text = "SDKMaintenanceFunc,Scanner &Adjustment...", .id = kSheetAdjustment,
              .x = 90, .y = 30, .cx = 80, .cy = 14, .style = kTab},
             {.cls = "SDKPushFunc", .text = "SDKRunScannerUtility,Scanner &Utility...", .id = kSheetUtility, .x = 175,
              .y = 30, .cx = 65, .cy = 14, .style = kTab},
             {.cls = "BUTTON", .text = "Option", .id = kSheetOptionControl, .x = 10, .y = 54, .cx = 230, .cy = 88,
              .style = BS_GROUPBOX},
         }},
};

// The push dialogs: a tag's finer settings, each with its own OK and Cancel.
const M470DialogRow kSheetDialogs[] = {
    {.name = "TAB_BLACKRATIO_SETTING",
     .caption = "Blank Page",
     .cx = 220,
     .cy = 76,
     .items =
         {
             {.cls = "SDKHSlider", .text = "BlankSkipSliceEx", .id = kSheetBlankSkipSlider, .x = 10, .y = 8, .cx = 200,
              .cy = 18, .style = kTab},
             {.cls = "STATIC", .text = "Low", .id = kSheetSliderLabelLeft, .x = 10, .y = 30, .cx = 50, .cy = 8,
              .style = SS_LEFT},
             {.cls = "STATIC", .text = "Threshold", .id = kSheetSliderLabelMiddle, .x = 60, .y = 30, .cx = 100, .cy = 8,
              .style = SS_CENTER},
             {.cls = "STATIC", .text = "High", .id = kSheetSliderLabelRight, .x = 160, .y = 30, .cx = 50, .cy = 8,
              .style = SS_RIGHT},
             {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 106, .y = 55, .cx = 50, .cy = 14,
              .style = kTab | BS_DEFPUSHBUTTON},
             {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 160, .y = 55, .cx = 50, .cy = 14,
              .style = kTab | BS_PUSHBUTTON},
         }},
    {.name = "TAB_SCANWAIT_SETTING",
     .caption = "Scan Wait",
     .cx = 220,
     .cy = 60,
     .items =
         {
             {.cls = "SDKHSlider", .text = "TagScanWait,10", .id = kSheetScanWaitSlider, .x = 10, .y = 8, .cx = 200,
              .cy = 18, .style = kTab},
             {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 106, .y = 39, .cx = 50, .cy = 14,
              .style = kTab | BS_DEFPUSHBUTTON},
             {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 160, .y = 39, .cx = 50, .cy = 14,
              .style = kTab | BS_PUSHBUTTON},
             // Help last in the tab order: with the slider disabled the focus goes to OK, not Help.
             {.cls = "SDKPushFunc", .text = "SDKHelpFunc,&Help", .id = kSheetHelpFunc, .x = 10, .y = 39, .cx = 50,
              .cy = 14, .style = kTab},
         }},
    {.name = "TAB_AUTOCOLOR_SETTING",
     .caption = "Page Type",
     .cx = 220,
     .cy = 100,
     .items =
         {
             {.cls = "STATIC", .text = "&Threshold:", .id = -1, .x = 10, .y = 10, .cx = 60, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKHSlider", .text = "DetectPageTypeThreshold", .id = kSheetPageTypeThreshold, .x = 70, .y = 6,
              .cx = 140, .cy = 18, .style = kTab},
             {.cls = "STATIC", .text = "", .id = 1239, .x = 10, .y = 28, .cx = 10, .cy = 10, .style = SS_LEFT},
             {.cls = "STATIC", .text = "", .id = 1237, .x = 24, .y = 28, .cx = 10, .cy = 10, .style = SS_LEFT},
             {.cls = "STATIC", .text = "", .id = 1241, .x = 38, .y = 28, .cx = 10, .cy = 10, .style = SS_LEFT},
             {.cls = "STATIC", .text = "", .id = 1240, .x = 52, .y = 28, .cx = 10, .cy = 10, .style = SS_LEFT},
             {.cls = "STATIC", .text = "&Amount:", .id = -1, .x = 10, .y = 48, .cx = 60, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKHSlider", .text = "DetectPageTypeAmount", .id = kSheetPageTypeAmount, .x = 70, .y = 44,
              .cx = 140, .cy = 18, .style = kTab},
             {.cls = "STATIC", .text = "", .id = 1250, .x = 10, .y = 66, .cx = 10, .cy = 10, .style = SS_LEFT},
             {.cls = "STATIC", .text = "", .id = 1246, .x = 24, .y = 66, .cx = 10, .cy = 10, .style = SS_LEFT},
             {.cls = "STATIC", .text = "", .id = 1258, .x = 38, .y = 66, .cx = 10, .cy = 10, .style = SS_LEFT},
             {.cls = "STATIC", .text = "", .id = 1257, .x = 52, .y = 66, .cx = 10, .cy = 10, .style = SS_LEFT},
             {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 106, .y = 80, .cx = 50, .cy = 14,
              .style = kTab | BS_DEFPUSHBUTTON},
             {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 160, .y = 80, .cx = 50, .cy = 14,
              .style = kTab | BS_PUSHBUTTON},
         }},
    {.name = "TAB_BLEEDTHROUGH_SETTING",
     .caption = "Bleed-through",
     .cx = 220,
     .cy = 76,
     .items =
         {
             {.cls = "SDKCheckBox", .text = "TransparentAndGroundColorRemoveEnable,1,&Remove bleed-through",
              .id = kSheetBleedThroughEnable, .x = 10, .y = 8, .cx = 200, .cy = 12, .style = kTab},
             {.cls = "SDKHSlider", .text = "TransparentAndGroundColorRemoveManual", .id = kSheetBleedThroughLevel, .x = 10,
              .y = 26, .cx = 200, .cy = 18, .style = kTab},
             {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 106, .y = 55, .cx = 50, .cy = 14,
              .style = kTab | BS_DEFPUSHBUTTON},
             {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 160, .y = 55, .cx = 50, .cy = 14,
              .style = kTab | BS_PUSHBUTTON},
         }},
};

}  // namespace

// Makes the settings user interface available under the given module: the templates of both tables
// here, the other sheets and dialogs, and the functions that buttons call by name. Templates and
// hooks are found by their text names, so this has to run before a sheet is opened. The tables
// hold vectors and are therefore filled during static initialisation; calling this from another
// file's static initialiser could find them still empty.
void M470RegisterSettingsSheet(HINSTANCE module) {
  // Pages are registered exactly as their rows stand. No OK, Cancel or Help is added, unlike the
  // dialogs in M470RegisterMoreSheets, because a page is only a child of its sheet. Their heights
  // are used almost to the edge, for example the area button ends at y 128 + 14 = 142 of 150, so
  // there would be no room for a button row either.
  for (const M470DialogRow& row : kSheetPages) AddDialogTemplate(module, row.name, M470MakeTemplate(row, kSheetPageStyle));
  // These rows already contain their own OK and Cancel, so nothing is appended here; adding a
  // dialog to the table means writing both buttons into it. They stand at x 106 and 160, and
  // Cancel ends at 210, level with the sliders on the 220 wide dialogs. In the blank page dialog
  // the three texts under the slider are 50, 100 and 50 wide, together the slider's 200, and are
  // aligned left, centre and right to match its ends and middle.
  for (const M470DialogRow& row : kSheetDialogs) {
    // The row's name is the link to the button that opens it: "TAB_SCANWAIT_SETTING,Scan &wait..."
    // on the others page leads to the row of that name. The compiler does not check the match, so
    // a rename has to be made in both places.
    AddDialogTemplate(module, row.name, M470MakeTemplate(row, kSheetDialogStyle));
  }
  // The "more" set uses the same item ids and tags as the pages above, such as kSheetMode with
  // "Mode", although its layouts are separate. A changed id, tag or value range therefore has to
  // suit both sets, while moving a control here leaves the other set as it is.
  M470RegisterMoreSheets(module);
  M470RegisterFilterDialog(module);
  // Binds the names written in the push buttons to real functions. The Gamma button, for instance,
  // carries only the text "SDKGammaDlgFunc", and the registration under exactly that string is
  // what connects it to the function. A misspelt name would still compile and show up only at run
  // time.
  M470RegisterSettingsSheetHooks();
}
