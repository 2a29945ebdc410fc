// "EXTENDEDBATCHSEPDIALOG": the batch-separation dialog an application asks for by setting
// TwainBatchsepDlg. It edits the feeding and the batch separation (OK keeps them, Cancel takes
// them back) and carries the title the application's request gave.
#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/DriverResources.h"
#include "driver/tags/behaviours/BatchSepBehaviours.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Static.h"

using namespace platform;
using namespace platform::ui;

namespace batchsepdialog {

constexpr DWORD kTab = WS_TABSTOP;

// Null when base is null or is another kind of driver; both hooks then do nothing to the dialog
// and answer 0.
OxaDriverC* Driver(SDKDriverBaseC* base) { return dynamic_cast<OxaDriverC*>(base); }

// Registers the dialog's handle with 0 before looking at the title, so the entry exists whether or
// not the request supplies one. End must pass the same handle and number to take it out again.
int32_t Start(SDKDriverBaseC* base, HWND dialog) {
  WriteTraceLog("EXTENDEDBATCHSEPDIALOG_start");
  OxaDriverC* const driver = Driver(base);
  if (!driver) return 0;
  // The driver's end closes it like its other dialogs.
  driver->OpenDialogs().Register(reinterpret_cast<uintptr_t>(dialog), 0);
  const TwainBatchsepDlgBehaviourC* const request = TwainBatchsepDlgBehaviourC::Of(*driver);
  std::string title;
  // A request without a usable title keeps the dialog's own caption.
  if (request && request->LastRequest(nullptr, &title) && !title.empty()) SetWindowTextA(dialog, title.c_str());
  return 0;
}

// Serves both the OK and the Cancel hook, so the entry made by Start is removed whichever way the
// dialog closes.
int32_t End(SDKDriverBaseC* base, HWND dialog) {
  if (OxaDriverC* const driver = Driver(base)) driver->OpenDialogs().Unregister(reinterpret_cast<uintptr_t>(dialog), 0);
  return 0;
}

// Each combo box carries a tag name as its text, which ties it to the setting it edits. Labels
// stand directly before their combo boxes because a mnemonic such as Alt+F moves the focus to the
// next control that can take it. The right edges line up at 213 (76 + 137 and 163 + 50), 7 short
// of the width of 220. The combo height of 80 exceeds the dialog's 70 because it counts the
// dropped list.
const M470DialogRow kDialog = {
    .name = TwainBatchsepDlgBehaviourC::kDialogName,
    .caption = "Batch Separation",
    .cx = 220,
    .cy = 70,
    .items =
        {
            {.cls = "STATIC", .text = "&Feeding:", .id = -1, .x = 7, .y = 9, .cx = 66, .cy = 8, .style = SS_LEFT},
            {.cls = "SDKComboBox", .text = "ManualFeedEx", .id = kBatchSepFeeding, .x = 76, .y = 7, .cx = 137,
             .cy = 80, .style = kTab | WS_VSCROLL},
            {.cls = "STATIC", .text = "&Batch separation:", .id = -1, .x = 7, .y = 27, .cx = 66, .cy = 8,
             .style = SS_LEFT},
            {.cls = "SDKComboBox", .text = "TagBatchPartitionEx", .id = kBatchSepPartition, .x = 76, .y = 25,
             .cx = 137, .cy = 80, .style = kTab | WS_VSCROLL},
            {.cls = "BUTTON", .text = "OK", .id = IDOK, .x = 109, .y = 49, .cx = 50, .cy = 14,
             .style = kTab | BS_DEFPUSHBUTTON},
            {.cls = "BUTTON", .text = "Cancel", .id = IDCANCEL, .x = 163, .y = 49, .cx = 50, .cy = 14,
             .style = kTab | BS_PUSHBUTTON},
        },
};

}  // namespace batchsepdialog

void M470RegisterBatchSepDialog(HINSTANCE module) {
  AddDialogTemplate(module, batchsepdialog::kDialog.name, M470MakeTemplate(batchsepdialog::kDialog, kM470DialogStyle));
  // The hook names are literals, not built from kDialogName, so a renamed dialog needs all three
  // changed as well.
  SDKRegisterNamedHook("_EXTENDEDBATCHSEPDIALOG_start@8", &batchsepdialog::Start);
  SDKRegisterNamedHook("_EXTENDEDBATCHSEPDIALOG_exit@8", &batchsepdialog::End);
  SDKRegisterNamedHook("_EXTENDEDBATCHSEPDIALOG_exitcancel@8", &batchsepdialog::End);
}
