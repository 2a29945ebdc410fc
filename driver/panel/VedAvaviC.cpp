// The panel library's binding, its export wrappers and the registry of live panel objects.
#include "driver/panel/VedAvaviC.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/HelpFile.h"
#include "driver/panel/PanelRegistry.h"
#include "host/isis/runtime/Dv1.h"

namespace {

// Ties one object to one driver and forwards its calls through export pointers, each tested before
// use so that a missing export gives a fixed answer. Construction registers the object, resolves
// the exports and sends the set-up notices. Creating a panel registers the driver with the
// library, makes the window, and then sends the state and every setting. Destruction goes the
// other way: no new requests, no panel, and last no library. The stored create flags, the shown
// flag and the pre-scan flag are read by the waits and by the driver's own push conditions.
constexpr int32_t kNotifyItem = 6;
constexpr int32_t kNotifyButtonProperty = 12;
constexpr int32_t kNotifyResourceName = 13;
constexpr int32_t kNotifySetupComplete = 14;
constexpr int32_t kNotifyLanguage = 15;
constexpr int32_t kReasonAll = 31;
constexpr int32_t kReasonChanged = 23;
constexpr int32_t kPanelStatePrescanDone = 2;
constexpr int32_t kStartButton = 1000;
constexpr int32_t kStopButton = 1001;
constexpr size_t kNameMax = 259;

// The panel library's set-up: names of its resources and the colours of its two buttons.
struct PanelNotice {
  int32_t Code;
  intptr_t Value;
  const char* Text;  // the second value as a text, or null for Number
  intptr_t Number;
};
constexpr PanelNotice kSetupNotices[] = {
    {.Code = kNotifyResourceName, .Value = 0, .Text = "NORMALDIALOG", .Number = 0},
    {.Code = kNotifyResourceName, .Value = 0x100, .Text = "NORMALICON", .Number = 0},
    {.Code = kNotifyResourceName, .Value = 1, .Text = "PRESCANDIALOG", .Number = 0},
    {.Code = kNotifyResourceName, .Value = 0x101, .Text = "PRESCANICON", .Number = 0},
};
// Value carries the button's item number in its low 16 bits and a selector from 0 to 4 above them:
// 0x10000 | 1000 is 0x103E8. Both item numbers fit in the low bits, so + and | give the same
// result here.
constexpr PanelNotice kButtonNotices[] = {
    {.Code = kNotifyButtonProperty, .Value = kStartButton, .Text = "STARTBUTTON", .Number = 0},
    {.Code = kNotifyButtonProperty, .Value = 0x10000 | kStartButton, .Text = nullptr, .Number = 0x7F00},
    {.Code = kNotifyButtonProperty, .Value = 0x20000 | kStartButton, .Text = nullptr, .Number = 0xFF},
    {.Code = kNotifyButtonProperty, .Value = 0x30000 + kStartButton, .Text = nullptr, .Number = 0xFF00},
    {.Code = kNotifyButtonProperty, .Value = 0x40000 + kStartButton, .Text = nullptr, .Number = 0xFFFF00},
    {.Code = kNotifyButtonProperty, .Value = kStopButton, .Text = "STOPBUTTON", .Number = 0},
    {.Code = kNotifyButtonProperty, .Value = 0x10000 | kStopButton, .Text = nullptr, .Number = 0xFFFFFF},
    {.Code = kNotifyButtonProperty, .Value = 0x20000 | kStopButton, .Text = nullptr, .Number = 0xFFFFFF},
    {.Code = kNotifyButtonProperty, .Value = 0x30000 + kStopButton, .Text = nullptr, .Number = 0xFF},
    {.Code = kNotifyButtonProperty, .Value = 0x40000 + kStopButton, .Text = nullptr, .Number = 0xC0C0C0},
};

// Passing a text as a number is sound because the tables hold string literals, which live as long
// as the module.
intptr_t SecondValue(const PanelNotice& n) { return n.Text ? reinterpret_cast<intptr_t>(n.Text) : n.Number; }

// A panel being created: its requests of type 6 are not applied yet.
std::atomic<bool> g_Creating{false};

}  // namespace

// One flag for the whole process, not one for each panel: it is true for every caller while an
// object is inside the library's create call.
bool IsPanelBeingCreated() { return g_Creating.load(); }

void VedAvaviDeleter::operator()(VedAvaviC* panel) const { delete panel; }

// The name is set before Bind because the set-up looks for the help file under it. A null module
// name becomes an empty one, and a name of 300 characters is cut to 259.
VedAvaviC::VedAvaviC(OxaDriverC* driver, const char* moduleName) {
  PanelRegistry().Add(this);
  m_Name.assign(moduleName ? moduleName : "");
  if (m_Name.size() > kNameMax) m_Name.resize(kNameMax);
  Bind(driver);
}

VedAvaviC::~VedAvaviC() {
  // No request finds this object any more; those it serves end before it goes.
  PanelRegistry().Remove(this);
  LockRequests();
  // The library gets the same driver pointer that the scanner-information record carried.
  if (m_DeleteScannerInfo) m_DeleteScannerInfo(m_Driver);
  DestroyPanel();
  // Freed last, since DeleteScannerInfo and DestroyPanel are code inside the library.
  m_Library.Free();
}

// Does nothing once a driver is set or the library is loaded. The driver is stored first because
// the set-up at the end reads it. That set-up also runs when loading failed: its notices then
// answer kPanelErrBadValue, but the window modes and the help file still get their values.
void VedAvaviC::Bind(OxaDriverC* driver) {
  if (m_Driver || m_Library.Loaded()) return;
  m_Driver = driver;
  m_Library = LoadSharedFilesDll(kLibraryName);
  if (m_Library.Loaded()) {
    const platform::library::Library& l = m_Library;
    m_CreatePanelA = l.Resolve<CreatePanelAFn>("CreatePanelA");
    m_CreatePanelExA = l.Resolve<CreatePanelExAFn>("CreatePanelExA");
    m_PrescanA = l.Resolve<PrescanAFn>("PrescanA");
    m_SetScannerInfoW = l.Resolve<SetScannerInfoWFn>("SetScannerInfoW");
    m_DeleteScannerInfo = l.Resolve<DeleteScannerInfoFn>("DeleteScannerInfo");
    m_DestroyPanel = l.Resolve<DestroyPanelFn>("DestroyPanel");
    m_ShowPanel = l.Resolve<ShowPanelFn>("ShowPanel");
    m_CancelPrescan = l.Resolve("CancelPrescan").address;
    m_SetPanelState = l.Resolve<SetPanelStateFn>("SetPanelState");
    m_GetPanelState = l.Resolve<GetPanelStateFn>("GetPanelState");
    m_OxaMemoryAlloc = l.Resolve("OxaMemoryAlloc").address;
    m_OxaMemoryFree = l.Resolve("OxaMemoryFree").address;
    m_NotifyPanel = l.Resolve<NotifyPanelFn>("NotifyPanel");
    m_GetVersionA = l.Resolve<GetVersionAFn>("GetVersionA");
    m_GetWindowType = l.Resolve("GetWindowType").address;
    m_GetWindowHandle = l.Resolve<GetWindowHandleFn>("GetWindowHandle");
    m_SetScrollMode = l.Resolve("SetScrollMode").address;
  }
  NotifySetup();
}

void VedAvaviC::NotifySetup() {
  m_Collecting = false;
  m_WindowMode[0] = true;
  m_WindowMode[1] = false;
  NotifyPanel(0, kNotifyLanguage, 0, Dv1GetLanguage());
  FindHelpFile(nullptr);
  for (const PanelNotice& n : kSetupNotices) NotifyPanel(0, n.Code, n.Value, SecondValue(n));
  // No screen reader runs on this system's headless desktop.
  NotifyPanel(0, kNotifyButtonProperty, 0, 1);
  for (const PanelNotice& n : kButtonNotices) NotifyPanel(0, n.Code, n.Value, SecondValue(n));
  // Sent after the language, resource and button notices, so that it closes the set-up.
  NotifyPanel(0, kNotifySetupComplete, 0, 0);
  m_Adapter = m_Target = m_Lun = 0;
}

// Only stores the values; they reach the library with the next record. SetScannerInfo sends just
// once, so a later change goes over when CreatePanel registers the driver again.
int32_t VedAvaviC::SetScannerInfoParams(uint8_t adapter, uint8_t target, uint8_t lun, int32_t sti) {
  m_Adapter = adapter;
  m_Target = target;
  m_Lun = lun;
  m_Sti = sti;
  return 1;
}

// Without a driver the record still carries both callbacks, but its three address fields are 0xFF
// and the rest is left as constructed.
ScannerInfoRecord VedAvaviC::MakeScannerInfoRecord() const {
  ScannerInfoRecord record;
  record.Driver = m_Driver;
  record.TextCallback = &VedAvaviC::PanelTextCallback;
  record.RequestCallback = &VedAvaviC::PanelRequestCallback;
  if (!m_Driver) {
    record.Adapter = record.Target = record.Lun = 0xFF;
    return record;
  }
  // The panel name is the module's base name: plain ASCII, one character each.
  const size_t n = std::min(m_Name.size(), static_cast<size_t>(kPanelNameChars - 1));
  // The cast keeps a byte such as 0xE9 at 233, where a signed char would widen to -23.
  for (size_t i = 0; i < n; ++i) record.Name[i] = static_cast<unsigned char>(m_Name[i]);
  record.CapabilitySet = m_Driver->GetCapsSet();
  record.Adapter = m_Adapter;
  record.Target = m_Target;
  record.Lun = m_Lun;
  record.Simulated = m_Driver->StiDevice().IsSimulated() ? 1 : 0;
  record.Sti = m_Sti;
  return record;
}

// Answers 1 both when the information was sent before and when the export is missing, so 1 does
// not prove that a record went out now. The sent mark is set whatever the library answers.
int32_t VedAvaviC::SetScannerInfo() {
  if (m_ScannerInfoSent || !m_SetScannerInfoW) return 1;
  const ScannerInfoRecord record = MakeScannerInfoRecord();
  const int32_t result = m_SetScannerInfoW(&record);
  m_ScannerInfoSent = true;
  return result;
}

// Returns 0 when the driver is not started, when neither create export exists, or when an earlier
// panel cannot be destroyed. A null template name falls back to the module name.
intptr_t VedAvaviC::CreatePanel(const char* templateName, int32_t state) {
  if (!m_Driver || !m_Driver->IsDriverStarted() || (!m_CreatePanelExA && !m_CreatePanelA)) return 0;
  if (m_Panel != 0 && DestroyPanel() == 0) return 0;
  const char* name = templateName ? templateName : m_Name.c_str();
  // The library gives a new panel to the driver that registered last: this one, even when another
  // driver registered after it.
  if (m_SetScannerInfoW) {
    const ScannerInfoRecord record = MakeScannerInfoRecord();
    m_SetScannerInfoW(&record);
    m_ScannerInfoSent = true;
  }
  g_Creating.store(true);
  // Only CreatePanelExA takes the create flags; with CreatePanelA the library does not get them,
  // though WaitOperation and CollectPanelChanges still follow them.
  m_Panel = m_CreatePanelExA ? m_CreatePanelExA(name, m_CreateFlags) : m_CreatePanelA(name);
  g_Creating.store(false);
  if (m_Panel != 0 && m_Driver) {
    // No resend here, because the next step sends every item anyway.
    if (state != 0) SetPanelState(state, false);
    SendSettings(0, kReasonAll);
  }
  return m_Panel;
}

// Returns the previous flags, so a caller can put them back. The waits and the collection follow
// the new value at once, the library only at the next CreatePanel.
uint32_t VedAvaviC::SetCreateFlags(uint32_t flags) { return std::exchange(m_CreateFlags, flags); }

int32_t VedAvaviC::DestroyPanel() {
  if (!m_DestroyPanel) return 0;
  const int32_t result = m_DestroyPanel(m_Panel);
  // The handle is dropped only on success, so after a failure CreatePanel tries the destruction
  // again before it makes a new panel.
  if (result != 0) m_Panel = 0;
  return result;
}

int32_t VedAvaviC::ShowPanel(int32_t state) {
  if (!m_ShowPanel) return 0;
  const int32_t result = m_ShowPanel(GetWindowHandle(1), state);
  // Records what was asked for, not what the library answered: state 8 counts as shown, 0 as
  // hidden.
  m_Shown = state != 0;
  return result;
}

// Blocks until the library's pre-scan returns. While it runs, m_PrescanRunning lets
// SendSettingsToPanel push despite the no-push options.
int32_t VedAvaviC::Prescan(PanelPrescanCallback callback, bool hide) {
  const intptr_t window = GetWindowHandle(1);
  if (!m_PrescanA || window == 0) return kPanelErrBadValue;
  // Remembered before hiding, since ShowPanel(0) clears m_Shown; a panel that was hidden
  // beforehand stays hidden afterwards.
  const bool visible = m_Shown;
  if (hide) ShowPanel(0);
  m_PrescanRunning = true;
  const int32_t result = m_PrescanA(window, callback);
  m_PrescanRunning = false;
  SetPanelState(kPanelStatePrescanDone, true);
  if (hide && visible) ShowPanel(1);
  return result;
}

int32_t VedAvaviC::SetPanelState(int32_t state, bool resend) {
  const intptr_t window = GetWindowHandle(1);
  if (!m_SetPanelState || window == 0) return 0;
  // The headless desktop has no foreground window to give back.
  const int32_t result = m_SetPanelState(window, state);
  // Settings follow only a state the library accepted with a non-zero answer.
  if (resend && result != 0 && m_Driver) SendSettings(0, kReasonChanged);
  return result;
}

// Unlike SetPanelState, this calls the library even when the window handle is 0, as happens when
// WaitOperation polls without a window. The 0 for a missing export reads there as no key pressed.
uint32_t VedAvaviC::GetPanelState(int32_t item) {
  if (!m_GetPanelState) return 0;
  return m_GetPanelState(GetWindowHandle(1), item);
}

intptr_t VedAvaviC::GetWindowHandle(int32_t kind) { return m_GetWindowHandle ? m_GetWindowHandle(kind) : 0; }

// Either value may carry an address: CollectPanelChanges passes its record in value2 for the
// library to fill.
int32_t VedAvaviC::NotifyPanel(intptr_t window, int32_t code, intptr_t value, intptr_t value2) {
  if (!m_NotifyPanel) return kPanelErrBadValue;
  return m_NotifyPanel(window, code, value, value2);
}

// The text lives in m_Version, so the pointer lasts as long as the object and the next call
// overwrites what it shows. Clearing the buffer first and forcing its last byte to zero keep the
// text terminated, at 255 characters at most.
const char* VedAvaviC::GetVersion() {
  if (!m_GetVersionA) return nullptr;
  m_Version.fill(0);
  if (m_GetVersionA(m_Version.data(), static_cast<int32_t>(m_Version.size())) == 0) return nullptr;
  m_Version.back() = 0;
  return m_Version.data();
}

int32_t VedAvaviC::FindHelpFile(const char* name) {
  std::string base;
  if (name) {
    base = name;
  } else if (m_Driver) {
    base = m_Name;
  } else {
    m_HelpFile.clear();
    return 0;
  }
  // Starts zeroed, so m_HelpFile ends up empty if the search writes nothing. The answer 1 means
  // that a search was made, not that a file was found.
  char path[kPanelNameChars] = {};
  FindLocalizedHelpFile(base.c_str(), Dv1GetLanguage(), path, sizeof path);
  m_HelpFile = path;
  return 1;
}

int32_t VedAvaviC::OnReadPanelRequest(intptr_t) {
  if (!m_Driver || !m_Driver->IsDriverStarted()) return kPanelErrNotStarted;
  return m_Driver->RequestPanelRead();
}

// Only event 7 restarts the driver; other events are answered with 1 and no action.
int32_t VedAvaviC::OnDeviceChange(intptr_t event, void*) {
  if (!m_Driver || !m_Driver->IsDriverStarted()) return kPanelErrNotStarted;
  constexpr intptr_t kDeviceArrived = 7;  // DBT_DEVNODES_CHANGED
  if (event == kDeviceArrived) {
    WriteTraceLog("DBT_DEVNODES_CHANGED");
    m_Driver->RestartDriver();
  }
  return 1;
}
