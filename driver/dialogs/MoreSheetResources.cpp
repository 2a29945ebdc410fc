// The driver's other settings sheets and dialogs as data: the "more" sheet's basic page, the pages
// of the sheet a TWAIN application opens, and the extended dialogs. Every framework control names
// a catalogue tag.
#include "driver/dialogs/DriverResources.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Pages are child windows, so they sit inside a host sheet; their caption is still written because
// it carries the title and the help topic, split at the comma.
constexpr DWORD kPageStyle = DWORD(DS_SETFONT) | WS_CHILD | WS_CAPTION;
constexpr DWORD kDialogStyle = kM470DialogStyle;
constexpr DWORD kTab = WS_TABSTOP;
// The scroll bar serves the dropped list: rows stand 20 units apart while a combo box is 90 high,
// because its height counts the open list and not just the closed field.
constexpr DWORD kList = WS_TABSTOP | WS_VSCROLL;

// The basic settings every basic page and the extended dialog show.
std::vector<M470ItemRow> BasicItems() {
  // Each label comes directly before its control, since a static's mnemonic moves the focus to the
  // next control in template order. Labels take id -1 because nothing needs to look them up. The
  // etched line at y 92 closes the block, so whatever a caller appends has to start below it.
  return {
      {.cls = "STATIC", .text = "&Mode:", .id = -1, .x = 10, .y = 12, .cx = 70, .cy = 8, .style = SS_LEFT},
      {.cls = "SDKComboBox", .text = "Mode", .id = kSheetMode, .x = 85, .y = 10, .cx = 155, .cy = 90, .style = kList},
      {.cls = "STATIC", .text = "&Resolution:", .id = -1, .x = 10, .y = 32, .cx = 70, .cy = 8, .style = SS_LEFT},
      {.cls = "SDKComboBox", .text = "XResolution", .id = kSheetResolution, .x = 85, .y = 30, .cx = 155, .cy = 90,
       .style = kList},
      {.cls = "STATIC", .text = "&Page size:", .id = -1, .x = 10, .y = 52, .cx = 70, .cy = 8, .style = SS_LEFT},
      {.cls = "SDKComboBox", .text = "PageSizeEx", .id = kSheetPageSize, .x = 85, .y = 50, .cx = 155, .cy = 90,
       .style = kList},
      {.cls = "STATIC", .text = "Scanning &side:", .id = -1, .x = 10, .y = 72, .cx = 70, .cy = 8, .style = SS_LEFT},
      {.cls = "SDKComboBox", .text = "ScanType", .id = kSheetScanType, .x = 85, .y = 70, .cx = 155, .cy = 90,
       .style = kList},
      {.cls = "STATIC", .text = "", .id = -1, .x = 10, .y = 92, .cx = 230, .cy = 1, .style = SS_ETCHEDHORZ},
  };
}

// Takes the list by value and appends to that copy, so the caller's rows stay as they were. The
// added rows keep their order behind the existing ones, and that order is also the tab order of
// the finished dialog.
std::vector<M470ItemRow> With(std::vector<M470ItemRow> items, std::initializer_list<M470ItemRow> more) {
  items.insert(items.end(), more);
  return items;
}

// The text's first field is the name of the template the button opens, so it has to match a
// registered name exactly. The button ends at x 190 + 50 = 240, which keeps the 10 unit margin of
// a 250 wide page.
const M470ItemRow kAreaButton = {.cls = "SDKPushDlg", .text = "TAB_SCANAREA_SETTING,&Area...,1", .id = kSheetAreaButton,
                                 .x = 190, .y = 128, .cx = 50, .cy = 14, .style = kTab};
const M470ItemRow kBrightnessSlider = {.cls = "SDKHSlider", .text = "BrightnessEx", .id = kSheetBrightness, .x = 75,
                                       .y = 98, .cx = 165, .cy = 18, .style = kTab};
// Has to be listed before kBrightnessSlider, or Alt+B would move the focus to some other control.
const M470ItemRow kBrightnessLabel = {.cls = "STATIC", .text = "&Brightness:", .id = -1, .x = 10, .y = 102, .cx = 60,
                                      .cy = 8, .style = SS_LEFT};

// Shared by the TWAIN others page and EXTENDEDMOREDIALOG, so a change here shows in both. The
// group box ends at y 54 + 66 = 120, which leaves the button row that the dialog gets at y 130
// free.
std::vector<M470ItemRow> OthersItems() {
  return {
      {.cls = "SDKCheckBox", .text = "DetectDoubleFeedUltrasonic,1,Detect by &Ultrasonic", .id = kSheetUltrasonic,
       .x = 10, .y = 10, .cx = 160, .cy = 12, .style = kTab},
      {.cls = "SDKPushFunc", .text = "SDKMaintenanceFunc,Scanner &Adjustment...", .id = kSheetAdjustment, .x = 10,
       .y = 30, .cx = 100, .cy = 14, .style = kTab},
      {.cls = "SDKPushFunc", .text = "SDKRunScannerUtility,Scanner &Utility...", .id = kSheetUtility, .x = 120, .y = 30,
       .cx = 100, .cy = 14, .style = kTab},
      {.cls = "BUTTON", .text = "Option", .id = kSheetOptionControl, .x = 10, .y = 54, .cx = 230, .cy = 66,
       .style = BS_GROUPBOX},
  };
}

// Places three buttons of 50 units with gaps of 4, counted back from the right edge. With right =
// 250 they start at 88, 142 and 196, and Help ends at 246. IDOK and IDCANCEL are the ids the
// dialog manager sends for Enter and Esc.
std::vector<M470ItemRow> Buttons(int y, int right) {
  return {
      {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = right - 162, .y = y, .cx = 50, .cy = 14,
       .style = kTab | BS_DEFPUSHBUTTON},
      {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = right - 108, .y = y, .cx = 50, .cy = 14,
       .style = kTab | BS_PUSHBUTTON},
      {.cls = "SDKPushFunc", .text = "SDKHelpFunc,&Help", .id = kSheetHelpFunc, .x = right - 54, .y = y, .cx = 50,
       .cy = 14, .style = kTab},
  };
}

// The two basic pages differ only in the brightness row; the area button keeps its place in both,
// so the TWAIN page simply has a gap there.
std::vector<M470DialogRow> Pages() {
  return {
      {.name = "TAB_ZENTRIX_BASIC_SETTING",
       .caption = "Basic,basic_setting",
       .cx = 250,
       .cy = 150,
       .items = With(BasicItems(), {kBrightnessLabel, kBrightnessSlider, kAreaButton})},
      {.name = "TAB_TWAIN_BASIC_SETTING",
       .caption = "Basic,basic_setting",
       .cx = 250,
       .cy = 150,
       .items = With(BasicItems(), {kAreaButton})},
      {.name = "TAB_TWAIN_IMAGEPROCESSING_SETTING",
       .caption = "Image Processing,imageprocessing_setting",
       .cx = 250,
       .cy = 150,
       .items =
           {
               {.cls = "STATIC", .text = "&Edge emphasis:", .id = -1, .x = 10, .y = 12, .cx = 60, .cy = 8,
                .style = SS_LEFT},
               {.cls = "SDKHSlider", .text = "EdgeEmphasisEx", .id = kSheetEdgeEmphasis, .x = 75, .y = 8, .cx = 165,
                .cy = 18, .style = kTab},
               {.cls = "SDKCheckBox", .text = "TagBlankSkip,1,Skip &blank pages", .id = kSheetBlankSkip, .x = 10,
                .y = 36, .cx = 160, .cy = 12, .style = kTab},
               {.cls = "SDKCheckBox", .text = "TagDeleteHole,1,Remove punch &holes", .id = kSheetDeleteHole, .x = 10,
                .y = 56, .cx = 160, .cy = 12, .style = kTab},
               {.cls = "SDKCheckBox", .text = "OxaDeskew,1,&Deskew", .id = kSheetDeskew, .x = 10, .y = 76, .cx = 160,
                .cy = 12, .style = kTab},
           }},
      {.name = "TAB_TWAIN_OTHERS_SETTING", .caption = "Others,others_setting", .cx = 250, .cy = 150, .items = OthersItems()},
  };
}

// These rows carry no OK, Cancel or Help; M470RegisterMoreSheets adds them. Items must therefore
// stay above y = cy - 20, here 130, except at the far left, where the More button fits because it
// ends at x 60 and OK starts at 88.
std::vector<M470DialogRow> Dialogs() {
  return {
      {.name = "EXTENDEDDIALOG",
       .caption = "Scanner Settings",
       .cx = 250,
       .cy = 150,
       .items = With(With(BasicItems(), {kBrightnessLabel, kBrightnessSlider}),
                     {{.cls = "SDKPushDlg", .text = "EXTENDEDMOREDIALOG,&More...", .id = kSheetMoreButton, .x = 10,
                       .y = 130, .cx = 50, .cy = 14, .style = kTab}})},
      {.name = "EXTENDEDMOREDIALOG",
       .caption = "More Settings",
       .cx = 250,
       .cy = 150,
       .items = OthersItems()},
      {.name = "MOREDIALOGEX",
       .caption = "More Settings",
       .cx = 250,
       .cy = 150,
       .items =
           {
               {.cls = "STATIC", .text = "&Edge emphasis:", .id = -1, .x = 10, .y = 12, .cx = 60, .cy = 8,
                .style = SS_LEFT},
               {.cls = "SDKHSlider", .text = "EdgeEmphasisEx", .id = kSheetEdgeEmphasis, .x = 75, .y = 8, .cx = 165,
                .cy = 18, .style = kTab},
               {.cls = "SDKCheckBox", .text = "TagBlankSkip,1,Skip &blank pages", .id = kSheetBlankSkip, .x = 10,
                .y = 36, .cx = 160, .cy = 12, .style = kTab},
           }},
  };
}

}  // namespace

void M470RegisterMoreSheets(HINSTANCE module) {
  for (const M470DialogRow& row : Pages()) AddDialogTemplate(module, row.name, M470MakeTemplate(row, kPageStyle));
  // The row is copied, not referenced, because the buttons are added to it before the template is
  // made.
  for (M470DialogRow row : Dialogs()) {
    // With cy = 150 the buttons start at y 130 and end at 144, six units above the lower edge.
    const std::vector<M470ItemRow> buttons = Buttons(row.cy - 20, row.cx);
    // Appended last so that Tab reaches the buttons after the settings.
    row.items.insert(row.items.end(), buttons.begin(), buttons.end());
    AddDialogTemplate(module, row.name, M470MakeTemplate(row, kDialogStyle));
  }
}
