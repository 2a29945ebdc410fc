// The wait for a sheet fed from the scan panel, and the panel's changes carried to the next page.
#include <algorithm>

#include "driver/core/BrskDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/panel/OperatorPanel.h"
#include "driver/panel/VedAvaviC.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/tags/SDKTagAsciiC.h"
#include "framework/tags/SDKTagLongC.h"
#include "framework/tags/SDKTagRatC.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"

namespace {

constexpr int32_t kStateWaiting = 4;
constexpr int32_t kShowForFeeding = 8;
constexpr int32_t kShowHidden = 0;
constexpr uint32_t kOptionsHideAfterWait = 0x20;
constexpr int32_t kPrescanWindow = 1;

// The tags whose values the scan thread and the application's thread must agree on after the
// panel changed them; the feeding tags only outside a pre-scan.
constexpr const char* kNextPageTags[] = {
    "AEAdjustment",   "TextEnhanceBrightness", "TextEnhanceContrast",  "FilterAscBrightness",
    "BrightnessManual", "BrightnessManualFront", "BrightnessManualBack", "ContrastManual",
    "ContrastManualFront", "ContrastManualBack",
};
constexpr const char* kNextPageFeedTags[] = {"DocumentPlace", "ScanningSide"};

// The poll the panel library's wait calls: a stop when the driver is cancelled or stops, or (after
// the first poll) when the application's cancel test says so; else the model's feed check.
uint32_t PanelFeedPoll(void* context) {
  auto* driver = static_cast<OxaDriverC*>(context);
  if (driver->IsDriverTerminated() || driver->IsDriverEnding() || driver->IsScanCancelRequested() ||
      driver->IsScanStopRequested()) {
    return kPanelKeyStop;
  }
  if (!driver->Members()->m_Panel.m_FirstPoll.load()) {
    if (SDKAbortCallback abort = driver->GetAbortCallback(); abort && abort() != 0) return kPanelKeyStop;
  }
  return driver->PollPanelOperation();
}

// Whether the wait shows the panel: as PanelMode asks, and always on a model that offers no mode
// but "Never show", where the wait could otherwise end only by the application's cancel.
bool ShowsPanelForFeeding(OxaDriverC& driver) {
  SDKTagBaseC* mode = driver.FindTagByName("PanelMode");
  if (!mode) return true;
  if (mode->GetLong(0) != 0) return true;
  const SDKChoicePtrC choices = mode->GetChoices();
  const int32_t count = choices ? choices->GetCount() : 0;
  for (int32_t k = 0; k < count; ++k) {
    if (choices->GetLong(k) != 0) return false;
  }
  return true;
}

// Brings a window to the front without taking the focus from the application.
void RaiseWindow(platform::ui::HWND window) {
  using namespace platform::ui;
  const bool topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!topmost) SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

// ---- The feeding wait ----

uint32_t OxaDriverC::WaitPanelFeeding(int32_t state, int32_t period) {
  VedAvaviC* panel = Panel();
  if (!panel) return kPanelKeyStop;
  PanelStateC& p = pM->m_Panel;
  p.m_WaitStoppedByPerson.store(false);
  // A Stop pressed while the last sheet was scanned was taken from the panel by the page's stop
  // check: it ends this wait, or the batch would wait for a key already pressed.
  const bool stoppedDuringPage = m_StopAfterPage.exchange(false);
  if (IsScanStopRequested() || pM->m_Spine.m_StopPending.load() || stoppedDuringPage) {
    p.m_WaitStoppedByPerson.store(!IsScanStopRequested() && !IsScanCancelRequested());
    // The cancel request stays: the batch then ends as cancelled, not as an ordinary end.
    SetScanStopRequest(false);
    return kPanelKeyStop;
  }
  const bool pollOnly = panel->CreateFlags() & kPanelCreatePollWithoutWindow;
  if (!pollOnly && panel->GetWindowHandle(1) == 0) return kPanelKeyStop;
  if (!panel->IsShown() && ShowsPanelForFeeding(*this)) {
    ShowScanPanel(kShowForFeeding, false);
    if (auto* window = reinterpret_cast<platform::ui::HWND>(panel->GetWindowHandle(1))) RaiseWindow(window);
  }
  SetPanelState(kStateWaiting, 0);
  p.m_SeparationRequested.store(false);
  p.m_FirstPoll.store(true);
  p.m_Waiting.store(true);
  int32_t result = -1;
  try {
    result = panel->WaitOperation(&PanelFeedPoll, this, state, period);
  } catch (...) {
    p.m_FirstPoll.store(false);
    p.m_Waiting.store(false);
    throw;
  }
  p.m_FirstPoll.store(false);
  p.m_Waiting.store(false);
  if (p.m_PanelOptions.load() & kOptionsHideAfterWait) ShowScanPanel(kShowHidden, false);
  uint32_t flags = result < 0 ? kPanelKeyStop : static_cast<uint32_t>(result);
  // A stop the application or the driver asked for is theirs; the application's yield that
  // aborted the wait leaves its own cancel to report.
  p.m_WaitStoppedByPerson.store(result >= 0 && (flags & kPanelKeyStop) && !IsScanStopRequested() &&
                                !IsScanCancelRequested() && !IsDriverTerminated() && !IsDriverEnding());
  if (flags & kPanelKeyStart) {
    SetPanelState(state, 0);
    p.m_SeparationRequested.store(CheckJobSeparation(&flags));
  } else {
    pM->m_ScannerSeparation.SetNone();
  }
  if (flags & kPanelKeyStop) SetScanStopRequest(false);
  return flags;
}

uint32_t BrskDriverC::WaitPanelFeeding(int32_t kind, int32_t pollMs) {
  StartLEDScopeC led(*this, 1);
  return OxaDriverC::WaitPanelFeeding(kind, pollMs);
}

void BrskDriverC::NotifyPanelFeedWait(bool separation) {
  constexpr int32_t kNotifyFeedWait = 18;
  if (VedAvaviC* panel = Panel()) panel->NotifyPanel(0, kNotifyFeedWait, separation ? 1 : 0, 0);
}

// ---- The panel's changes for the next page ----

void OxaDriverC::CopyTagToOtherThread(SDKTagBaseC* tag) {
  if (!tag) return;
  switch (tag->GetType()) {
    case SDK_TYPE_ASCII:
      if (auto* text = dynamic_cast<SDKTagC<SDKAsciiC>*>(tag)) {
        text->CopyToOtherSet();
        const std::string value = tag->GetAscii();
        tag->SetAscii(value.c_str());
      }
      return;
    case SDK_TYPE_RATIONAL:
      if (auto* rational = dynamic_cast<SDKTagC<SDKRatC>*>(tag)) {
        rational->CopyToOtherSet();
        tag->SetRat(0, tag->GetRat(0));
      }
      return;
    case SDK_TYPE_BYTE:
    case SDK_TYPE_SHORT:
    case SDK_TYPE_LONG:
      if (auto* number = dynamic_cast<SDKTagC<SDKLongC>*>(tag)) {
        number->CopyToOtherSet();
        tag->SetLong(0, tag->GetLong(0));
      }
      return;
    default:
      return;
  }
}

void OxaDriverC::ApplyPrescanPanelValues() {
  WindowGuardC guard(*this, kPrescanWindow);
  const auto follow = [this](const char* source, const char* front, const char* back) {
    SDKTagBaseC* from = FindTagByName(source);
    if (!from) return;
    const int32_t value = from->GetLong(0);
    // Through the checked setters, so that what follows the values follows them too.
    for (const char* name : {source, front, back}) {
      if (SDKTagBaseC* to = FindTagByName(name)) to->SetValidLong(0, value);
    }
  };
  follow("BrightnessManual", "BrightnessManualFront", "BrightnessManualBack");
  follow("ContrastManual", "ContrastManualFront", "ContrastManualBack");
}

void OxaDriverC::PutSettingToNextPage() {
  VedAvaviC* panel = Panel();
  const bool prescan = panel && panel->IsPrescanRunning();
  if (!prescan && !IsScanThreadRunning()) return;
  WriteTraceLog("PutSettingToNextPage");
  if (prescan) ApplyPrescanPanelValues();
  for (const char* name : kNextPageTags) CopyTagToOtherThread(FindTagByName(name));
  if (!prescan) {
    for (const char* name : kNextPageFeedTags) CopyTagToOtherThread(FindTagByName(name));
  }
}

void VedAvaviC::Refresh() {
  if (m_Driver) m_Driver->PutSettingToNextPage();
}

// ---- Start on the panel while a settings dialog is open ----

void VedAvaviC::OnButton(intptr_t window, int32_t type, intptr_t item, void*) {
  constexpr int32_t kRequestButton = 32;
  constexpr intptr_t kStartButton = 1000;
  constexpr int32_t kNotifyStartForDialog = 25;
  if (type != kRequestButton || item != kStartButton || !m_Library.Loaded() || !m_Driver) return;
  platform::ui::HWND dialog = m_Driver->GetDialogWindow();
  if (!dialog) return;
  if (NotifyPanel(window, kNotifyStartForDialog, 0, 0) != 0) {
    platform::ui::PostMessageA(dialog, platform::ui::WM_COMMAND, platform::ui::IDOK, 0);
  }
}
