// The driver's resource table: dialog templates as data (layouts in dialog units), the icon and
// the message texts.
#include "driver/dialogs/DriverResources.h"

#include "driver/pagesize/StoreDialogs.h"

#include <mutex>
#include <string_view>
#include <vector>

#include "driver/core/BrskDriverC.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Static.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// M470MakeTemplate adds these bits to each item, so the rows below state only what is special to a
// control.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// M470RegisterResources walks this table, so a further fixed dialog needs only a row here.
// Positions and sizes are in dialog units, with width and height instead of right and bottom
// edges. The order of the items matters: it becomes the tab order, and the mnemonic of a label
// such as "&Scanner:" moves the focus to the control that follows it. Labels that no code has to
// find share the id -1.
const M470DialogRow kDialogs[] = {
    {.name = "CONFIGUREDIALOG",
     .caption = "Config_1,0",
     .cx = 220,
     .cy = 62,
     .items =
         {
             {.cls = "STATIC", .text = "&Scanner:", .id = -1, .x = 7, .y = 9, .cx = 40, .cy = 8, .style = SS_LEFT},
             {.cls = "SDKComboBox", .text = "Config_1", .id = kConfigureDeviceCombo, .x = 50, .y = 7, .cx = 163,
              .cy = 80, .style = WS_TABSTOP | WS_VSCROLL},
             {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 109, .y = 41, .cx = 50, .cy = 14,
              .style = WS_TABSTOP | BS_DEFPUSHBUTTON},
             {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 163, .y = 41, .cx = 50, .cy = 14,
              .style = WS_TABSTOP | BS_PUSHBUTTON},
         }},
    {.name = "ABOUTDIALOG",
     .caption = "About",
     .cx = 260,
     .cy = 170,
     .items =
         {
             {.cls = "SDKStatic", .text = "#0", .id = -1, .x = 7, .y = 7, .cx = 246, .cy = 8, .style = SS_LEFT},
             {.cls = "STATIC", .text = "Product:", .id = -1, .x = 7, .y = 22, .cx = 60, .cy = 8, .style = SS_LEFT},
             {.cls = "STATIC", .text = "Unknown", .id = kAboutProduct, .x = 70, .y = 22, .cx = 183, .cy = 8,
              .style = SS_LEFT},
             {.cls = "STATIC", .text = "Revision:", .id = -1, .x = 7, .y = 34, .cx = 60, .cy = 8, .style = SS_LEFT},
             {.cls = "STATIC", .text = "Unknown", .id = kAboutRevision, .x = 70, .y = 34, .cx = 183, .cy = 8,
              .style = SS_LEFT},
             {.cls = "STATIC", .text = "Total count:", .id = -1, .x = 7, .y = 46, .cx = 60, .cy = 8, .style = SS_LEFT},
             {.cls = "STATIC", .text = "Unknown", .id = kAboutTotalCount, .x = 70, .y = 46, .cx = 183, .cy = 8,
              .style = SS_LEFT},
             {.cls = "STATIC", .text = "", .id = kAboutServicePack, .x = 7, .y = 58, .cx = 246, .cy = 8,
              .style = SS_LEFT},
             {.cls = "STATIC", .text = "", .id = kAboutCertification, .x = 7, .y = 70, .cx = 246, .cy = 8,
              .style = SS_LEFT},
             {.cls = "STATIC", .text = "", .id = kAboutNotice, .x = 7, .y = 84, .cx = 246, .cy = 58,
              .style = SS_LEFT | WS_BORDER},
             {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 203, .y = 149, .cx = 50, .cy = 14,
              .style = WS_TABSTOP | BS_DEFPUSHBUTTON},
         }},
};

// The scan-area dialog: the area's values at the left, the preview pane filling the right part up
// to the dialog's edges, so that it sizes the dialog to the picture. It edits the window the
// application selected (the caption's ",0"), not window 0.
M470DialogRow AreaDialog(const char* name) {
  constexpr DWORD kTab = WS_TABSTOP;
  M470DialogRow row{.name = name, .caption = "Scan Area,0", .cx = 330, .cy = 176, .items = {}};
  struct Field {
    const char* label;
    const char* cls;
    const char* text;
    int id;
  };
  // The order of the fields sets both their place from top to bottom and their tab order.
  const Field fields[] = {
      {.label = "Window?Wi&ndow :", .cls = "SDKComboBox", .text = "Window", .id = kAreaWindow},
      {.label = "XPositionInch?Start &X :", .cls = "SDKEdit", .text = "XPositionInch", .id = kAreaXPosition},
      {.label = "YPositionInch?Start &Y :", .cls = "SDKEdit", .text = "YPositionInch", .id = kAreaYPosition},
      {.label = "ImageWidthInch?&Width :", .cls = "SDKEdit", .text = "ImageWidthInch", .id = kAreaWidth},
      {.label = "ImageLengthInch?&Length :", .cls = "SDKEdit", .text = "ImageLengthInch", .id = kAreaLength},
      {.label = "Units?&Units :", .cls = "SDKComboBox", .text = "Units", .id = kAreaUnits},
      {.label = "PageSize?&Page size :", .cls = "SDKComboBox", .text = "PageSize", .id = kAreaPageSize},
      {.label = "WindowCountFront?&Front windows :", .cls = "SDKComboBox", .text = "WindowCountFront",
       .id = kAreaCountFront},
      {.label = "WindowCountBack?&Back windows :", .cls = "SDKComboBox", .text = "WindowCountBack",
       .id = kAreaCountBack},
  };
  // The rows start at 6 and are 14 apart, so after nine fields y is 6 + 9 * 14 = 132. The snap box
  // there is 12 high and ends at 144, just where the preview button begins. One more field would
  // push the box into the buttons, whose positions are fixed.
  int y = 6;
  for (const Field& f : fields) {
    const bool combo = std::string_view(f.cls) == "SDKComboBox";
    // The label is 8 high beside an edit of 12, so an offset of 2 centres it. It is added before
    // its control so that its mnemonic leads to that control.
    row.items.push_back({.cls = "SDKStatic", .text = f.label, .id = -1, .x = 7, .y = y + 2, .cx = 62, .cy = 8,
                         .style = SS_LEFT});
    // A combo box's height takes in its dropped list, so 80 may exceed the 14 between rows; an
    // edit's 12 is its real height.
    row.items.push_back({.cls = f.cls, .text = f.text, .id = f.id, .x = 72, .y = y, .cx = 62, .cy = combo ? 80 : 12,
                         .style = kTab | (combo ? DWORD(WS_VSCROLL) : DWORD(0))});
    y += 14;
  }
  row.items.push_back({.cls = "SDKCheckBox", .text = "SnapCoords,1,&Snap to units", .id = kAreaSnap, .x = 7, .y = y,
                       .cx = 127, .cy = 12, .style = kTab});
  row.items.push_back({.cls = "SDKPreviewButton", .text = "0,Pre&view", .id = kAreaPreviewButton, .x = 7, .y = 144,
                       .cx = 60, .cy = 13, .style = kTab});
  row.items.push_back({.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 7, .y = 160, .cx = 60, .cy = 13,
                       .style = kTab | BS_DEFPUSHBUTTON});
  row.items.push_back({.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 74, .y = 160, .cx = 60, .cy = 13,
                       .style = kTab | BS_PUSHBUTTON});
  // The pane ends at 140 + 190 = 330 and 0 + 176 = 176, the dialog's own width and height. Change
  // these numbers together with the row's size, or the pane no longer reaches the edges.
  row.items.push_back({.cls = "SDKPreview", .text = "1", .id = kAreaPreview, .x = 140, .y = 0, .cx = 190, .cy = 176,
                       .style = kTab});
  return row;
}

// Holds a pointer to a literal, so the text lives as long as the program and nobody frees it.
struct StringRow {
  UINT id;
  const char* text;
};

// The texts GetString reads by number.
const StringRow kStrings[] = {
    {.id = 128, .text = "Tarvo M-470 Driver Version 1.0.10907.27001"},
    {.id = 129, .text = "Tarvo M-470 Driver"},
    {.id = 470, .text = "Tarvo M-470"},
};

// The driver's icon: a blue tile with a white scanner slot, 32 by 32.
ImageResource MainIcon() {
  ImageResource icon;
  icon.width = icon.height = 32;
  icon.pixels.resize(32 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // The border is two pixels wide on each side: columns and rows 0, 1, 30 and 31.
      const bool edge = x < 2 || y < 2 || x > 29 || y > 29;
      const bool slot = y >= 12 && y < 16 && x >= 6 && x < 26;
      // Pixels are stored row by row: x 6, y 12 is index 12 * 32 + 6 = 390, the first white pixel
      // of the slot. The top byte FF makes each pixel opaque.
      icon.pixels[size_t(y * 32 + x)] = edge ? 0xFF203060u : slot ? 0xFFFFFFFFu : 0xFF3060C0u;
    }
  }
  return icon;
}

}  // namespace

// Turns a data row into the template the dialog code takes. The style comes from the caller, so
// the same row format serves dialogs with different frames.
DialogTemplate M470MakeTemplate(const M470DialogRow& row, DWORD style) {
  DialogTemplate d;
  d.caption = row.caption;
  d.style = style;
  d.rect = {0, 0, row.cx, row.cy};
  for (const M470ItemRow& r : row.items) {
    DialogItem item;
    item.className = r.cls;
    item.text = r.text;
    item.id = r.id;
    // The template wants edges, not sizes: the About dialog's OK button at 203, 149 with size 50
    // by 14 becomes 203, 149, 253, 163.
    item.rect = {r.x, r.y, r.x + r.cx, r.y + r.cy};
    item.style = r.style | kChild;
    d.items.push_back(std::move(item));
  }
  return d;
}

// Runs through the once flag in GetResourceModule, which keeps the templates, texts and icon from
// being added twice.
void M470RegisterResources(HINSTANCE module) {
  for (const M470DialogRow& row : kDialogs) AddDialogTemplate(module, row.name, M470MakeTemplate(row, kDialogStyle));
  // Three names share one layout, so a change in AreaDialog reaches all three dialogs.
  for (const char* name : {"AREADIALOG", "EXTENDEDAREADIALOG", "TAB_SCANAREA_SETTING"}) {
    AddDialogTemplate(module, name, M470MakeTemplate(AreaDialog(name), kDialogStyle));
  }
  M470RegisterSettingsSheet(module);
  M470RegisterPageSizeDialog(module);
  M470RegisterPreferenceDialog(module);
  M470RegisterBatchSepDialog(module);
  for (const StringRow& row : kStrings) AddString(module, row.id, row.text);
  AddIcon(module, "MAINICON", MainIcon());
}

// Searches the same table that M470RegisterResources hands to AddString, so both ways to a text
// agree. An unlisted number gives null, which the caller must check before using the result.
const char* M470StringResource(uint32_t id) {
  for (const StringRow& row : kStrings) {
    if (row.id == id) return row.text;
  }
  return nullptr;
}

HINSTANCE BrskDriverC::GetResourceModule() {
  HINSTANCE module = OxaDriverC::GetResourceModule();
  static std::once_flag registered;
  // The first call registers everything before the handle is returned, and threads arriving
  // meanwhile wait for it to finish. If registration throws, the flag stays unset and the next
  // call tries again. Nothing called from M470RegisterResources may call this method, because
  // entering the same flag again while it is running would deadlock.
  std::call_once(registered, [module] { M470RegisterResources(module); });
  return module;
}
