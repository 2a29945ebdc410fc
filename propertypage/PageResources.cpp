/*
 * Builds the property page's dialog template and its message texts from two constant tables and
 * registers them under one module handle. PageModule does this on its first call and PageString
 * goes through it, so a text can be asked for before anything else has touched the module.
 */
#include "propertypage/PageResources.h"

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"

namespace cpl {

namespace {

using namespace platform;
using namespace platform::ui;

constexpr DWORD kPageStyle = DWORD(DS_SETFONT) | DS_3DLOOK | WS_CHILD | WS_CAPTION;

struct ItemRow {
  // The predefined dialog class: 0x82 is a static control, 0x80 a button.
  ATOM atom;
  const char* text;
  int id;
  int x, y, cx, cy;
  DWORD style;
};

// The page as its resource script lays it out, in dialog units.
constexpr ItemRow kPageItems[] = {
    {0x82, "Total Scanning :", IDC_STATIC, 14, 20, 90, 10, SS_LEFT},
    {0x82, "Unknown", kTotalField, 110, 19, 60, 12, SS_RIGHT | SS_SUNKEN},
    {0x82, "Current Rollers :", IDC_STATIC, 14, 46, 90, 10, SS_LEFT},
    {0x82, "Unknown", kRollerField, 110, 45, 60, 12, SS_RIGHT | SS_SUNKEN},
    {0x80, "&Reset", kResetRollerButton, 178, 44, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
    {0x82, "Current Pad :", IDC_STATIC, 14, 72, 90, 10, SS_LEFT},
    {0x82, "Unknown", kPadField, 110, 71, 60, 12, SS_RIGHT | SS_SUNKEN},
    {0x80, "R&eset", kResetPadButton, 178, 70, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
};

struct StringRow {
  unsigned id;
  const char* text;
};

constexpr StringRow kStrings[] = {
    {kErrorCaption, "Tarvo TX470"},
    {kCannotReset, "The counter cannot be reset."},
    {kCannotChange, "The settings cannot be changed."},
    {kConfirmReset, "Reset the counter?"},
    {kConfirmCaption, "Tarvo M470"},
};

DialogTemplate PageTemplate() {
  DialogTemplate page;
  page.caption = "Maintenance";
  page.style = kPageStyle;
  page.rect = {0, 0, 238, 188};
  for (const ItemRow& row : kPageItems) {
    DialogItem item;
    item.atom = row.atom;
    item.text = row.text;
    item.id = row.id;
    // The table gives position and size, the rect wants edges: 178, 44, 50, 14 becomes 178, 44,
    // 228, 58.
    item.rect = {row.x, row.y, row.x + row.cx, row.y + row.cy};
    // Added here for every row, so the table holds only what differs between controls.
    item.style = row.style | WS_CHILD | WS_VISIBLE;
    page.items.push_back(std::move(item));
  }
  return page;
}

// Every language gets the English page and texts: the lookup falls back to the neutral ones.
HINSTANCE Register() {
  const HINSTANCE module = RegisterModule("M470CPL");
  AddDialogTemplate(module, MAKEINTRESOURCEA(kMaintenancePage), PageTemplate());
  for (const StringRow& row : kStrings) AddString(module, row.id, row.text);
  return module;
}

}  // namespace

HINSTANCE PageModule() {
  // A function-local static is initialized once even when threads race here, so nothing is
  // registered twice.
  static const HINSTANCE module = Register();
  return module;
}

std::string PageString(unsigned id) {
  // Zeroed, so an id that is not found yields an empty string; a text past 255 characters is cut.
  char text[256] = {};
  LoadStringA(PageModule(), id, text, sizeof text);
  return text;
}

}  // namespace cpl
