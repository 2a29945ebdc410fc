// The driver's scan panel: made with its captions, shown, given its state and status line, and
// destroyed; the driver's settings pushed to it. The message hooks of the stack messages reach
// these through the model class.
#include <cstdio>
#include <string>

#include "driver/core/BrskDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/PanelLabels.h"
#include "driver/panel/PanelSettingsFiles.h"
#include "driver/panel/VedAvaviC.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "platform/time/Clock.h"
#include "platform/ui/Window.h"

namespace {

// Runs the life of the panel window through the VedAvaviC wrapper: OxaDriverC holds the common
// steps, and BrskDriverC adds the captions, the status line and the conditions for pushing
// settings. Creation hands over the scanner information and the create flags before the window is
// made, then pushes the settings and brings back a panel that was visible when it was last
// destroyed. That visibility, the option bits and the count of running pushes live in pM->m_Panel.
// Creating, showing, pushing and destroying each return early when the driver has no panel object.
constexpr int32_t kPanelWindow = 1;
constexpr int32_t kReasonChanged = 23;
constexpr int32_t kNotifyBeforeDestroy = 24;
constexpr int32_t kShowAgain = 8;
constexpr int32_t kShowIdle = 1;
constexpr int32_t kShowHidden = 0;
constexpr int32_t kShowScanning = 5;
// Either bit alone stops the pushes outside a pre-scan. CreateScanPanel hands the same option word
// to SetCreateFlags, so these are also the bits that steer the waits and the collection in
// VedAvaviC.
constexpr uint32_t kOptionsNoPush = 0x4 | 0x8;
constexpr uint32_t kOptionsHideWhileWaiting = 0x80;
constexpr uint32_t kStateWaiting = 0x1;
constexpr uint32_t kStateScanning = 0x2;

struct PanelTextRow {
  int32_t Control;
  const char* Text;
};
constexpr PanelTextRow kCaptions[] = {
    {.Control = kPanelStartCaption, .Text = "Start~button"},
    {.Control = kPanelStopCaption, .Text = "Stop~button"},
    {.Control = kPanelSeparationCaption, .Text = ""},
};

}  // namespace

// ---- Common ----

bool OxaDriverC::CreateScanPanel(int32_t state) {
  VedAvaviC* panel = Panel();
  if (!panel) {
    WriteTraceLog("CreateScanPanel skipped");
    return false;
  }
  // An existing window is left as it is, and the false answer keeps the model's override from
  // setting captions and state again.
  if (panel->GetWindowHandle(kPanelWindow) != 0) return false;
  WriteTraceLog("CreateScanPanel");
  PanelStateC& p = pM->m_Panel;
  panel->SetScannerInfo();
  // The flags must be in place before CreatePanel, which passes the stored value on to the
  // library.
  panel->SetCreateFlags(p.m_PanelOptions.load());
  const std::string description = SDKGetModuleName() + ".DLG";
  panel->CreatePanel(description.c_str(), state);
  SendSettingsToPanel(0, kReasonChanged);
  // A non-zero tick means the previous panel was on screen when it was destroyed, so its successor
  // is shown without waiting for a request.
  if (p.m_DestroyedVisibleTick.load() != 0) ShowScanPanel(kShowAgain, true);
  panel->SetControlText(kPanelStatusLine, "");
  return true;
}

// Moves the window before showing it, so that it appears at its final place. The move needs a
// visible state (1, 5 or 8), an existing window, and either TWAIN mode or the place-by-cursor
// option; if the cursor, window or work area cannot be read, the panel is shown where it is.
int32_t OxaDriverC::ShowScanPanel(int32_t state, bool move) {
  VedAvaviC* panel = Panel();
  if (!panel) return 0;
  WriteTraceLog("ShowScanPanel");
  const bool placed = state == kShowIdle || state == kShowScanning || state == kShowAgain;
  auto* window = reinterpret_cast<platform::ui::HWND>(panel->GetWindowHandle(kPanelWindow));
  if (move && placed && window && (IsTwainMode() || pM->m_Panel.m_PlaceByCursor.load())) {
    platform::ui::POINT cursor{};
    platform::ui::RECT rect{};
    platform::ui::RECT desktop{};
    if (platform::ui::GetCursorPos(&cursor) && platform::ui::GetWindowRect(window, &rect) &&
        platform::ui::SystemParametersInfoA(platform::ui::SPI_GETWORKAREA, 0, &desktop, 0)) {
      if (IsTraceLogOn()) {
        WriteTraceLogF("ShowScanPanel: cursor=(%d, %d), panel=(%d, %d)-(%d, %d)", cursor.x, cursor.y, rect.left,
                       rect.top, rect.right, rect.bottom);
      }
      const PanelPlacement moved = PlacePanelClearOfCursor(rect, cursor, desktop);
      if (moved.Move) {
        const auto done = platform::ui::MoveWindow(window, moved.Rect.left, moved.Rect.top,
                                                                 moved.Rect.right - moved.Rect.left,
                                                                 moved.Rect.bottom - moved.Rect.top, 1);
        if (IsTraceLogOn()) {
          WriteTraceLogF("ShowScanPanel: movepanel=(%d, %d) return %d", moved.Rect.left, moved.Rect.top,
                         static_cast<int>(done));
        }
      }
    }
  }
  return panel->ShowPanel(state);
}

// Moves the panel only vertically, and only when the cursor is inside it or within 64 pixels of
// it. With a work area from 0 to 1040 the middle is 520: a cursor at y 300 puts the top of a panel
// 200 high at 364 and its bottom at 564, while a cursor at y 900 puts the bottom at 836 and the
// top at 636.
PanelPlacement PlacePanelClearOfCursor(const platform::ui::RECT& panel, const platform::ui::POINT& cursor,
                                       const platform::ui::RECT& desktop) {
  constexpr int32_t kClearance = 64;
  PanelPlacement result{.Move = false, .Rect = panel};
  const bool near = cursor.x >= panel.left - kClearance && cursor.x < panel.right + kClearance &&
                    cursor.y >= panel.top - kClearance && cursor.y < panel.bottom + kClearance;
  if (!near) return result;
  const int32_t height = panel.bottom - panel.top;
  if (cursor.y < (desktop.top + desktop.bottom) / 2) {
    result.Rect.top = cursor.y + kClearance;
    result.Rect.bottom = result.Rect.top + height;
  } else {
    result.Rect.bottom = cursor.y - kClearance;
    result.Rect.top = result.Rect.bottom - height;
  }
  result.Move = true;
  return result;
}

bool OxaDriverC::DestroyScanPanel() {
  VedAvaviC* panel = Panel();
  if (!panel) {
    WriteTraceLog("DestroyScanPanel skipped");
    return false;
  }
  WriteTraceLog("DestroyScanPanel");
  panel->NotifyPanel(reinterpret_cast<intptr_t>(GetDialogWindow()), kNotifyBeforeDestroy, 0, 0);
  // Taken before DestroyPanel, because the test needs the window handle. The tick stored from it
  // is made odd, so tick 0 becomes 1 and 4000 becomes 4001.
  const bool visible = panel->GetWindowHandle(kPanelWindow) != 0 && panel->IsShown();
  // A tick of 0 means none: a panel destroyed at tick 0 still counts as visible.
  pM->m_Panel.m_DestroyedVisibleTick.store(visible ? (platform::GetClock().TickCount() | 1u) : 0u);
  panel->DestroyPanel();
  // A change neither started nor stopped stays; the settings kept from before it go with the panel.
  RemoveSettingsFile(KeptPanelSettingsFile());
  return true;
}

// ---- The model ----

bool BrskDriverC::CreateScanPanel(int32_t state) {
  if (!OxaDriverC::CreateScanPanel(state)) return false;
  VedAvaviC* panel = Panel();
  // A true answer from the common step says that creation was tried; the window handle tells
  // whether there is a panel to caption.
  if (!panel || panel->GetWindowHandle(kPanelWindow) == 0) return true;
  for (const PanelTextRow& row : kCaptions) panel->SetControlText(row.Control, TranslatePanelText(row.Text));
  // The value 0 asks for no resend, since the settings have already been pushed during creation.
  SetPanelState(state, 0);
  return true;
}

// The waiting bit is tested first, so state 3 counts as waiting. A state with neither bit, such as
// 4, still gets the waiting text but leaves the visibility alone. A non-zero value makes VedAvaviC
// send all settings again once the library has accepted the state.
void BrskDriverC::SetPanelState(int32_t state, int32_t value) {
  WriteTraceLogF("SetPanelState(%d, %d)", state, value);
  VedAvaviC* panel = Panel();
  if (!panel) return;
  if (panel->GetWindowHandle(kPanelWindow) != 0) {
    const bool hideWhileWaiting = pM->m_Panel.m_PanelOptions.load() & kOptionsHideWhileWaiting;
    const char* status = "Waiting for user operation...";
    if (state & kStateWaiting) {
      if (hideWhileWaiting) ShowScanPanel(kShowHidden, false);
    } else if (state & kStateScanning) {
      status = "Scanning...";
      if (hideWhileWaiting) ShowScanPanel(kShowScanning, false);
    }
    panel->SetControlText(kPanelStatusLine, TranslatePanelText(status));
  }
  panel->SetPanelState(state, value != 0);
}

// Pushes one tag's items, or every item for tag 0, when the library is loaded, notification is on,
// the driver is started and the device is open. The no-push options give way while a pre-scan
// runs, and a "Window" tag whose value is neither 0 nor 1 holds the push back.
void BrskDriverC::SendSettingsToPanel(int32_t tagNumber, int32_t reason) {
  VedAvaviC* panel = Panel();
  PanelStateC& p = pM->m_Panel;
  if (!panel || !panel->IsLibraryLoaded() || !p.m_NotifyPanel.load()) return;
  if (!IsDriverStarted() || !IsDeviceOpen()) return;
  if ((p.m_PanelOptions.load() & kOptionsNoPush) && !panel->IsPrescanRunning()) return;
  if (SDKTagBaseC* window = FindTagByName("Window")) {
    const int32_t current = window->GetLong(0);
    if (current != 0 && current != 1) return;
  }
  if (IsTraceLogOn()) {
    char name[64] = "All Tags";
    // A tag without a name is traced by its number in eight hex digits: 0x1234 appears as
    // 00001234.
    if (tagNumber != 0 && GetTagName(static_cast<uint32_t>(tagNumber), name, sizeof name, 0) <= 0) {
      std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(tagNumber));
    }
    WriteTraceLogF("SendSettingsToPanel %s", name);
  }
  // Every item reads its tags' values and choices through the same rules over and over.
  SDKTagCacheScopeC cached(this);
  // A count rather than a flag: when pushes overlap, it stays above zero until the last of them
  // has returned.
  p.m_Pushing.fetch_add(1);
  const int32_t result = panel->SendSettings(tagNumber, reason);
  p.m_Pushing.fetch_sub(1);
  WriteTraceLogF("SendSettingsToPanel return %d", result);
}

// ---- The stack messages' panel actions ----

void BrskDriverC::HookCreateScanPanel(int32_t kind) { CreateScanPanel(kind); }

bool BrskDriverC::HookHasScanPanel() const {
  VedAvaviC* panel = Panel();
  return panel && panel->GetWindowHandle(kPanelWindow) != 0;
}

// HookHasScanPanel comes first because it also proves that Panel() is not null.
bool BrskDriverC::HookIsScanPanelShown() const { return HookHasScanPanel() && Panel()->IsShown(); }

void BrskDriverC::HookShowScanPanel(int32_t state, bool move) { ShowScanPanel(state, move); }

void BrskDriverC::HookDestroyScanPanel() { DestroyScanPanel(); }

void BrskDriverC::HookSetPanelState(int32_t state, int32_t flag) { SetPanelState(state, flag); }

void BrskDriverC::HookNotifyPanelScanEnd() { NotifyPanelScanEnd(0); }
