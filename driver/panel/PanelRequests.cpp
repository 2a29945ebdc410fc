// The panel library's requests into the driver: admission against the connection end, the table
// of request types, and the text callback.
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/panel/PanelRegistry.h"
#include "driver/panel/PanelSettingsFiles.h"
#include "driver/panel/VedAvaviC.h"
#include "host/isis/runtime/Dv1.h"

// ---- Registry ----

namespace {
// Taken before a panel's own m_RequestLock, because FindAndAdmit runs `admit` while holding it.
// Code that holds m_RequestLock must not call into the registry, or the two orders could deadlock.
std::mutex g_RegistryLock;
// Built on first use, so it exists even for a panel added during static initialization. Callers
// hold g_RegistryLock.
std::list<VedAvaviC*>& Panels() {
  static std::list<VedAvaviC*> panels;
  return panels;
}
}  // namespace

PanelRegistryC& PanelRegistry() {
  static PanelRegistryC registry;
  return registry;
}

void PanelRegistryC::Add(VedAvaviC* panel) {
  std::lock_guard lock(g_RegistryLock);
  Panels().push_back(panel);
}

void PanelRegistryC::Remove(VedAvaviC* panel) {
  std::lock_guard lock(g_RegistryLock);
  Panels().remove(panel);
}

// Three outcomes: null means no panel, a panel with `admitted` false means it was found but turned
// down, and true means `admit` accepted it. The search stops at the driver's first panel, even
// when that one refuses.
VedAvaviC* PanelRegistryC::FindAndAdmit(const void* driver, const std::function<bool(VedAvaviC&)>& admit,
                                        bool& admitted) {
  std::lock_guard lock(g_RegistryLock);
  admitted = false;
  for (VedAvaviC* panel : Panels()) {
    if (panel->GetDriver() == driver) {
      admitted = admit(*panel);
      return panel;
    }
  }
  return nullptr;
}

// ---- Admission ----

bool VedAvaviC::EnterRequest() {
  // The flag test and the count share one lock, so LockRequests cannot see a count of zero while a
  // request is between the two.
  std::lock_guard lock(m_RequestLock);
  if (m_RequestsLocked) return false;
  ++m_RequestsInFlight;
  return true;
}

void VedAvaviC::LeaveRequest() {
  std::lock_guard lock(m_RequestLock);
  if (--m_RequestsInFlight == 0) m_RequestIdle.notify_all();
}

// Blocks until the running requests have left. It must not be called from inside a request: that
// request's own count would keep the wait from ending. The wait gives up m_RequestLock while it
// sleeps, which lets LeaveRequest count down.
void VedAvaviC::LockRequests() {
  std::unique_lock lock(m_RequestLock);
  // Refused from now on; those already running finish first.
  m_RequestsLocked = true;
  if (m_RequestsInFlight > 0) {
    WriteTraceLog("LockNotificationMessage start");
    m_RequestIdle.wait(lock, [this] { return m_RequestsInFlight == 0; });
    WriteTraceLog("LockNotificationMessage finish");
  }
}

void VedAvaviC::UnlockRequests() {
  // The lock is a flag, not a depth: one call here undoes however many LockRequests calls came
  // before.
  std::lock_guard lock(m_RequestLock);
  m_RequestsLocked = false;
}

bool VedAvaviC::AreRequestsLocked() {
  std::lock_guard lock(m_RequestLock);
  return m_RequestsLocked;
}

// Admission happens under the registry lock, but the handler runs after that lock is released.
// From then on the in-flight count alone holds back a thread waiting in LockRequests.
int32_t VedAvaviC::PanelRequestCallback(void* driver, intptr_t window, int32_t type, intptr_t value, void* reply) {
  bool admitted = false;
  VedAvaviC* panel =
      PanelRegistry().FindAndAdmit(driver, [](VedAvaviC& p) { return p.EnterRequest(); }, admitted);
  if (!panel) {
    // A driver this process does not know is never touched: only the answers that need nothing.
    switch (type) {
      case 1:
      case 6:
      case 9: return 0;
      // These are the remaining types in kRequests, so a type added there needs a place here too.
      // Without a panel, type 17 gives kPanelErrNotStarted, while type 2 gives
      // kPanelErrUnknownRequest.
      case 5: case 7: case 8: case 17: case 19: case 20: case 21: case 22: case 33: return kPanelErrNotStarted;
      default: return kPanelErrUnknownRequest;
    }
  }
  if (!admitted) return kPanelErrLocked;
  int32_t result = 0;
  try {
    // A thrown int becomes the answer and anything else kPanelErrBadValue. Catching both lets
    // LeaveRequest run on every path; a missed one would leave LockRequests waiting forever.
    result = panel->OnPanelRequest(window, type, value, reply);
  } catch (int code) {
    result = code;
  } catch (...) {
    result = kPanelErrBadValue;
  }
  panel->LeaveRequest();
  return result;
}

// ---- The request table ----

namespace {

constexpr int32_t kReasonChanged = 23;

using RequestHandler = int32_t (*)(VedAvaviC& panel, intptr_t window, intptr_t value, void* reply);

struct RequestRow {
  int32_t Type;
  RequestHandler Handler;
};

int32_t TranslateWindow(VedAvaviC&, intptr_t, intptr_t, void*) {
  // The headless desktop has no window texts to translate.
  return 0;
}

int32_t Help(VedAvaviC& panel, intptr_t window, intptr_t value, void*) {
  return panel.OnHelp(window, static_cast<int32_t>(value));
}

int32_t ReceiveItem(VedAvaviC& panel, intptr_t, intptr_t, void* reply) {
  // The item comes in through `reply`, which is input for this type; ReceiveSettings checks it for
  // null and size.
  if (IsPanelBeingCreated()) return 0;
  // The open settings dialogs follow the change once the dialog framework shows them.
  return panel.ReceiveSettings(static_cast<PanelItemRecord*>(reply));
}

int32_t SaveSettings(VedAvaviC& panel, intptr_t, intptr_t, void*) {
  // Tag number 0 selects all the rows. The result is dropped, so the tags are saved even when the
  // push is refused.
  panel.SendSettings(0, kReasonChanged);
  if (OxaDriverC* driver = panel.GetDriver()) driver->TagSaveFile(nullptr, KeptPanelSettingsFile().c_str());
  return panel.OnSaveSettings();
}

int32_t RestoreSettings(VedAvaviC& panel, intptr_t, intptr_t value, void*) {
  const std::filesystem::path file = KeptPanelSettingsFile();
  OxaDriverC* driver = panel.GetDriver();
  // Gone also when reading it back fails.
  struct Removal {
    const std::filesystem::path& file;
    // Runs on leaving RestoreSettings, after the file has been read and the settings pushed, and
    // also when one of those steps throws.
    ~Removal() { RemoveSettingsFile(file); }
  } removal{file};
  // Only a nonzero value reads the file back. Zero skips that and refreshes the panel at the end,
  // but the file is removed either way.
  if (value != 0 && driver && IsOwnSettingsFile(file)) driver->TagRestoreFile(nullptr, file.c_str());
  const int32_t result = panel.OnRestoreSettings(static_cast<int32_t>(value));
  panel.SendSettings(0, kReasonChanged);
  if (value == 0) panel.Refresh();
  return result;
}

int32_t About(VedAvaviC& panel, intptr_t window, intptr_t, void*) {
  if (OxaDriverC* driver = panel.GetDriver()) {
    driver->ShowAboutDialog(reinterpret_cast<platform::ui::HWND>(window));
  }
  return 0;
}

// Declared ahead because kRequests takes their addresses before their bodies appear.
int32_t ProvidedValue(VedAvaviC& panel, intptr_t, intptr_t, void* reply);
int32_t WindowMode(VedAvaviC& panel, intptr_t, intptr_t value, void*);

int32_t Labels(VedAvaviC& panel, intptr_t, intptr_t, void* reply) { return panel.SetLabels(reply); }

int32_t ReadPanel(VedAvaviC& panel, intptr_t window, intptr_t, void*) { return panel.OnReadPanelRequest(window); }

int32_t ControlLabel(VedAvaviC& panel, intptr_t window, intptr_t value, void* reply) {
  return panel.GetControlLabel(window, value, reply);
}

int32_t DeviceChange(VedAvaviC& panel, intptr_t, intptr_t value, void* reply) {
  panel.OnDeviceChange(value, reply);
  return 0;
}

constexpr RequestRow kRequests[] = {
    {.Type = 1, .Handler = TranslateWindow},
    {.Type = 5, .Handler = Help},
    {.Type = 6, .Handler = ReceiveItem},
    {.Type = 7, .Handler = SaveSettings},
    {.Type = 8, .Handler = RestoreSettings},
    {.Type = 9, .Handler = About},
    {.Type = 17, .Handler = WindowMode},
    {.Type = 19, .Handler = ProvidedValue},
    {.Type = 20, .Handler = Labels},
    {.Type = 21, .Handler = ReadPanel},
    {.Type = 22, .Handler = ControlLabel},
    {.Type = 33, .Handler = DeviceChange},
};

}  // namespace

// AllowRequest can refuse before the table is searched. OnButton follows the handler, also for a
// type without a row, but is skipped when the handler throws; it does not alter the result.
int32_t VedAvaviC::OnPanelRequest(intptr_t window, int32_t type, intptr_t value, void* reply) {
  if (!AllowRequest(window, type, value, reply)) return kPanelErrRefused;
  int32_t result = kPanelErrUnknownRequest;
  for (const RequestRow& row : kRequests) {
    if (row.Type == type) {
      result = row.Handler(*this, window, value, reply);
      break;
    }
  }
  OnButton(window, type, value, reply);
  return result;
}

namespace {

int32_t WindowMode(VedAvaviC& panel, intptr_t, intptr_t value, void*) {
  panel.SetWindowMode(static_cast<int32_t>(value));
  return 0;
}

int32_t ProvidedValue(VedAvaviC& panel, intptr_t, intptr_t, void* reply) {
  panel.ProvideValue(static_cast<int32_t*>(reply));
  return 0;
}

}  // namespace

// Modes 1 and 2 exclude each other: mode 2 leaves the pair as false, true. Any other value keeps
// the previous pair.
void VedAvaviC::SetWindowMode(int32_t mode) {
  if (mode == 1) {
    m_WindowMode[0] = true;
    m_WindowMode[1] = false;
  } else if (mode == 2) {
    m_WindowMode[0] = false;
    m_WindowMode[1] = true;
  }
}

void VedAvaviC::ProvideValue(int32_t* reply) {
  // Without a provider the caller's value stays untouched, though the request still answers 0.
  if (reply && m_ValueProvider) *reply = m_ValueProvider(m_Driver);
}

// ---- Texts ----

int32_t VedAvaviC::PanelTextCallback(PanelTextRequest* request) {
  if (!request || request->Size < kPanelTextMinimumSize || !request->Driver) return 0;
  bool admitted = false;
  // Only a driver with a live panel is asked for its texts.
  VedAvaviC* panel = PanelRegistry().FindAndAdmit(request->Driver, [](VedAvaviC&) { return false; }, admitted);
  if (!panel || !request->Destination || request->DestinationChars <= 0) return 0;
  std::u16string text;
  // Bit 1 is tested first, so it wins when both bits are set.
  if (request->Flags & 1) {
    if (!request->Source) return 0;
    int32_t length = 0;
    const char16_t* translated = Dv1TranslateWide(request->Source, &length);
    if (translated && length > 0) {
      text.assign(translated, static_cast<size_t>(length));
    } else {
      // With no translation the source is widened byte by byte. The unsigned cast prevents sign
      // extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
      for (const char* c = request->Source; *c; ++c) text.push_back(static_cast<unsigned char>(*c));
    }
  } else if (request->Flags & 2) {
    const char* message = panel->GetDriver()->GetStringResource(static_cast<uint32_t>(request->MessageId));
    if (!message) return 0;
    for (const char* c = message; *c; ++c) text.push_back(static_cast<unsigned char>(*c));
  } else {
    return 0;
  }
  // DestinationChars is at least 1 here, so this cannot wrap. With 10, at most 9 units are copied
  // and the terminator lands at index 9 or earlier.
  const size_t room = static_cast<size_t>(request->DestinationChars) - 1;
  const size_t n = std::min(text.size(), room);
  std::copy_n(text.data(), n, request->Destination);
  request->Destination[n] = 0;
  return 1;
}
