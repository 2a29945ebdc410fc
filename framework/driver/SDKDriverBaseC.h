#pragma once
// The framework's driver object: the place where ISIS messages are dispatched, owner of the
// device part, the capabilities and the features derived from them. The tag array and the state
// the tags read come from SDKTagRegistryC.
//
// Sections below, by topic: construction; identity; message dispatch; pipe and status callback;
// lifecycle; device; capabilities and features; standard tags; the image the settings describe;
// geometry; tag and choice messages; tag files; strings and dialogs; gamma and dither tables;
// scan control; preview; other messages. Private handlers and members follow in the same order.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/caps/SDKCapsC.h"
#include "framework/caps/SDKFeatures.h"
#include "framework/driver/SDKTagFile.h"
#include "framework/ipm/CIPManager.h"
#include "framework/scan/SDKScanState.h"
#include "framework/stdtags/SDKStdTagIds.h"
#include "framework/values/SDKAsciiChoiceItemC.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "host/isis/IsisAbi.h"
#include "platform/ui/WindowHandle.h"

namespace platform::ui {
struct ModuleObject;
using HINSTANCE = ModuleObject*;
}  // namespace platform::ui

class SDKCustCtrlC;
class SDKDevC;
class SDKHelpC;
class SDKLocaleScopeC;
class SDKPreviewC;
class SDKModelessDlgParamsC;
class SDKTagBaseC;
struct SDKModelessDlgRequest;
struct SDKInstanceBlock;
struct SDKMessage;

class SDKDriverBaseC : public SDKTagRegistryC {
 public:
  // ---- Construction ----
  SDKDriverBaseC();
  SDKDriverBaseC(const SDKDriverBaseC&) = delete;
  SDKDriverBaseC& operator=(const SDKDriverBaseC&) = delete;
  ~SDKDriverBaseC() override;

  // ---- Identity (DriverBase.cpp) ----
  // The instance block; DivOrod sets it before the driver's first message.
  SDKInstanceBlock* GetInstanceBlock() const noexcept { return m_InstanceBlock; }
  void SetInstanceBlock(SDKInstanceBlock* block) noexcept {
    m_InstanceBlock = block;
    SetLocaleInstance(block);
  }
  // The owner of the driver's boxes and dialogs (null: none).
  platform::ui::HWND GetWindow() const noexcept { return m_Window; }
  void SetWindow(platform::ui::HWND window) noexcept { m_Window = window; }
  // The driver's id in error results (ZIZ_DRV_SET_ERROR); 0 until set.
  uint16_t GetModuleId() const noexcept { return m_ModuleId; }
  // The module name in upper case, taken when the driver object is made ("M470").
  const std::string& GetModuleNameUpper() const noexcept { return m_ModuleNameUpper; }

  // ---- Message dispatch (DriverDispatch.cpp) ----
  // Handles one ISIS message and returns its result: 0 or a positive value for success, else an
  // error result. Nothing is thrown.
  virtual int32_t HandleMessage(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2);
  // The result of a thrown code: (code << 16) | module id for a plain code, module id 0 included;
  // a value that already carries a module id unchanged. A value that is not negative is no error
  // code and becomes the result of ZIZ_ERR_SOFTWARE.
  int32_t ErrorResult(int32_t code) const noexcept;
  // Tick counts of the last message and of the last stack-level message.
  uint32_t GetLastMessageTick() const noexcept { return m_LastMessageTick; }
  uint32_t GetLastStackTick() const noexcept { return m_LastStackTick; }

  // ---- Pipe: the next-module table (DriverPipe.cpp) ----
  static constexpr int32_t kPipeLevels = 4;
  int32_t GetPipeLevel() const noexcept { return m_PipeLevel; }
  const SDKPipeLink& GetNextModule(int32_t level) const;
  // Sends the message (bits 12-15 of its id cleared) to the next module of the current level;
  // 0 when that entry has no module.
  int32_t ForwardMessage(uint32_t message, intptr_t arg1, intptr_t arg2);
  // ZIZ_DRV_NSTACK/NPAGE/NZONE, ZIZ_DRV_ESTACK/EPAGE/EZONE and ZIZ_DRV_NDATA.
  int32_t HandleStackStart(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2);
  int32_t HandleStackEnd(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2);
  int32_t HandleDataStart(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2);

  // ---- Status callback (DriverPipe.cpp) ----
  // Registers the application's callback (message 294): a callback other than the new one is
  // told ISIS_STATUS_END; a new callback is told ISIS_STATUS_START and is not kept when it
  // answers negative.
  void RegisterStatusCallback(IsisStatusCallback callback, intptr_t user);
  // Tells the registered callback ISIS_STATUS_END and drops it.
  void EndStatusCallback();
  // Drops it without telling it.
  void DropStatusCallback() noexcept;
  IsisStatusCallback GetStatusCallback() const noexcept { return m_StatusCallback; }
  intptr_t GetStatusUser() const noexcept { return m_StatusUser; }

  // ---- Lifecycle (DriverLifecycle.cpp) ----
  virtual void NewDriver();    // ZIZ_DRV_NDRIVER: the framework's own tags are prepared
  virtual void StartDriver();  // ZIZ_DRV_SDRIVER: every other tag is prepared, the device taken
  virtual void EndDriver();    // ZIZ_DRV_EDRIVER
  virtual void OnDriverReady();  // at the end of NewDriver and StartDriver
  // ZIZ_DRV_PERMS: a non-empty text becomes the ScannerID tag's text.
  virtual void SetPermissions(const char* text, intptr_t unused);
  // Messages 1622 and 1623; ERR_BAD_ARGUMENT (no counters) in the framework.
  virtual int32_t GetCounters(intptr_t arg1, intptr_t buffer);
  virtual int32_t SetCounters(intptr_t text);
  // Whether a tag is one of the framework's own (by name): NewDriver prepares these.
  static bool IsFrameworkTagName(const char* name);
  bool IsDeviceOpen() const noexcept { return m_DeviceOpen; }
  bool HasSeveralWindows() const noexcept { return m_SeveralWindows; }
  // ERR_BAD_ARGUMENT unless the tag's choices list the value; a null tag passes.
  static void RequireChoice(SDKTagBaseC* tag, int32_t value);
  // The callback that scan-engine waits poll (the YieldProc tag's value is only stored).
  void SetYieldValue(int32_t value) noexcept { m_YieldValue.store(value); }
  int32_t GetYieldValue() const noexcept { return m_YieldValue.load(); }
  // The image-processing module: made by StartDriver, gone with EndDriver (null outside).
  CIPManager* IPManager() noexcept { return m_IPManager.get(); }
  // The barcode types the driver's symbology tag lists become the module's symbologies.
  void LoadBarcodeSymbologies();

  // ---- Device (DriverDevice.cpp) ----
  // The device part the framework selects, matches and references. A framework driver has the
  // default one (a simulated connection named "None"); a driver hands over its transport.
  SDKDevC& GetDevice() const noexcept { return *m_Device; }
  void SetDevice(std::unique_ptr<SDKDevC> device);
  bool IsDevicePrepared() const noexcept { return m_DevicePrepared; }
  // Initialises the device part once (command time-out from capability 12003 of set 470).
  void PrepareDevice();
  // Set while Config_1 lists the connected devices.
  bool IsEnumerating() const noexcept { return m_Enumerating.load(); }
  void SetEnumerating(bool on) noexcept;
  // Config_1 lists the devices again at its next request and stops taking any text.
  void ForgetDeviceList();
  // Whether the driver takes the device whose identity text the model's set gives (true here).
  virtual bool CheckDevice(const char* identity);
  // Finds the model (Config_1's "model on connection", ScannerID, setscan.ini's Model and
  // Connection) and connects its device; ERR_NO_DEVICE, or the connection's error, when none.
  virtual void OpenDevice();
  // ZIZ_DRV_CONFIGURE on an open device: closes the device part and selects the connection.
  virtual void SelectConnection(const char* connection);
  // The device references StartDriver takes (the device part's count, ERR_DEVICE_REFCOUNT below
  // zero) and the release DivOrod does when the start message returns.
  void AddDeviceReference();
  void ReleaseDeviceReference();
  int32_t GetDeviceReferences() const;
  bool TakeReleaseAfterMessage() noexcept { return std::exchange(m_ReleaseAfterMessage, false); }
  // Tick of the last empty-feeder report (OpenDevice puts it an hour back).
  uint32_t GetEmptyFeederTick() const noexcept { return m_EmptyFeederTick; }

  // ---- Capabilities and derived features (DriverFeatures.cpp) ----
  // The model's capability table; the framework's is empty (every capability its default).
  virtual const SDKCapsEntry* GetCapabilities() const;
  virtual bool GetBit2(uint32_t word) const { return (word & 4u) != 0; }
  virtual void DeriveFeatures();
  virtual void BuildPageSizeList();
  bool IsModeDeliverable(int32_t mode) const noexcept { return SDKIsModeDeliverable(mode); }
  // The capability set in use: -1 until the model is found.
  int32_t GetCapsSet() const noexcept { return m_nCapsSet.load(); }
  void SetCapsSet(int32_t set) noexcept {
    if (m_nCapsSet.exchange(set) != set) NoteValueChange();
  }
  SDKCapsC Caps() const { return SDKCapsC(GetCapsSet(), GetCapabilities()); }
  // The model's set (470), which the help settings and device time-outs are read from.
  SDKCapsC ModelCaps() const { return SDKCapsC(SDK_CAPS_SET_M470, GetCapabilities()); }
  const SDKFeaturesC& Features() const noexcept { return m_Features; }
  SDKFeaturesC& MutableFeatures() noexcept { return m_Features; }
  // Help settings from capabilities 14010 and 14011 of set 470.
  int32_t GetHelpFlags() const noexcept { return m_HelpFlags; }
  const std::string& GetHelpFile() const noexcept { return m_HelpFile; }

  // ---- Standard tags reached by the framework (DriverLifecycle.cpp) ----
  // The tag, or null when the driver lacks it.
  SDKTagBaseC* StdTag(SDKStdTagId id) const;
  // Forgets the cached pointers and looks them up again; ERR_TAG_NOT_FOUND when a tag StartDriver
  // needs is missing. A driver without the standard tags replaces it.
  virtual void FindFrameworkTags();
  // The long value of a standard tag, or `missing` when the driver lacks it.
  int32_t StdLong(SDKStdTagId id, int32_t missing, int32_t index = 0);
  // The four inch tags back to their defaults, for every window.
  void ResetAreaTags();
  // ScanAhead set to 0 stops reading ahead.
  virtual void SetScanStop();

  // ---- The image the settings describe (DriverGeometry.cpp) ----
  // 0 black and white, 1 one-sample image, 2 colour (three samples or a palette image).
  bool IsImageType(int32_t kind);
  // 2 colour or palette, 0 for one bit or less, else 1.
  int32_t GetImageType();
  // ((DataOrientation - ScanOrientation) mod 4) + 1, each 1 when missing.
  int32_t GetTotalOrientation();
  bool IsPaletteImage();
  // Whether ModeLimit takes an offered mode bit away; *allowed is then what remains.
  bool ModeLimitRestricts(uint32_t* allowed);
  // No mode taken away, and no settings dialog open or it allows every mode (option 0x40).
  bool IsModeUnrestricted();

  // ---- Geometry of the scan area (DriverGeometry.cpp; axis 1 X, 0 Y; which 0 start, 1 extent) ----
  virtual SDKRatC GetMinimumWidth();
  virtual SDKRatC GetMinimumLength();
  virtual bool PageFitsRotated();
  virtual bool IsPageSizeAllowed() { return true; }
  virtual int32_t GetStartAlignment(int32_t index);
  virtual int32_t GetExtentAlignment(int32_t index);
  virtual void GetAxisRange(int32_t axis, SDKRatC* minimum, SDKRatC* maximum);
  virtual void GetAxisLimits(int32_t axis, int32_t* minimum, int32_t* maximum, int32_t* extentAlignment,
                             int32_t* startAlignment);
  virtual int32_t GetAreaPixels(int32_t axis, int32_t which);
  virtual int32_t GetOrientedPixels(int32_t axis, int32_t which);
  // The selected page's packed width and length, swapped for an even orientation; false when
  // the PageSize tag is missing or has no such entry.
  bool GetPageDimensions(SDKRatC* width, SDKRatC* length);

  // ---- Tag and choice messages (DriverTagMessages.cpp) ----
  int32_t HandleTagMessage(uint16_t id, intptr_t arg1, intptr_t arg2);
  // ZIZ_TAG_SET_DEFAULT: number 0 resets every tag, else that tag (nothing when undeclared).
  virtual void SetTagDefault(uint32_t number);

  // ---- Tag files (DriverTagFiles.cpp) ----
  // Every saved tag written as one INI section, "Name(d1)(d2)=value" per element: the section
  // defaults to the profile name, the file to the user's setscan.ini (a bare name lies in the
  // Windows directory). ERR_WRITE_FAILED when there is nothing to write or the file cannot be
  // written; ERR_BAD_ARGUMENT for a file name longer than kMaxTagFileName.
  static constexpr size_t kMaxTagFileName = 4095;
  virtual int32_t TagSaveFile(const char* section, const char* file);
  // The section read back (a key given twice counts with its last value).
  virtual int32_t TagRestoreFile(const char* section, const char* file);
  // Every saved tag through a callback: context and user value are handed to it unchanged.
  virtual int32_t TagSaveFileEx(SDKTagWriteFunc write, void* context, intptr_t user);
  virtual int32_t TagRestoreFileEx(SDKTagReadFunc read, void* context, intptr_t user);
  // The callbacks of the two section operations: one key into the writer, one key from the reader.
  virtual int32_t TagFileWrite(const char* name, const char* value);
  virtual int32_t TagFileRead(const char* name, const char* def, char* buffer, int32_t size);

  // ---- Strings and dialogs (DriverDialogs.cpp) ----
  // Module name, "-" and the ScannerID tag's text (the module name alone without that tag).
  std::string GetProfileName();
  // The text of an error value (ZIZ_DRV_GET_STRING) into buffer (at most size - 1 characters).
  void GetString(int32_t id, char* buffer, size_t size);
  // The driver module's string resource, or null: the framework's error texts by the code's
  // absolute value; a driver adds its own.
  virtual const char* GetStringResource(uint32_t id) const;
  virtual int32_t GetExtendedErrorLength();  // 8192
  // ERR_NO_EXTENDED_ERROR with an empty text in the framework.
  virtual int32_t GetExtendedError(int32_t code, char* buffer, size_t size);
  // Runs a modal dialog from the driver's resources ("<name>_<model>" when there is one) with the
  // given options; tag values are saved before it and kept on OK or restored on cancel (not with
  // 0x20). A cancelled dialog runs the "<name>_exitcancel" hook and answers 0, or ZIZ_ERR_CANCEL
  // with option 0x04; a dialog that cannot be created answers its non-zero result.
  int32_t DoDialog(platform::ui::HWND owner, const char* name, uint32_t flags);
  // A modeless dialog: the request record (may be null) gets its window and its options. Answers 0.
  int32_t DoModelessDialog(platform::ui::HWND owner, const char* name, SDKModelessDlgRequest* request,
                           uint32_t options);
  uint32_t GetDialogFlags() const noexcept { return m_DialogFlags; }
  void SetDialogFlags(uint32_t flags) noexcept {
    m_DialogFlags = flags;
    NoteValueChange();
  }
  bool IsDialogOpen() const noexcept { return m_DialogOpen; }
  bool IsDialogBinaryOnly() const noexcept { return m_DialogOpen && (m_DialogFlags & 0x01); }
  bool IsDialogNoColor() const noexcept { return m_DialogOpen && (m_DialogFlags & 0x10); }
  // "SETDIALOG" (kind 0), "MOREDIALOG" (1), "EXTENDEDDIALOG" (others).
  virtual std::string GetDialogName(int32_t kind);
  // The same with the sheet flag (cleared here) and the options a driver may change.
  virtual void GetDialogName(int32_t kind, std::string& name, int32_t& sheetFlag, uint32_t& options);
  // The module whose resources hold the driver's dialogs, icons and texts.
  virtual platform::ui::HINSTANCE GetResourceModule();
  // Every framework control refreshed from its tag: full 1 for dialog events, 0 after a change.
  void UpdateDialogs(int32_t full);
  void AddControl(SDKCustCtrlC* control) noexcept;
  void RemoveControl(SDKCustCtrlC* control) noexcept;
  SDKCustCtrlC* GetControlList() const noexcept { return m_ControlList; }
  // The control classes stay registered while a dialog of the driver uses them.
  void UseControlClasses();
  void ReleaseControlClasses();
  int32_t GetControlClassUses() const noexcept { return m_ControlClassUses; }
  platform::ui::HWND GetDialogWindow() const noexcept { return m_DialogWindow; }
  void SetDialogWindow(platform::ui::HWND window) noexcept { m_DialogWindow = window; }
  bool IsTagNameDisplay() const noexcept { return m_TagNameDisplay; }
  bool IsTimerRefresh() const noexcept { return m_TimerRefresh; }
  void SetTimerRefresh(bool on) noexcept { m_TimerRefresh = on; }
  bool IsPresetEdit() const noexcept { return m_PresetEdit; }
  void SetPresetEdit(bool on) noexcept { m_PresetEdit = on; }
  void SetTagNameDisplay() noexcept { m_TagNameDisplay = true; }
  // The modeless dialog's parameters (made by the first one) and the locale scope it holds.
  std::shared_ptr<SDKModelessDlgParamsC>& ModelessParams() noexcept { return m_ModelessParams; }
  std::shared_ptr<SDKLocaleScopeC>& ModelessScope() noexcept { return m_ModelessScope; }
  // State of this driver's dialog controls (UI thread only): text typed in its edit controls since
  // the last store, and its panel poll timer's flags (a poll running, the slow interval while it
  // scans, the poll's error box open). Two drivers in one process keep theirs apart.
  struct DialogControlStateC {
    bool m_EditChanged = false;
    bool m_TickRunning = false;
    bool m_TimerSlow = false;
    bool m_TimerErrorBoxOpen = false;
  };
  DialogControlStateC& DialogControlState() noexcept { return m_DialogControlState; }
  // Message 292 and 297.
  int32_t ShowAreaDialog(platform::ui::HWND parent, uint32_t options);
  int32_t ShowWiaDialog(platform::ui::HWND parent, SDKModelessDlgRequest* request);
  int32_t ShowSettingsDialogModeless(platform::ui::HWND parent, SDKModelessDlgRequest* request);
  // Ends the open modeless dialog (its values kept); the driver's end does so too.
  void CloseModelessDialog();
  // The driver object going: its modeless dialog is destroyed without touching any tag.
  void ForgetDialogWindows() noexcept;
  virtual int32_t ShowMoreDialog(platform::ui::HWND parent);
  virtual int32_t ShowAboutDialog(platform::ui::HWND parent);
  virtual int32_t ShowSettingsDialog(platform::ui::HWND parent, uint32_t options);
  // The device selection dialog "CONFIGUREDIALOG" (flags 0x20).
  int32_t ConfigureDialog(platform::ui::HWND parent);
  void CallExitCancelHook(const char* name);
  // The dialog runner's answer for a dialog nobody can show (SDKDialogRunner.h).
  int32_t DoDialogRun(platform::ui::HWND owner, const char* name, uint32_t flags);

  // ---- Property sheets and help (framework/dialogs/SDKSheetDriverOps.cpp) ----
  // Called by a page's "activate" hook: the Default button stays disabled on that page.
  virtual void DisableSheetDefault();
  // A side panel for the next sheet (position 0 top, 1 left, 2 right, 3 bottom): its id, or 0
  // before the driver is started. AddPanelSpec reads "tag,position,dialog[,caption]"; fewer
  // than three fields, an empty dialog name or a side already full is ZIZ_ERR_SOFTWARE and adds
  // nothing.
  virtual int32_t AddPanel(const char* dialog, int32_t position, const char* caption);
  virtual int32_t AddPanelSpec(const char* spec);
  // The sheet's Default button: every tag to its default (twice), the controls refreshed.
  virtual int32_t ResetToDefaults(platform::ui::HWND page, const char* pageName);
  // The sheet's Copy button; nothing in the framework.
  virtual int32_t OnSheetCopy(platform::ui::HWND page, const char* pageName);
  // The help topic of a dialog or page, when an HTML help file was found.
  virtual int32_t ShowHelp(platform::ui::HWND window, const char* topic);
  // The ids of the sheet's button row for the current dialog options, ended by 0.
  virtual const int32_t* GetSheetButtons();
  virtual int32_t OnSheetDestroy();
  // The driver's help (found when the driver starts).
  SDKHelpC& GetHelp();

  // ---- Gamma and dither tables (framework/tablefiles/DriverTableFiles.cpp) ----
  // The user picks the file in an open-file dialog: cancelled, the gamma reader answers
  // ZIZ_ERR_CANCEL and the dither reader throws it. A missing table tag is ERR_TAG_NOT_FOUND.
  virtual int32_t ReadGammaFile(SDKTagBaseC* tag, SDKTagBaseC* lengthTag, platform::ui::HWND owner);
  virtual int32_t OnReadGammaFile(uint32_t number, platform::ui::HWND owner);
  virtual int32_t SendGamma(SDKTagBaseC* tag);
  virtual int32_t OnSendGamma(uint32_t number);
  virtual int32_t ReadDitherFile(SDKTagBaseC* tag, SDKTagBaseC* heightTag, SDKTagBaseC* widthTag,
                                 platform::ui::HWND owner);
  virtual int32_t OnReadDitherFile(uint32_t number, platform::ui::HWND owner);
  virtual int32_t SendDither(SDKTagBaseC* tag);
  virtual int32_t OnSendDither(uint32_t number);
  // The readers behind the dialogs, for a file already named (a driver's own message may carry
  // the name): the sizes are checked against the size tags and the values stored in the tag.
  // ZIZ_ERR_OPEN, ERR_BAD_ARGUMENT for a size the tags do not offer or a bad file, ZIZ_ERR_NOMEM.
  int32_t ReadGammaFileNamed(SDKTagBaseC* tag, SDKTagBaseC* lengthTag, const char* file);
  int32_t ReadDitherFileNamed(SDKTagBaseC* tag, SDKTagBaseC* heightTag, SDKTagBaseC* widthTag, const char* file);

  // ---- Scan control on the application's side (DriverScanControl.cpp) ----
  // Scan state: 0 idle, 1 scanning, 2 page ready, 3 delivering.
  int32_t GetScanState() const noexcept { return m_ScanState; }
  virtual int32_t CheckFeeder(int32_t flags);           // ZIZ_DRV_STACK: 0, 1 or 2
  virtual void StartOrAwaitPage(bool atPageStart);      // ZIZ_DRV_SPAGE
  virtual void AwaitPageData();                         // ZIZ_DRV_FORWARD
  virtual int32_t ReadPageData(void* buffer, int32_t length);  // ZIZ_DRV_DATA
  virtual int32_t ClearScanAhead();                     // ZIZ_DRV_SCANAHEADCLEAR
  virtual void AbortScan();
  virtual void DrainScanAtStackEnd();                   // after ZIZ_DRV_ESTACK
  // Ends the filter stages and joins every scan thread (cancels unless a stop was asked).
  void EndScanThreads();
  // Takes and deletes items of the queue up to the end of the scan (an error other than a
  // separator, or the scan done), cancelling a running scan first.
  void DrainUntilScanEnd(SDKQueueC& queue);
  // The callback that the application side's waits poll (none by default).
  void SetAbortCallback(SDKAbortCallback callback) noexcept { m_AbortCallback = callback; }
  SDKAbortCallback GetAbortCallback() const noexcept { return m_AbortCallback; }
  // A tag item on the application's side: to the next module when forwarding, then into the
  // driver's own tag of that number. The item is consumed.
  void ApplyTagItem(std::unique_ptr<SDKMsgC> item, bool forward);

  // ---- Scan engine on the scan thread (framework/scan/ScanEngine.cpp, ScanThread.cpp) ----
  // Requests of the application's side; the engine polls them before each page and each read.
  virtual void SetScanCancel();
  bool IsScanCancelRequested() const noexcept { return m_Scan.cancelRequested.load(); }
  bool IsScanStopRequested() const noexcept { return m_Scan.stopRequested.load(); }
  bool IsScanThreadRunning() const noexcept { return m_Scan.scanning.load(); }
  // No scan thread or stage thread exists.
  bool IsScanIdle() const noexcept;
  // The engine: a batch of `pages` pages (-1: no limit).
  virtual void ScanPages(int32_t pages, int32_t startMode);
  virtual void NextWindow();
  virtual void ScanForwardTags(int32_t startMode);
  // Job separators and feed modes, called by the driver's scan code on the scan thread.
  virtual void OnJobSeparator();
  virtual void CheckFeedMode();
  virtual void QueueSeparatorPage();
  // Scan hooks; the driver class overrides them. A hook may throw a code.
  virtual void ScanBatchStart(int32_t /*startMode*/) {}
  virtual void ScanBatchFinish(int32_t /*startMode*/) {}
  virtual bool ScanPageLoaded(int32_t /*flags*/) { return true; }
  virtual void ScanPageStart(int32_t /*startMode*/) {}
  virtual void ScanPageFinish(int32_t /*startMode*/) {}
  virtual void ScanPageQueued(int32_t /*startMode*/) {}
  virtual void ScanCancel(int32_t /*startMode*/) {}
  virtual void ScanStop(int32_t /*startMode*/) {}
  virtual void ScanReadPanel() {}
  // Set before a panel poll; a poll that finds a change leaves it set (the dialogs then refresh).
  virtual void SetPanelChanged(bool changed) { m_PanelChangedFlag.store(changed); }
  virtual bool IsPanelChanged() const { return m_PanelChangedFlag.load(); }
  // On the application's side: the code that ended a page's data.
  virtual void ScanPageToAppFinish(int32_t /*code*/) {}
  // Reads of a page: an item left in `item` is queued; the answer 0 reads on, ZIZ_ERR_ENDZONE
  // ends the page, ZIZ_ERR_BATCHSEP ends it with a separator, another code (or a thrown one)
  // ends the scan. The framework has no data: its pages end at once.
  virtual int32_t ScanReadDataFirst(std::unique_ptr<SDKMsgC>& item, int32_t startMode);
  virtual int32_t ScanReadData(std::unique_ptr<SDKMsgC>& item, int32_t startMode);
  virtual void OnScanThreadStart();
  virtual void OnScanThreadEnd() {}
  // Window to 0 when the Window tag is 1690, tag 5955 to 0 when declared.
  virtual void ResetWindowAfterScan();
  // Puts an item into the scan queue (the driver's hand-off traces and checks it).
  virtual void QueueScanItem(std::unique_ptr<SDKMsgC> item);
  SDKScanQueueC& ScanQueue() noexcept { return m_Scan.qScan; }
  SDKQueueC& HeldItems() noexcept { return m_Scan.qHeld; }
  SDKQueueC& OutputQueue() noexcept { return *m_Scan.qOutput.load(); }
  int32_t GetPagesToScan() const noexcept { return m_Scan.pagesToScan.load(); }
  int32_t GetCurrentWindow() const noexcept { return m_Scan.currentWindow.load(); }
  std::thread::id GetScanThreadIdValue() const noexcept { return GetScanThreadId(); }

  // ---- Filter stages (framework/scan/FilterStages.cpp, SubPipe.cpp) ----
  SDKScanOptions& ScanOptions() noexcept { return m_ScanOptions; }
  CFilterManager& FilterManager() noexcept { return m_Scan.filters; }
  virtual void OnFilterChainSetup() {}
  virtual void AddFilter(std::unique_ptr<CBaseFilter> filter);
  virtual void StartFilterThreads();
  // The custom stages' bodies: items from in to out, each page beginning with a window start.
  virtual void CustomFilterPages(SDKQueueC& in, SDKQueueC& out);
  virtual void CustomFilterPagesBack(SDKQueueC& in, SDKQueueC& out);
  // The sub-pipe runner and the text that selects its modules (empty: no sub-pipe).
  virtual void FilterThreadProc();
  virtual std::string GetFilterPipeSpec();
  // Whether the driver turns pages in software (the framework does not).
  virtual bool RotatesInSoftware() const { return false; }

  // ---- Preview (DriverPreview.cpp) ----
  // The preview scan through the runtime's "PIXMISIS" module; images go to the list.
  int32_t RunPreviewScan();
  int32_t RunPreviewPipe(std::vector<void*>& images);
  const std::vector<void*>& GetPreviewImages() const noexcept { return m_PreviewImages; }
  // The preview pane repaints at its next refresh; taking the request clears it.
  void RequestPreviewRefresh() noexcept { m_PreviewRefresh = true; }
  bool TakePreviewRefresh() noexcept { return m_PreviewRefresh.exchange(false); }
  // The application's preview function as it gave it, pointer-width (the PreviewCallback tag keeps
  // a long). Answered only while the tag still holds that function's value: 0 otherwise.
  void KeepPreviewFunction(intptr_t function) noexcept { m_PreviewFunction = function; }
  intptr_t PreviewFunctionFor(int32_t tagValue) const noexcept {
    return m_PreviewFunction != 0 && static_cast<int32_t>(m_PreviewFunction) == tagValue ? m_PreviewFunction : 0;
  }
  // The dropper's mode value: kDropperOff while the preview picks no colour.
  static constexpr int32_t kDropperOff = 654321;
  int32_t GetDropperMode() const noexcept { return m_DropperMode; }
  void SetDropperMode(int32_t mode) noexcept { m_DropperMode = mode; }
  // The open preview pane: the first control of the list that is one; null when none is open (or
  // a control failed to answer).
  SDKPreviewC* FindPreviewPane();
  // The pane's dropper mode entered or left, the pane repainted and the dialogs refreshed; nothing
  // without an open pane. Both answer 0.
  virtual int32_t SelectColorBegin(intptr_t unused);
  virtual int32_t SelectColorEnd(bool keep);

  // ---- Other messages: network sharing belongs to the platform (0 here) ----
  virtual int32_t NetworkMessage(uint16_t message, intptr_t arg1, intptr_t arg2);
  virtual int32_t DriverMessage1642(intptr_t arg2);

  // ---- Presets (framework/presets/DriverPresets.cpp) ----
  // Named snapshots of the settings, "<name>.IDP" in the preset folder. The operations work
  // through the tags ProfileNameSelect, ProfileNewName, ProfileNewDescription and
  // ProfileDialogUpdate, found by name; one that needs a missing tag ends with ERR_TAG_NOT_FOUND.
  // Results are 0 or a code; the operations that throw say so.
  // "<CommonAppData>/ISIS Drivers/Presets/<module>/<ScannerID made safe, or "Model <n>">".
  virtual std::string GetPresetFolder();
  // The folder and the name made a file name, cut to keep the path within 255 characters, and
  // ".IDP"; empty when no such path can be formed.
  virtual std::string GetPresetFile(const char* name);
  virtual std::string MakePresetFileName(const char* name);
  // Whether preset A holds a counted key that B lacks or holds with another value (texts compared
  // without regard to case). A "[Default]" that does not exist yet is made first.
  virtual bool PresetsDiffer(const char* nameA, const char* nameB);
  // Saves the framework defaults as "[Default]"; `keepSettings` puts the current values back after.
  virtual void CreateDefaultPreset(bool keepSettings);
  // "[Default]", then the names of the folder's presets (sorted), at most `maximum` entries.
  virtual std::vector<SDKAsciiChoiceItemC> ListPresets(int32_t maximum);
  // Saves the tag values (parts bit 0), "Preset Driver" (bit 1) and the description (bit 2) under
  // ProfileNewName's name; 0 means all. ERR_PRESET_NAME_EMPTY, ERR_PRESET_PATH, ERR_WRITE_FAILED.
  virtual int32_t SavePreset(int32_t parts);
  virtual int32_t SaveSelectedPreset(int32_t parts);
  virtual bool PresetExists(const char* name);
  // The name, or the name with "[2]", "[3]" ... when a preset of that name exists.
  virtual std::string MakeUniquePresetName(const char* name);
  virtual void WritePresetDescription(const char* text, const std::string& file);
  // Restores the selected preset's tags and its description.
  virtual int32_t LoadPreset();
  virtual int32_t DeletePresetNamed(const char* name);
  virtual int32_t DeletePreset();
  // The dialog operations: new, delete and import (push buttons), and the "PROFILE_NEW" dialog's
  // start and exit. They throw their codes; the exit answers ZIZ_ERR_CANCEL to keep its dialog open.
  virtual int32_t NewPreset(platform::ui::HWND window);
  virtual int32_t DeletePresetAsk(platform::ui::HWND window);
  virtual int32_t ImportPresets(platform::ui::HWND window);
  virtual int32_t NewPresetDialogStart(platform::ui::HWND window);
  virtual int32_t ConfirmNewPreset(platform::ui::HWND window);
  // Copies a file into the preset folder under its own file name (its last component, a name
  // ending in ".IDP"), never replacing a preset; ERR_PRESET_IMPORT for every refusal.
  virtual int32_t ImportPresetFile(const char* path);
  // The settings dialog's private copy of the preset folder, in the private temporary folder.
  void BeginPresetEdit();
  void CommitPresetEdit();
  void DiscardPresetEdit();
  const std::string& GetPresetEditFolder() const noexcept { return m_PresetEditFolder; }

 protected:
  // ---- For the drivers built on the framework ----
  // Sets value 0 of the tag with that number; nothing when the driver lacks it.
  void SetTagLongIfDeclared(uint32_t number, int32_t value);
  // The engine's cancel and stop requests as a driver's batch steps reset or raise them.
  void ClearScanCancelRequest() noexcept { m_Scan.cancelRequested.store(false, std::memory_order_release); }
  void SetScanStopRequest(bool on) noexcept {
    m_Scan.stopRequested.store(on, std::memory_order_release);
    if (on) m_Scan.stopAsked.store(true, std::memory_order_release);
  }

 private:
  // ---- Message handlers (DriverDispatch.cpp) ----
  int32_t Dispatch(const SDKMessage& message);
  int32_t OnPermissions(const SDKMessage& m);
  int32_t OnSetNext(const SDKMessage& m);
  int32_t OnGetNext(const SDKMessage& m);
  int32_t OnSettingsDialog(const SDKMessage& m);
  int32_t OnAboutDialog(const SDKMessage& m);
  int32_t OnConfigure(const SDKMessage& m);
  int32_t OnMoreDialog(const SDKMessage& m);
  int32_t OnAreaDialog(const SDKMessage& m);
  int32_t OnExtendedDialog(const SDKMessage& m);
  int32_t OnStatusCallback(const SDKMessage& m);
  int32_t OnWiaDialog(const SDKMessage& m);
  int32_t OnSetError(const SDKMessage& m);
  int32_t OnGetString(const SDKMessage& m);
  int32_t OnExtendedErrorLength(const SDKMessage& m);
  int32_t OnExtendedError(const SDKMessage& m);
  int32_t OnTagMessage(const SDKMessage& m);
  int32_t OnNewDriver(const SDKMessage& m);
  int32_t OnStackStart(const SDKMessage& m);
  int32_t OnStartDriver(const SDKMessage& m);
  int32_t OnStackLevelStart(const SDKMessage& m);
  int32_t OnStartPage(const SDKMessage& m);
  int32_t OnEndDriver(const SDKMessage& m);
  int32_t OnStackEnd(const SDKMessage& m);
  int32_t OnDataStart(const SDKMessage& m);
  int32_t OnData(const SDKMessage& m);
  int32_t OnForward(const SDKMessage& m);
  int32_t OnStack(const SDKMessage& m);
  int32_t OnScanAheadClear(const SDKMessage& m);
  int32_t OnSendGammaMessage(const SDKMessage& m);
  int32_t OnSendDitherMessage(const SDKMessage& m);
  int32_t OnReadGammaMessage(const SDKMessage& m);
  int32_t OnReadDitherMessage(const SDKMessage& m);
  int32_t OnCounters(const SDKMessage& m);
  int32_t OnNetwork(const SDKMessage& m);
  int32_t OnMessage1642(const SDKMessage& m);
  int32_t OnPresets(const SDKMessage& m);
  static std::string ModuleNameUpper();

  // ---- Lifecycle and device helpers (DriverLifecycle.cpp, DriverDevice.cpp) ----
  void SetPreviewTags();
  void ReadHelpSettings();
  // The image-processing module's engine settings from the derived features.
  void ConfigureIPManager();
  void ForgetStdTags() noexcept;
  // One pass of OpenDevice; true when the device is connected.
  bool TryOpenDevice(bool secondPass, int32_t* rememberedError);
  void ShowDeviceSelection();

  // ---- Geometry helpers (DriverGeometry.cpp) ----
  int32_t AlignmentInPixels(int32_t alignment);

  // ---- Tag message handlers, by group (DriverTagMessages.cpp) ----
  int32_t TagGetMessage(uint16_t id, SDKTagBaseC* tag, uint32_t number, int32_t index, intptr_t arg2);
  int32_t TagDefaultMessage(uint16_t id, SDKTagBaseC* tag, int32_t index, int32_t size, intptr_t arg2);
  void TagSetMessage(uint16_t id, uint32_t number, int32_t index, intptr_t arg2);
  int32_t ChoiceMessage(uint16_t id, SDKTagBaseC* tag, int32_t index, intptr_t arg2);
  int32_t ChoiceModifyMessage(uint16_t id, uint32_t number, int32_t operation, intptr_t arg2);
  // Sets a value as asked; while Window reads 1 and the tag has back windows, window -1 too.
  void SetFrontAndBack(SDKTagBaseC* tag, const std::function<void()>& set);

  // ---- Dialog helpers (DriverDialogs.cpp) ----
  class SettingsDialogScope;
  // Runs a dialog with UseOldAffects saved, set to 0 and restored.
  int32_t WithOldAffectsOff(const std::function<int32_t()>& run);

  // ---- Preview helpers (DriverPreview.cpp) ----
  void ReleasePreviewImages();

  // ---- Scan engine helpers (framework/scan/, DriverScanControl.cpp) ----
  void StartScan(bool atPageStart);
  void SetUpFilterStages();
  void StartScanThread();
  void ScanThreadProc();
  // The next item of the output queue for the application's side; a failed wait aborts the scan.
  std::unique_ptr<SDKMsgC> TakeOutputItem();
  void TakePageParameters();
  // Ends the scan after an error item of the output; throws the code unless it is handled.
  void EndPageWithError(std::unique_ptr<SDKMsgC> item);
  void ResolveScanType(int32_t startMode, bool* paperKnown);
  void RunPageLoop(int32_t startMode, bool stopCapable, bool* pageFinishPending, bool* paperKnown);
  void ServeScanRequests(int32_t startMode, bool stopCapable, bool inReadLoop, bool paperKnown);
  void LowerPagesForSeparator();
  void MoveHeldTagItems();
  int32_t ReadTagLong(uint32_t number, int32_t missing);
  void RunSubPipe();

  // ---- Identity and dispatch ----
  SDKInstanceBlock* m_InstanceBlock = nullptr;
  platform::ui::HWND m_Window = nullptr;
  uint16_t m_ModuleId = 0;
  std::string m_ModuleNameUpper = ModuleNameUpper();
  uint32_t m_LastMessageTick = 0;
  uint32_t m_LastStackTick = 0;

  // ---- Pipe and status callback ----
  SDKPipeLink m_NextModules[kPipeLevels] = {};
  int32_t m_PipeLevel = 0;
  IsisStatusCallback m_StatusCallback = nullptr;
  intptr_t m_StatusUser = 0;

  // ---- Lifecycle ----
  bool m_DeviceOpen = false;
  bool m_SeveralWindows = false;
  bool m_ReleaseAfterMessage = false;
  std::atomic<int32_t> m_YieldValue{0};
  std::unique_ptr<CIPManager> m_IPManager;

  // ---- Device ----
  std::unique_ptr<SDKDevC> m_Device;
  bool m_DevicePrepared = false;
  std::atomic<bool> m_Enumerating{false};
  uint32_t m_EmptyFeederTick = 0;

  // ---- Capabilities and features ----
  std::atomic<int32_t> m_nCapsSet{-1};
  SDKFeaturesC m_Features;
  int32_t m_HelpFlags = 0;
  std::string m_HelpFile;

  // ---- Standard tags ----
  mutable std::atomic<SDKTagBaseC*> m_StdTags[kSDKStdTagCount] = {};
  mutable std::atomic<bool> m_StdTagFound[kSDKStdTagCount] = {};

  // ---- Tag files ----
  SDKTagFileWriterC m_TagFileWriter;
  SDKTagFileReaderC m_TagFileReader;

  // ---- Dialogs ----
  uint32_t m_DialogFlags = 0;
  bool m_DialogOpen = false;
  bool m_PresetEdit = false;
  bool m_TagNameDisplay = false;
  bool m_TimerRefresh = false;
  platform::ui::HWND m_DialogWindow = nullptr;
  SDKCustCtrlC* m_ControlList = nullptr;  // newest first
  int32_t m_ControlClassUses = 0;
  std::shared_ptr<SDKModelessDlgParamsC> m_ModelessParams;
  std::shared_ptr<SDKLocaleScopeC> m_ModelessScope;
  DialogControlStateC m_DialogControlState;
  std::shared_ptr<SDKHelpC> m_Help;
  int32_t m_SheetButtons[8] = {};
  std::atomic<bool> m_PanelChangedFlag{false};

  // ---- Presets ----
  std::string m_PresetEditFolder;  // the settings dialog's copy of the preset folder, or empty

  // ---- Scan control and preview ----
  std::atomic<int32_t> m_ScanState{0};
  SDKScanState m_Scan;
  SDKScanOptions m_ScanOptions;
  SDKAbortCallback m_AbortCallback;
  std::vector<void*> m_PreviewImages;
  std::atomic<bool> m_PreviewRefresh{false};
  intptr_t m_PreviewFunction = 0;
  int32_t m_DropperMode = kDropperOff;
};
