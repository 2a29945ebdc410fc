// The colour-effect dialog "FILTERDIALOGEX", opened from the image-processing page: the front and
// back colour-effect lists, each with its "Setting..." button for the custom colour, offered while
// that side uses the custom colour.
#include "driver/dialogs/DriverResources.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr DWORD kFilterDialogStyle = kM470DialogStyle;
// Set on the lists and buttons but not on the two labels, so the Tab key passes over the labels.
constexpr DWORD kFilterTab = WS_TABSTOP;

// The back row repeats the front row 22 units lower: lists at 10 and 32, buttons at 9 and 31. Each
// label stands right before its list so that its mnemonic leads there. The two "Setting..."
// buttons read the same but use different mnemonics, T and I, so each can be reached from the
// keyboard; a new control needs a letter other than F, B, T and I.
const M470DialogRow kFilterDialog = {
    .name = "FILTERDIALOGEX",
    .caption = "Color Effect",
    .cx = 230,
    .cy = 84,
    .items =
        {
            {.cls = "STATIC", .text = "&Front:", .id = -1, .x = 10, .y = 12, .cx = 40, .cy = 8, .style = SS_LEFT},
            {.cls = "SDKComboBox", .text = "ColorEffectFront", .id = kFilterEffectFront, .x = 55, .y = 10, .cx = 110,
             .cy = 90, .style = kFilterTab | WS_VSCROLL},
            {.cls = "SDKPushFunc", .text = "SDKCustomDropoutFrontFunc,Se&tting...,CustomDropoutDialogFrontEnabled",
             .id = kFilterSettingFront, .x = 170, .y = 9, .cx = 50, .cy = 14, .style = kFilterTab},
            {.cls = "STATIC", .text = "&Back:", .id = -1, .x = 10, .y = 34, .cx = 40, .cy = 8, .style = SS_LEFT},
            {.cls = "SDKComboBox", .text = "ColorEffectBack", .id = kFilterEffectBack, .x = 55, .y = 32, .cx = 110,
             .cy = 90, .style = kFilterTab | WS_VSCROLL},
            {.cls = "SDKPushFunc", .text = "SDKCustomDropoutBackFunc,Sett&ing...,CustomDropoutDialogBackEnabled",
             .id = kFilterSettingBack, .x = 170, .y = 31, .cx = 50, .cy = 14, .style = kFilterTab},
            {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 116, .y = 63, .cx = 50, .cy = 14,
             .style = kFilterTab | BS_DEFPUSHBUTTON},
            {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 170, .y = 63, .cx = 50, .cy = 14,
             .style = kFilterTab | BS_PUSHBUTTON},
        },
};

}  // namespace

// Has to run before the dialog is opened, since the template is found by its name under this
// module. M470MakeTemplate adds the child and visible bits that the rows leave out.
void M470RegisterFilterDialog(HINSTANCE module) {
  AddDialogTemplate(module, kFilterDialog.name, M470MakeTemplate(kFilterDialog, kFilterDialogStyle));
}
