/*
 * Shows the colour dialog of "derizi.dll" and carries its answer back to the drop-out tags. The
 * two exported button functions run ShowSideColorDialog, which reads DropOutRGB and DropOutRange
 * for one side, passes both to OxaDriverC::ShowColorDialog and writes them back only when that
 * returns 0. ShowColorDialog loads the library, fills the service and parameter structures it
 * works from, and turns its result into the driver's error codes. The library's text callback has
 * no context, so the driver reaches it through a thread-local pointer that must be set around the
 * call.
 */
#include "driver/dialogs/ColorDialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/dialogs/DialogExports.h"
#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "host/isis/runtime/Dv1.h"
#include "makerlibs/derizi/Dialogs.h"
#include "platform/time/Clock.h"
#include "platform/ui/Window.h"

using platform::ui::HWND;

namespace {

constexpr int32_t kErrColorLibraryMissing = -4594;
constexpr uint32_t kColorDialogInit = 272;  // WM_INITDIALOG
// SplitFontSpec turns a larger size into 0.
constexpr int32_t kMaxColorFontPoints = 72;
// The dialog kind whose help topic the colour dialog's Help button shows.
constexpr int32_t kColorDialogKind = 25;

// The driver whose dialog is up on this thread, for the text callback, which has no context.
thread_local OxaDriverC* t_DialogDriver = nullptr;

intptr_t ColorDialogInit(HWND dialog, uint32_t message, uintptr_t, intptr_t) {
  if (message == kColorDialogInit) Dv1LocalizeDialog(dialog);
  return 0;
}

// Answers in two ways: without a buffer it returns the room needed with the terminator, with one
// it copies what fits and returns the length without it. A five-character translation gives 6
// without a buffer, 5 with a buffer of 6, and 3 characters with a buffer of 4.
int32_t ColorDialogText(const char* text, char* buffer, int32_t size) {
  const char* const translated = SDKStdTranslate(t_DialogDriver, text ? text : "");
  const auto length = static_cast<int32_t>(std::strlen(translated));
  if (!buffer) return length + 1;
  if (size <= 0) return 0;
  const int32_t copied = std::min(length, size - 1);
  std::memcpy(buffer, translated, static_cast<size_t>(copied));
  buffer[copied] = '\0';
  return copied;
}

// The limits of DropOutRange, which the dialog's range slider offers.
void ColorDialogRangeLimits(OxaDriverC& driver, int32_t* minimum, int32_t* maximum) {
  *minimum = 0;
  *maximum = 0;
  SDKTagBaseC* const range = driver.FindTagByName("DropOutRange");
  if (!range) return;
  const SDKChoicePtrC choices = range->GetChoices();
  // A tag without choices leaves both limits at the 0 set above.
  if (!choices || choices->GetCount() < 1) return;
  *minimum = choices->GetLong(SDK_CHOICE_FIRST);
  *maximum = choices->GetLong(SDK_CHOICE_LAST);
}

int32_t ShowSideColorDialog(SDKDriverBaseC* base, int32_t side) {
  auto* const driver = static_cast<OxaDriverC*>(base);
  if (!driver) return ERR_BAD_ARGUMENT;
  WriteTraceLogF("%s", side > 0 ? "SDKCustomDropoutFrontFunc" : "SDKCustomDropoutBackFunc");
  SDKTagBaseC* const rgb = driver->FindTagByName("DropOutRGB");
  SDKTagBaseC* const range = driver->FindTagByName("DropOutRange");
  if (!rgb || !range) return ERR_BAD_ARGUMENT;
  int32_t colour = 0;
  int32_t tolerance = 0;
  {
    // This guard lives only for the two reads and a second one is made for the writes, so neither
    // is in force while the dialog is up.
    WindowGuardC window(*driver, side);
    colour = rgb->GetLong(0);
    tolerance = range->GetLong(0);
  }
  const int32_t result = driver->ShowColorDialog(platform::ui::GetActiveWindow(), nullptr, &colour, &tolerance);
  // A cancel or an error leaves both tags as they were.
  if (result != 0) return result;
  WindowGuardC window(*driver, side);
  rgb->SetLong(0, colour);
  range->SetLong(0, tolerance);
  return 0;
}

}  // namespace

// Only the last slash divides, so "A/B/12" gives the face "A/B" and 12 points. strtol stops at the
// first character that is no digit: "Arial/8pt" gives 8, while "Arial/x" and "Arial/90" give 0.
FontSpecC SplitFontSpec(const char* text) {
  FontSpecC spec;
  const std::string whole = text ? text : "";
  const size_t slash = whole.rfind('/');
  if (slash == std::string::npos) return spec;
  spec.face = whole.substr(0, slash);
  const long points = std::strtol(whole.c_str() + slash + 1, nullptr, 10);
  spec.points = points >= 1 && points <= kMaxColorFontPoints ? static_cast<int32_t>(points) : 0;
  return spec;
}

int32_t OxaDriverC::ShowColorDialog(HWND owner, const char* title, int32_t* colour, int32_t* range) {
  if (!colour || !range) return ERR_BAD_ARGUMENT;
  platform::Clock& clock = platform::GetClock();
  const int64_t last = m_LastColorDialogMs.load();
  // A negative last time never blocks. With the last time at 5000, a request at 5600 is answered
  // as cancelled and one at 6000 goes on.
  if (last >= 0 && static_cast<int64_t>(clock.NowMs()) - last < kColorDialogRepeatMs) return ZIZ_ERR_CANCEL;
  // Stamped before the library is loaded, so a request that fails below holds back the next one
  // too.
  m_LastColorDialogMs.store(static_cast<int64_t>(clock.NowMs()));

  // The resolved function lies in this library, so the library has to stay loaded until the call
  // below has returned.
  const platform::library::Library library = LoadSharedFilesDll("derizi.dll");
  if (!library.Loaded()) return kErrColorLibraryMissing;
  ShowColorDialogAFn* const show = library.Resolve<ShowColorDialogAFn>("ShowColorDialogA");
  if (!show) return kErrColorLibraryMissing;

  DeriziServices services;
  services.init = &ColorDialogInit;
  services.text = &ColorDialogText;
  DialogHelpContextC helpContext{.driver = this, .kind = kColorDialogKind};
  services.help = &DialogHelpCall;
  services.helpContext = &helpContext;
  services.flags = kDeriziHelpButton;
  services.languageId = static_cast<uint32_t>(Dv1GetLanguage());
  services.title = title ? title : SDKStdTranslate(this, "Color Settings");
  DeriziColorParams params;
  params.services = &services;
  params.colour = static_cast<uint32_t>(*colour);
  params.range = *range;
  ColorDialogRangeLimits(*this, &params.rangeMinimum, &params.rangeMaximum);
  // The font text goes through the translation, so a language can bring its own face and size.
  const FontSpecC font = SplitFontSpec(SDKStdTranslate(this, "MS Sans Serif/8"));

  // The earlier driver is put back after the call, so a dialog opened from within another on this
  // thread leaves the outer one its own texts.
  OxaDriverC* const previous = t_DialogDriver;
  t_DialogDriver = this;
  const uint32_t result = show(owner, owner, &params, font.face.c_str(), font.points);
  t_DialogDriver = previous;
  // Stamped again on return: the waiting time counts from the dialog's closing, however long it
  // was open.
  m_LastColorDialogMs.store(static_cast<int64_t>(clock.NowMs()));
  WriteTraceLogF("ShowColorDialogA returns %u", result);
  switch (result) {
    case kDeriziOk:
      *colour = static_cast<int32_t>(params.colour);
      *range = params.range;
      return 0;
    case kDeriziCancelled:
      return ZIZ_ERR_CANCEL;
    case kDeriziBadParameter:
      return ERR_BAD_ARGUMENT;
    default:
      return ZIZ_ERR_SOFTWARE;
  }
}

// The button's handle is not used; the dialog is owned by the window active at the time.
SDK_EXPORT int32_t SDKCustomDropoutFrontFunc(SDKDriverBaseC* driver, HWND) {
  return IsisGuard([&] { return ShowSideColorDialog(driver, 1); });
}

SDK_EXPORT int32_t SDKCustomDropoutBackFunc(SDKDriverBaseC* driver, HWND) {
  return IsisGuard([&] { return ShowSideColorDialog(driver, -1); });
}

namespace {

// Each function is registered under its plain name and under its 32-bit __stdcall name, where "@8"
// is the size in bytes of two four-byte parameters, so a lookup by either spelling finds it.
const SDKNamedHookRegistrar g_FrontPlain("SDKCustomDropoutFrontFunc", &SDKCustomDropoutFrontFunc);
const SDKNamedHookRegistrar g_FrontDecorated("_SDKCustomDropoutFrontFunc@8", &SDKCustomDropoutFrontFunc);
const SDKNamedHookRegistrar g_BackPlain("SDKCustomDropoutBackFunc", &SDKCustomDropoutBackFunc);
const SDKNamedHookRegistrar g_BackDecorated("_SDKCustomDropoutBackFunc@8", &SDKCustomDropoutBackFunc);

}  // namespace
