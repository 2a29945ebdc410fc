// The window classes of the framework controls, registered while a driver dialog uses them, and
// the template a dialog name opens.
#include <cstdio>

#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKDialogPanelC.h"
#include "framework/dialogs/SDKPreviewC.h"
#include "framework/dialogs/SDKPushControls.h"
#include "framework/dialogs/SDKRulerC.h"
#include "framework/dialogs/SDKUpdateC.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKModuleName.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// One row of the registration table. The background is used only while stock is -1; stock brushes
// are numbered from 0, so 0 could not serve as the "none" mark.
struct ControlClass {
  const char* name;
  WNDPROC proc;
  int background;  // a COLOR_* index
  int stock = -1;  // a stock brush instead, when not -1
};

// In the order of registration; unregistered in reverse.
constexpr ControlClass kControlClasses[] = {
    {.name = "SDKCheckBox", .proc = SDKCheckBoxProc, .background = COLOR_BTNFACE},
    {.name = "SDKComboBox", .proc = SDKComboBoxProc, .background = COLOR_WINDOW},
    {.name = "SDKEdit", .proc = SDKEditProc, .background = COLOR_WINDOW},
    {.name = "SDKHScroll", .proc = SDKHScrollProc, .background = COLOR_BTNFACE},
    {.name = "SDKPreview", .proc = SDKPreviewProc, .background = COLOR_BTNFACE},
    {.name = "SDKPrevImg", .proc = SDKPrevImgProc, .background = COLOR_APPWORKSPACE},
    {.name = "SDKPushButton", .proc = SDKPushButtonProc, .background = COLOR_BTNFACE},
    {.name = "SDKPushDlg", .proc = SDKPushDlgProc, .background = COLOR_WINDOW},
    {.name = "SDKPushProperties", .proc = SDKPushPropertiesProc, .background = COLOR_BTNFACE},
    {.name = "SDKPushFunc", .proc = SDKPushFuncProc, .background = COLOR_WINDOW},
    {.name = "SDKRadio", .proc = SDKRadioProc, .background = COLOR_BTNFACE},
    {.name = "SDKStatic", .proc = SDKStaticProc, .background = COLOR_BTNFACE},
    {.name = "SDKVScroll", .proc = SDKVScrollProc, .background = COLOR_BTNFACE},
    {.name = "SDKTimer", .proc = SDKTimerProc, .background = COLOR_BTNFACE},
    {.name = "SDKPreviewButton", .proc = SDKPreviewButtonProc, .background = COLOR_WINDOW},
    {.name = "SDKIcon", .proc = SDKIconProc, .background = COLOR_BTNFACE},
    {.name = "SDKHSlider", .proc = SDKHSliderProc, .background = COLOR_BTNFACE},
    {.name = "SDKEditSlider", .proc = SDKEditSliderProc, .background = COLOR_BTNFACE},
    {.name = "SDKListBox", .proc = SDKListBoxProc, .background = COLOR_BTNFACE},
    {.name = "SDKCheckList", .proc = SDKCheckListProc, .background = COLOR_MENU},
    {.name = "SDKHotLink", .proc = SDKHotLinkProc, .background = COLOR_MENU},
    {.name = "SDKStaticPushFunc", .proc = SDKStaticPushFuncProc, .background = COLOR_WINDOW},
    {.name = "SDKCustomColor", .proc = SDKCustomColorProc, .background = COLOR_BTNFACE},
    {.name = "SDKDialogPanel", .proc = SDKDialogPanelProc, .background = COLOR_BTNFACE},
    {.name = SDKRulerC::kClassName, .proc = SDKRulerProc, .background = COLOR_BTNFACE, .stock = LTGRAY_BRUSH},
    {.name = "SDKUpdate", .proc = SDKUpdateProc, .background = COLOR_BTNFACE, .stock = LTGRAY_BRUSH},
    {.name = SDKUpdateImgC::kClassName, .proc = SDKUpdateImgProc, .background = COLOR_APPWORKSPACE},
    {.name = "SDKOwnerDraw", .proc = SDKOwnerDrawProc, .background = COLOR_BTNFACE},
    {.name = "SDKImageList", .proc = SDKImageListProc, .background = COLOR_BTNFACE},
    {.name = "SDKAnimate", .proc = SDKAnimateProc, .background = COLOR_BTNFACE},
    {.name = kSDKPainterClass, .proc = SDKPainterProc, .background = COLOR_BTNFACE},
};

// Registering and unregistering both take the module from here, because a class can only be
// unregistered with the instance it was registered under.
HINSTANCE ClassModule() { return RegisterModule(SDKGetModuleName().c_str()); }

}  // namespace

// Must run before a dialog template that names one of these classes is opened, since the window
// system creates the controls by class name.
void SDKRegisterControlClasses() {
  SDKRegisterFrameworkExports();
  for (const ControlClass& c : kControlClasses) {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = c.proc;
    wc.hInstance = ClassModule();
    wc.lpszClassName = c.name;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A class background may be a system colour index plus 1 in place of a real brush handle; the
    // added 1 keeps index 0 from reading as "no brush". COLOR_BTNFACE, index 15, is therefore
    // passed as 16. Stock brushes are real handles and are passed unchanged.
    wc.hbrBackground = c.stock >= 0 ? static_cast<HBRUSH>(GetStockObject(c.stock))
                                     : reinterpret_cast<HBRUSH>(static_cast<intptr_t>(c.background + 1));
    // CS_GLOBALCLASS lets dialogs of other modules in the process find the class, and CS_DBLCLKS
    // makes its windows receive double-click messages.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    RegisterClassExA(&wc);
  }
}

// Call this after the dialogs are closed: a class that still has a window cannot be unregistered.
void SDKUnregisterControlClasses() {
  // The index is tested before it is lowered, so the body runs from the last row down to row 0 and
  // the unsigned counter never wraps inside it.
  for (size_t i = std::size(kControlClasses); i-- > 0;) UnregisterClassA(kControlClasses[i].name, ClassModule());
}

// Prefers a template made for the model and falls back to the plain name. For name "Main" and
// model 3 it looks for "Main_3" and answers that if the module has it, else "Main". Model 0 counts
// as a model; a negative one skips the lookup.
std::string SDKDialogTemplateName(HINSTANCE module, const std::string& name, int32_t model) {
  if (model >= 0) {
    char decorated[300];
    // A name too long for the buffer is cut to 299 characters, still terminated, and is then
    // looked up in that form.
    std::snprintf(decorated, sizeof decorated, "%s_%d", name.c_str(), model);
    if (FindDialogTemplate(module, decorated)) return decorated;
  }
  return name;
}
