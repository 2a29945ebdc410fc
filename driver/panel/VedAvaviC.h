#pragma once
// The driver's one way to the maker's panel library "vedavavi.dll": it loads the library through
// the shared-files loader, resolves its seventeen exports, hands it the scanner-information record
// with two callbacks into the driver, wraps every export the driver calls and dispatches the
// panel's requests back into the driver. Without the library (or an export) every wrapper answers
// its value for a missing export and the driver runs without a panel:
//   SetScannerInfo 1, CreatePanel 0, DestroyPanel 0, ShowPanel 0, Prescan -4501, SetPanelState 0,
//   GetPanelState 0, GetWindowHandle 0, NotifyPanel -4501, GetVersion null, WaitOperation -1.
//
// Requests arrive on the panel library's thread. Each is counted in flight; LockRequests (the
// connection end) refuses new ones with -4542 and returns once every running one has returned;
// UnlockRequests (the connection start) lets them in again. A new object refuses requests until
// its first unlock. The object leaves the process's registry before it goes, and waits for the
// requests it is still serving.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "makerlibs/records/PanelRecords.h"
#include "platform/library/Library.h"

class OxaDriverC;

inline constexpr int32_t kPanelErrBadValue = -4501;
inline constexpr int32_t kPanelErrNotStarted = -4519;
inline constexpr int32_t kPanelErrRefused = -4526;
inline constexpr int32_t kPanelErrCollecting = -4539;
inline constexpr int32_t kPanelErrLocked = -4542;
inline constexpr int32_t kPanelErrUnknownRequest = -4403;
inline constexpr int32_t kPanelErrNoLabel = -4433;

// Create flags (SetCreateFlags): what the waits and the collection do.
inline constexpr uint32_t kPanelCreatePollWithoutWindow = 0x4;
inline constexpr uint32_t kPanelCreateNoCollection = 0x6;
inline constexpr uint32_t kPanelCreateNoCollectionAfterStart = 0x8;

class VedAvaviC {
 public:
  static constexpr const char* kLibraryName = "vedavavi.dll";
  static constexpr const char* kClassVersion = "0.008";

  VedAvaviC(OxaDriverC* driver, const char* moduleName);
  virtual ~VedAvaviC();
  VedAvaviC(const VedAvaviC&) = delete;
  VedAvaviC& operator=(const VedAvaviC&) = delete;

  // ---- The exports ----
  int32_t SetScannerInfoParams(uint8_t adapter, uint8_t target, uint8_t lun, int32_t sti);
  int32_t SetScannerInfo();
  intptr_t CreatePanel(const char* templateName, int32_t state);
  uint32_t SetCreateFlags(uint32_t flags);
  uint32_t CreateFlags() const { return m_CreateFlags; }
  int32_t DestroyPanel();
  int32_t ShowPanel(int32_t state);
  int32_t Prescan(PanelPrescanCallback callback, bool hide);
  int32_t SetPanelState(int32_t state, bool resend);
  uint32_t GetPanelState(int32_t item);
  intptr_t GetWindowHandle(int32_t kind);
  int32_t NotifyPanel(intptr_t window, int32_t code, intptr_t value, intptr_t value2);
  const char* GetVersion();
  // The help file for the name (null: the panel name) in the UI language; 1, or 0 without a name.
  int32_t FindHelpFile(const char* name);
  const std::string& GetHelpFile() const { return m_HelpFile; }
  bool IsLibraryLoaded() const { return m_Library.Loaded(); }
  // The last ShowPanel asked for a visible panel.
  bool IsShown() const { return m_Shown; }
  bool IsPrescanRunning() const { return m_PrescanRunning; }
  // A text into a control of the panel window (its captions and status line); nothing without a
  // panel window.
  void SetControlText(int32_t control, const std::string& text);
  OxaDriverC* GetDriver() const { return m_Driver; }
  // Held while settings go to the panel or come from it, and while a pre-scan event runs.
  std::recursive_mutex& PanelLock() { return m_SettingsLock; }
  intptr_t PanelHandle() const { return m_Panel; }

  // ---- Waiting for the operator (PanelWait.cpp) ----
  // The poll answers key flags; state is the panel state set on a start. The key flags (0x70000
  // bits), or -1 when there is neither a panel window nor (with create flag 4) a poll.
  using PollFunction = uint32_t (*)(void* context);
  int32_t WaitOperation(PollFunction poll, void* context, int32_t state, int32_t period);
  // Hands every changed panel item to ReceiveSettings; 0 or the panel's code.
  int32_t CollectPanelChanges();
  bool IsCollecting() const { return m_Collecting; }

  // ---- Requests (PanelRequests.cpp) ----
  void LockRequests();
  void UnlockRequests();
  bool AreRequestsLocked();
  // The answer to one request (already admitted).
  int32_t OnPanelRequest(intptr_t window, int32_t type, intptr_t value, void* reply);
  // Window-mode flags of request 17: 1 sets the first and clears the second, 2 the reverse.
  void SetWindowMode(int32_t mode);
  void ProvideValue(int32_t* reply);
  bool FirstWindowMode() const { return m_WindowMode[0]; }
  bool SecondWindowMode() const { return m_WindowMode[1]; }
  // The provider of request 19's value (none by default).
  using ValueProvider = int32_t (*)(OxaDriverC* driver);
  void SetValueProvider(ValueProvider provider) { m_ValueProvider = provider; }
  // Fills the record the library gets (also without the export).
  ScannerInfoRecord MakeScannerInfoRecord() const;

  // One item record to the panel (NotifyPanel code 6).
  int32_t SendItem(PanelItemRecord* record);

  // ---- The panel's operations on the driver (PanelSettings.cpp, PanelLabels.cpp) ----
  // The driver's settings to the panel: every item (tag 0) or those of one tag; 0, -4539 while
  // the panel's changes are collected or another thread pushes, -4519 before the start.
  virtual int32_t SendSettings(int32_t tagNumber, int32_t reason);
  virtual int32_t ReceiveSettings(PanelItemRecord* record);
  // The panel's changes carried to the page the driver scans next (PanelFeeding.cpp).
  virtual void Refresh();
  virtual bool AllowRequest(intptr_t, int32_t, intptr_t, void*) { return true; }
  // Start pressed while the panel waits closes an open settings dialog as OK (PanelFeeding.cpp).
  virtual void OnButton(intptr_t window, int32_t type, intptr_t item, void* reply);
  virtual int32_t OnSaveSettings() { return 0; }
  virtual int32_t OnRestoreSettings(int32_t) { return 0; }
  virtual int32_t OnHelp(intptr_t, int32_t) { return 0; }
  // The status pictures on the panel window's items 1016-1019; the window is the panel's own.
  virtual int32_t SetLabels(void* window);
  virtual int32_t OnReadPanelRequest(intptr_t window);
  // The control's label with its accelerator ("Brightness (Alt+B)") into reply, a buffer of
  // kPanelLabelChars characters; -4433 for a control without a label.
  virtual int32_t GetControlLabel(intptr_t window, intptr_t control, void* reply);
  virtual int32_t OnDeviceChange(intptr_t event, void* reply);

  // The request callback the library gets: finds the driver's panel, admits or refuses the request.
  static int32_t PanelRequestCallback(void* driver, intptr_t window, int32_t type, intptr_t value, void* reply);
  static int32_t PanelTextCallback(PanelTextRequest* request);

 private:
  using CreatePanelAFn = intptr_t(const char*);
  using CreatePanelExAFn = intptr_t(const char*, uint32_t);
  using PrescanAFn = int32_t(intptr_t, PanelPrescanCallback);
  using SetScannerInfoWFn = int32_t(const ScannerInfoRecord*);
  using DeleteScannerInfoFn = int32_t(void*);
  using DestroyPanelFn = int32_t(intptr_t);
  using ShowPanelFn = int32_t(intptr_t, int32_t);
  using SetPanelStateFn = int32_t(intptr_t, int32_t);
  using GetPanelStateFn = uint32_t(intptr_t, int32_t);
  using NotifyPanelFn = int32_t(intptr_t, int32_t, intptr_t, intptr_t);
  using GetVersionAFn = int32_t(char*, int32_t);
  using GetWindowHandleFn = intptr_t(int32_t);

  void Bind(OxaDriverC* driver);
  int32_t ApplyItem(const PanelItemRecord& record);
  void NotifySetup();
  // Admission of a request; false when refused (locked).
  bool EnterRequest();
  void LeaveRequest();

  OxaDriverC* m_Driver = nullptr;
  platform::library::Library m_Library;
  CreatePanelAFn* m_CreatePanelA = nullptr;
  CreatePanelExAFn* m_CreatePanelExA = nullptr;
  PrescanAFn* m_PrescanA = nullptr;
  SetScannerInfoWFn* m_SetScannerInfoW = nullptr;
  DeleteScannerInfoFn* m_DeleteScannerInfo = nullptr;
  DestroyPanelFn* m_DestroyPanel = nullptr;
  ShowPanelFn* m_ShowPanel = nullptr;
  void* m_CancelPrescan = nullptr;
  SetPanelStateFn* m_SetPanelState = nullptr;
  GetPanelStateFn* m_GetPanelState = nullptr;
  void* m_OxaMemoryAlloc = nullptr;
  void* m_OxaMemoryFree = nullptr;
  NotifyPanelFn* m_NotifyPanel = nullptr;
  GetVersionAFn* m_GetVersionA = nullptr;
  void* m_GetWindowType = nullptr;
  GetWindowHandleFn* m_GetWindowHandle = nullptr;
  void* m_SetScrollMode = nullptr;

  intptr_t m_Panel = 0;
  std::atomic<bool> m_Collecting{false};
  bool m_WindowMode[2] = {true, false};
  std::string m_Name;
  std::string m_HelpFile;
  ValueProvider m_ValueProvider = nullptr;
  bool m_ScannerInfoSent = false;
  uint32_t m_CreateFlags = 0;
  std::atomic<bool> m_PrescanRunning{false};
  // The last ShowPanel asked for a visible panel (the headless desktop keeps no windows). Read
  // on the panel library's thread too, as are the collecting and pre-scan flags.
  std::atomic<bool> m_Shown{false};
  std::array<char, 256> m_Version{};
  // Held while settings go to the panel or come from it.
  std::recursive_mutex m_SettingsLock;
  std::atomic<bool> m_Receiving{false};

  // Requests: refused while locked; the count of those in flight, under one lock.
  std::mutex m_RequestLock;
  std::condition_variable m_RequestIdle;
  bool m_RequestsLocked = true;
  int32_t m_RequestsInFlight = 0;

  uint8_t m_Adapter = 0;
  uint8_t m_Target = 0;
  uint8_t m_Lun = 0;
  int32_t m_Sti = 0;
};
