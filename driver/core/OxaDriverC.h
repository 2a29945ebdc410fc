#pragma once
// The maker's common driver class, shared by its device variants: the tag members, the member
// block, the options read at open, device matching and the common services. It is never made on
// its own; the model class derives from it.
//
// Sections: construction; options at open (DriverOptions.cpp); device matching (DriverOptions.cpp);
// keep-alive timer (DriverTimer.cpp); capabilities, texts and settings (DriverServices.cpp); support
// library (DriverServices.cpp).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/OxaClassLib/CCritSec.h"
#include "driver/commands/CommandRecords.h"
#include "driver/commands/SetWindowParam.h"
#include "driver/core/DriverMembersC.h"
#include "driver/core/HeavyImage.h"
#include "driver/core/TableSets.h"
#include "driver/core/OxaDriverBaseC.h"
#include "driver/core/ScanAreaGeometry.h"
#include "driver/pipeline/FilterStageCache.h"
#include "driver/scan/ScanGeometry.h"
#include "framework/caps/SDKCapsC.h"
#include "framework/caps/SDKCapsMemoC.h"
#include "framework/choices/SDKChoicePtrC.h"
#include "framework/queue/SDKMaxByteQueueC.h"
#include "framework/queue/SDKQueueC.h"
#include "driver/tags/TagCatalogueC.h"
#include "driver/tags/TagListC.h"
#include "platform/sync/Event.h"
#include "platform/thread/MessageThread.h"
#include "platform/timer/Timer.h"
#include "platform/ui/WindowHandle.h"

class CHistogram;
class CImageInfo;
class CLargeBuffer;
class CMultiScanList;
struct MultiScanParam;
struct ScanPageRequest;
struct ReSamplingWindowInfo;
class CTIP;
class SDKMsgDataBaseC;
class SDKMsgDataListC;
class VedAvaviC;
class VedAvaviLogC;
struct OperationPanelState;
struct QvrnParameters;
struct ShadingRecord;
struct TIP;

// An element of a model's supported-device list; the list ends with an entry whose name is null.
struct SupportedDeviceEntry {
  const char* name;      // the STI device description
  int32_t modelNumber;   // becomes the capability set in use when the device is accepted
  int32_t busKind;       // kBusScsi or kBusUsb
};
inline constexpr int32_t kBusScsi = 1;  // governed by "StiScsi"
inline constexpr int32_t kBusUsb = 2;   // governed by "StiUsb"

// What the device says of its units: four option units and the flatbed unit (non-zero: present).
struct DeviceInfoRecord {
  int32_t OptionUnit[4] = {};
  int32_t FlatbedUnit = 0;
};

// The scope of SetLongForWindows and its kin that sets every window, front and back.
inline constexpr int32_t kAllWindows = 3;

// The host program's settings file: its full path, ".", the driver module's name and ".ini".
std::filesystem::path HostSettingsFile(const std::filesystem::path& program, const std::string& module);

// Process-wide count of open driver instances: NewDriver raises it, EndDriver lowers it.
std::atomic<int32_t>& OpenDriverInstances();

class OxaDriverC : public OxaDriverBaseC {
 public:
  // ---- Construction ----
  OxaDriverC();
  ~OxaDriverC() override;

  DriverMembersC* Members() const { return pM.get(); }

  // ---- Options at open ----
  void NewDriver() override;
  // Whether the language may be used, by the maker's language list "oxalang.lst" (every language
  // when the list is missing).
  bool IsLanguageAvailable(int32_t languageId);
  // The tags back to their defaults and then the host program's section of "default.ini"
  // ("<module>-<program file name>"); -4608 when that section is missing or empty.
  int32_t RestoreHostDefaults();
  // The device's base unit: 1200 per inch.
  virtual int32_t GetBaseUnit() { return 1200; }
  // The model's list, ended by an entry with a null name; the common class has none.
  virtual const SupportedDeviceEntry* GetSupportedDeviceList() const { return nullptr; }

  // Whether the device reports the scanned paper size before the size notice.
  virtual bool ReportsScannedPaperSize() const { return false; }
  // The value passed on with each page's information.
  virtual int32_t GetPageInfoValue() const { return 2; }

  // ---- Device matching ----
  // Whether the STI device with this description is one of the model's and its bus is enabled.
  bool MatchSTI(const char* description);
  bool DeviceAcceptSti(const SDKStiDeviceRecord& record) override { return MatchSTI(record.description.c_str()); }
  // The pass-through's INQUIRY match, narrowed by the member block's device-id filter.
  bool DeviceMatch(std::string_view hex, std::string_view mask, int32_t length) override;

  // ---- Keep-alive timer ----
  void StartTimer(uint32_t milliseconds, bool fireNow);
  void StopTimer();
  void RestartTimer(uint32_t milliseconds, bool fireNow);
  // Keeps the device awake while the driver is started and a scan runs.
  void OnTimer();
  // Whether the device connection is up (the connection start sets it).
  bool IsDriverStarted() const { return m_Started.load(); }

  // ---- Capabilities, texts and settings ----
  // A reader over the model's table for the set in use; null when out of memory.
  std::unique_ptr<SDKCapsC> CreateCapsReader() const;
  // Value of a capability of the set in use, or the default.
  int32_t GetCapsLong(int32_t id, int32_t def) const;
  const char* GetCapsString(int32_t id, const char* def) const;
  // The device's document sources from capability 11100, which it returns: the feeder (bit 2) and
  // the flatbed (bit 0, withdrawn when the open device has no flatbed unit, and while TagSpreadSize
  // is on when asked to check it).
  virtual int32_t GetDocumentSources(bool* feeder, bool* flatbed, bool checkSpreadSize);
  // The device's option units and flatbed unit; device errors are thrown.
  virtual DeviceInfoRecord GetDeviceInfo();
  // DataOrientation as an orientation code (DataOrientation 4 is code 2, 2 is code 4, 3 is 3, else
  // 1), and set from one.
  int32_t GetDataOrientationCode();
  void SetDataOrientationCode(int32_t code);
  // The DataOrientation value for the side being processed: on the back side with DuplexOrientation
  // 1, 2 and 4 change places.
  int32_t ApplyBackSideOrientation(int32_t value);
  // What a setter that changed other tags answers: 3, or 2 while the partial flag is set; with
  // `set` the answer is stored first, else the stored one is returned.
  int32_t GetTagSetResult(bool set = true);
  // Whether the punch holes are removed by the device itself (none on this family).
  virtual bool IsDeviceHoleRemoval() { return false; }
  // The partner of a name in the model's name pairs (none for this model).
  const char* FindPairName(const char* name) const;
  // A named page size of the model's own table (empty for this model): false, outputs untouched.
  bool FindPageSizeByName(const char* name, SDKRatC* width, SDKRatC* length) const;
  bool IsStiDevice() const;
  // Whether one of the driver's settings dialogs is open.
  bool IsDialogWindowOpen() const { return m_OpenDialogs.IsOpen(); }
  // The more-settings dialog: dialog mode 2, or a dialog of kind 7 or 34 open.
  bool IsMoreDialogOpen() const;
  OpenDialogListC& OpenDialogs() { return m_OpenDialogs; }
  // Whether the host has given this instance a value of its own.
  bool HasHostValue() const;
  // The text of an error (a code, or an ISIS result carrying it in its high half).
  void GetErrorText(int32_t code, char* buffer, size_t size);
  // The imprinter's own text of its error; false when there is none.
  virtual bool GetImprinterErrorText(char* buffer, size_t size);
  // The virtual scanner's own words for a code it reported (a setting it refuses); false for none.
  virtual bool GetVirtualScannerErrorText(int32_t, char*, size_t) { return false; }
  // A message box with the error's text; the caption defaults to the driver's title.
  int32_t ShowErrorBox(platform::ui::HWND window, int32_t code, const char* caption, uint32_t type);
  // The maker's colour dialog for a custom colour and its range (driver/dialogs/ColorDialog.cpp):
  // 0 with both written back, or an error code with both left as they were.
  int32_t ShowColorDialog(platform::ui::HWND owner, const char* title, int32_t* colour, int32_t* range);
  // When the last colour dialog opened or closed (clock milliseconds; -1: none yet).
  std::atomic<int64_t> m_LastColorDialogMs{-1};
  // "GomiEraseMode" of the driver's section, read once per driver.
  int32_t GetGomiEraseMode();
  // Restores the settings from "<host program path>.<module>.ini" when that file exists; 0, or
  // -4433 when the host program's path cannot be read.
  int32_t ApplyHostSettings();
  // Tag save and restore through the application's callbacks (TagSaveRestore.cpp): nothing before
  // the device connection has started; behind the TWAIN bridge without a file, the host program's
  // own settings file.
  int32_t TagSaveFileEx(SDKTagWriteFunc write, void* context, intptr_t user) override;
  int32_t TagRestoreFileEx(SDKTagReadFunc read, void* context, intptr_t user) override;
  // "<local application data>/Tarvo Electronics/Twain/<host program>.ini" (the folders made 0700),
  // while the setting "TwainSettingFile" is on; none when it is off or the program is unknown.
  std::optional<std::filesystem::path> GetTwainSettingFile();

  // ---- Support library ----
  void SaveSupportRecord();
  void RestoreSupportRecord();
  int32_t IsMultiStartChecked();
  int32_t InstallExceptionHandler();

  // ---- Device commands (driver/commands/) ----
  // The executors (CommandCore.cpp), in this order: every command runs through exactly one, under
  // the process-wide command lock, traced and, for READ(10), counted. A null command or data is
  // -4500; without a connection -4536 (the simulated connection "None" reads zeros). Errors of the
  // command arrive as the driver's codes (CheckError) and are thrown after the lock is released.
  virtual void ExecNone(const SDKCmdC* cdb);
  virtual void ExecNone(const uint8_t* cdb, uint32_t length);
  // Length 0: the message's data size.
  virtual void ExecRead(const SDKCmdC* cdb, SDKMsgDataBaseC* message, uint32_t length);
  virtual void ExecRead(const SDKCmdC* cdb, uint8_t* buffer, uint32_t length);
  // Length 0: the data block's length.
  virtual void ExecRead(const SDKCmdC* cdb, SDKCmdC* data, uint32_t length);
  virtual void ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length);
  virtual void ExecWrite(const SDKCmdC* cdb, const uint8_t* buffer, uint32_t length);
  virtual void ExecWrite(const SDKCmdC* cdb, const SDKCmdC* data, uint32_t length);
  virtual void ExecWrite(const uint8_t* cdb, const uint8_t* buffer, uint32_t length);
  virtual bool LockCommand();
  virtual bool UnlockCommand();
  // The device's command time-out; returns the previous one.
  int32_t SetScsiTimeout(int32_t milliseconds);
  int32_t DeviceSetTimeout(int32_t milliseconds) override { return SetScsiTimeout(milliseconds); }

  // Sense data to error codes (SenseTable.cpp). Returns for a successful command, else throws the
  // driver's code: -4700 for a short transfer (residue in the member block), the sense table's
  // code otherwise; a hardware error is diagnosed once and logged.
  int32_t CheckError(int32_t code, const SDKStatusBlock* block);
  int32_t DeviceCheckError(int32_t code, const SDKStatusBlock* block) override { return CheckError(code, block); }
  // The driver's texts of its device errors, then the framework's.
  const char* GetStringResource(uint32_t id) const override;
  // Throws the code of the sense key and ASC x 256 + ASCQ.
  [[noreturn]] virtual void MapSenseToError(int32_t senseKey, uint16_t qualifier);
  // The code the caller sees; erases the kept page data the code spoils.
  virtual int32_t TranslateDeviceError(int32_t code);
  // The sense bytes kept from the last command (no command is sent).
  virtual void RequestSense(SDKCmdC* senseData);
  // The device's hardware error number, or the command's error code.
  int32_t ReceiveDiagnosticResults();
  // The text of a hardware error number (at most 255 characters): its length, or with a null
  // text the length + 1.
  int32_t GetHardwareErrorText(int32_t number, char* text);

  // Basic commands (BasicCommands.cpp). TestUnitReady and ReserveUnit return 0 or the error code.
  virtual int32_t TestUnitReady();
  // Negative delays: none before, "TestUnitReadyTime" after.
  virtual int32_t WaitTestUnitReady(int32_t delayBefore, int32_t delayAfter);
  // The standard INQUIRY data, read once per process (kInquiryCacheSize bytes).
  virtual const uint8_t* Inquiry();
  virtual int32_t ReserveUnit();
  // Vendor, product and revision without trailing blanks, each cut to its text's size; any text may
  // be null. Nothing while the device is not open.
  void GetInquiryStrings(char* vendor, size_t vendorSize, char* product, size_t productSize, char* revision,
                         size_t revisionSize);

  // Vendor INQUIRY page and transfer sizing (VendorInquiry.cpp).
  // The device record, read when not yet valid or when forced.
  virtual VendorInquiryInfo GetVendorInquiry(bool force);
  // Widest window in pixels at the resolution (0: the XResolution tag); -4463 without a base
  // resolution.
  virtual int32_t GetMaxWidthPixels(int32_t resolution);
  // The largest document the device takes, in inches: from the vendor INQUIRY record while the
  // device is open, else the model's maximum measures.
  SDKRatC GetMaxDocumentWidth();
  SDKRatC GetMaxDocumentLength();
  // The resolutions XResolution offers, given the standard class's; this model offers those.
  virtual SDKChoicePtrC GetXResolutionChoices(const std::function<SDKChoicePtrC()>& standard) { return standard(); }
  // Whether the scan area may be set: not while the page's size, direction or skew is found on the
  // sheet, nor while a folded sheet is read whole (unless by sides or with blank-page skip).
  bool IsAreaAvailable();
  // Bytes of a scan line of the current window; the model's scan-area geometry gives the width.
  virtual int32_t GetLineBytes(int32_t resolution, bool unrotated, bool check, int32_t samplesPerPixel,
                               int32_t bitsPerSample);
  virtual int32_t GetSyncFromWidth(int32_t width, bool check, int32_t samplesPerPixel, int32_t bitsPerSample);
  virtual TransferSize ReadTransferByteCalc(uint32_t maxBytes, int32_t resolution, bool unrotated, bool check,
                                            int32_t samplesPerPixel, int32_t bitsPerSample);
  // Copies `lines` lines of `width` bytes from `xOffset` of each `stride`-byte line, starting at
  // `firstLine` of a buffer of `lineCount` lines, packed into target (the source when null). False
  // without copying when the lines do not lie inside the buffer.
  virtual bool CropLines(uint32_t stride, uint32_t lineCount, uint32_t xOffset, uint32_t firstLine, uint32_t width,
                         uint32_t lines, uint8_t* source, uint8_t* target);
  virtual int32_t GetDuplexReadMode() { return 1; }

  // READ and SEND data types (ReadSend.cpp). The bool results say "failed" for the image and
  // gamma operations and "ok" for the service data.
  virtual bool ReadImageData(uint8_t* buffer, uint32_t count, int32_t* error);
  virtual bool WriteGammaTable(int32_t tagNumber, int32_t* error);
  virtual bool SendGammaData(uint16_t identification, const uint8_t* table, int32_t* error);
  virtual bool GetServiceData(ServiceInfo* info);
  virtual bool SetServiceData(const ServiceInfo* info);
  // A document is on the feeder.
  virtual bool GetReadPaperCheck();
  // The current side's page is in colour.
  virtual bool GetColorMode();
  virtual uint32_t GetMaxTransferBytes(int32_t adapter);

  // Scan set-up commands (ModeSelect.cpp, SetWindow.cpp, ScanMode.cpp, ScanStart.cpp): the common
  // class's versions; the model class sends more. Command errors are thrown codes.
  // MODE SELECT with the units page; the divisor is the XResolution tag here.
  virtual int32_t ModeSelect();
  // The simple 100 dpi window before an absolute positioning; nothing here.
  virtual int32_t SetWindowSimple() { return 0; }
  virtual int32_t PrepareSimpleWindow() { return 0; }
  // One window of a side.
  virtual int32_t SetWindow(const SetWindowParam& param);
  // Page 0x32 with the batch bit only.
  virtual int32_t DefineScanMode(int32_t batch, int32_t samplesPerPixel, int32_t bitsPerSample, int32_t dropOutColor,
                                 int32_t dropOutRgb, int32_t dropOutRange);
  // The scanner's manual-feed bit; the common class has none and answers 0.
  virtual int32_t SetManualFeedMode(int32_t value, bool queryOnly);
  // TEST UNIT READY until ready; the common class sends nothing. Returns a code, never throws.
  virtual int32_t TestUnitReadyRetry() { return 0; }
  // OBJECT POSITION: 0 eject, 1 feed, 2 absolute positioning.
  virtual int32_t ObjectPosition(int32_t function);
  // SCAN with the window ids of the sheet.
  virtual int32_t Scan(bool duplex, bool front);
  // STOP BATCH: ends scan-ahead feeding.
  int32_t StopBatch();
  // The operator-panel read at scan start; the common read of the scan flow.
  void ScanReadPanel() override;
  // The end of a panel poll a dialog's timer asked for: its panel-changed flag stays set only when
  // the panel applied a change since the last poll or the read changed a tag.
  void SettlePanelChanged(bool readChangedTag);
  // The shading program and its arguments, each cut to its buffer: the program buffer, or null
  // when there is no adjustment program (the common class).
  virtual const char* GetShadingToolCommand(char* program, size_t programSize, char* arguments,
                                            size_t argumentsSize);
  // Steps of scan-flow Parts not built yet; each does nothing so far.
  // The panel's separation key released before a page that carries the separation.
  virtual void ClearPanelSeparationKey() {}
  // The colour lattice of a custom drop-out or emphasis colour sent to the device.
  virtual void DownloadColorLattice(const LatticeRequest&) {}
  // The panel state read for the scan start; false when nothing was read.
  virtual bool ReadPanelForScanStart(PanelKeyState&) { return false; }
  // The scan flow's common panel read at the scan start.
  virtual void CommonScanReadPanel() {}

  // ---- Device connection (DeviceConnection.cpp, DeviceRestart.cpp) ----
  // The connection start: the framework's start wrapped in the device-exclusion locks (-4539 when
  // another program holds the device), the transfer limits and timers from the settings, the
  // virtual scanner binding, the STI thread and the keep-alive timer.
  void StartDriver() override;
  // Gives back everything the start took, also when a step fails.
  void EndDriver() override;
  // Reconnects after a device change; nothing is thrown.
  virtual void RestartDriver();
  // Whether the started connection still reaches the device (TEST UNIT READY); true when none is up.
  bool DeviceAnswers();
  // Finds the model's scanner among the STI devices: without a name it is recorded as the
  // "Connection" and "Model" settings; with a name it must be that connection.
  bool CheckScannerConnection(const char* connection);
  // The maker's job-application link library: 0 device in use, 1 device free.
  void NotifyJobLink(int32_t flag);
  // "OXA_MUTEX_<profile>" (1) and the name of the device itself (2).
  std::string DeviceMutexName(int32_t which);
  void PrepareStiTransport();
  void CloseStiDevice();
  void ReopenStiDevice();
  // The largest X and Y resolutions into the member block.
  void StoreMaxResolutions();
  // The member block's switches and levels that follow the device's automatic brightness (any image
  // type's capability): text enhancement then keeps a switch of its own and is offered.
  void TakeAutoBrightnessFeatures();
  // Binding of the virtual scanner; the common class has none.
  virtual void InitVirtualScan() {}
  virtual void TermVirtualScan() {}

  // ---- STI thread and device lock (StiThread.cpp) ----
  // Starts the thread that alone locks and unlocks the STI device and waits up to 5 s for it to be
  // ready; false when no thread could be started (lock requests then go to the device directly).
  bool StartStiThread();
  // Asks the thread to end and waits up to 5 s. A thread that does not end is never killed: it is
  // kept until the driver goes, and the device can no longer be locked.
  void StopStiThread();
  bool HasStiThread() const { return m_StiThread != nullptr; }
  // How long a lock request waits for the STI thread's answer (60 s).
  void SetStiLockWait(int64_t milliseconds) { m_StiLockWaitMs = milliseconds; }
  // Lock and unlock requests handed to the thread so far: each is a hop there and back.
  uint64_t StiLockRequests() const { return m_StiLockRequests.load(std::memory_order_relaxed); }
  // The framework's device lock and unlock, through the STI thread while it runs.
  void DeviceLock() override;
  void DeviceUnlock() override;
  // The hold of the device while a page is loaded: taken at most once, given back once.
  void OxaDeviceLock();
  void OxaDeviceUnlock();
  // The hold of the device from a batch's first scan to its end, whatever the scan-ahead setting:
  // page by page, nobody else may feed a sheet between two of the batch's pages. Given back when
  // the batch ends (an error, the empty feeder, the end of a scanned-ahead batch), when the
  // application ends or clears the scan, and when the driver ends. Neither throws.
  void HoldDeviceForBatch();
  void ReleaseBatchHold();

  // ---- Scan-area geometry (ScanAreaGeometry.cpp, PageRect.cpp) ----
  // The page in inches: image width, image length, device width, device length. The common class
  // answers the PageSize tag's size, turned by TotalOrientation unless `unrotated`. -4523 for a
  // null rectangle.
  virtual void GetPageRect(PageInchRect* rect, bool unrotated);
  // GetPageRect in whole units of the resolution (0: XResolution across, YResolution along).
  virtual void GetScanRect(PageScanRect* rect, int32_t resolution, bool unrotated);
  // The angle by which the page is turned: the page flow's rule with the default angle 0.
  virtual void GetRotationAngle(int32_t* angle, bool useDetection);
  // The page flow's rule: the recognised direction, else the OxaScanOrientation tag, else `def`.
  void GetRotationAngleOr(int32_t* angle, bool useDetection, int32_t def);
  // The turn the page pass gives a page while the text direction is recognised: the sheet's
  // recognised turn, where a quarter turn turns only a page the pass cuts to its sheet (otherwise
  // the page keeps its shape and the direction is only reported, as when the pass judges it).
  int32_t DirectionTurn();
  // What the geometry steps read, for the side (0 front, 1 back) at r and s with the margin in mm.
  ScanAreaInputs MakeScanAreaInputs(const PageScanRect& page, const VendorInquiryInfo& info, int32_t side,
                                    int32_t resolution, int32_t secondResolution, int32_t marginMm);
  // The window step (words 4-7) and the image-size step (words 0-3); see ScanAreaGeometry.h. The
  // common device does not centre the page.
  virtual int64_t GetWindowArea(PlusArea& area, const ScanAreaInputs& inputs);
  virtual int32_t GetImageArea(PlusArea& area, const ScanAreaInputs& inputs);
  // One detected size valid and the other not: the valid one is copied with X mirrored across the
  // device's width. -4463 without base resolutions.
  void MirrorDetectedSize(DetectedSizeRecord& first, DetectedSizeRecord& second);
  // The named page larger than the area by 4 pixels or more in a direction (remembered per process
  // when not recomputed).
  bool IsPageLargerThanArea(bool recompute);
  bool NeedsWholePage(bool recompute);
  int64_t GetImageBytes(int32_t bytesPerLine, int32_t lines, int32_t samplesPerPixel);
  bool IsRotatePage();
  bool IsFixedWindowScan();

  // ---- Page flow geometry (driver/scan/) ----
  // The side's record from the page rectangle (pixels at r, 0: XResolution): the image-size and
  // window steps, with the Marginmm tag; without the automatic size the image and the window are
  // made to agree. The current side is the member block's.
  void ImageTerritoryPLUS_Ex(PlusArea& area, const PageScanRect& page, int32_t resolution, int32_t secondResolution,
                             bool unrotated);
  // The same for a side (0 front, 1 back) with an explicit margin in mm, the rectangle in units of
  // 1/R inch (R 0: XResolution); a second resolution makes the margin whole pixels at it.
  void ImageTerritoryPLUS_Margin(PlusArea& area, const PageScanRect& page, int32_t marginMm, int32_t side,
                                 int32_t resolution, int32_t secondResolution);
  // Keeps every window's inch area (and TagRotationPage) for RestoreScanArea.
  void SaveScanAreas();
  // The window's area back into its inch tags: the current side's detected size with the automatic
  // size, else the area kept at the scan start. Resolutions of 0 mean the tags. -4408 for a window
  // the driver does not have.
  void RestoreScanArea(int32_t window, int32_t xResolution, int32_t yResolution);
  // The window whose area the page's steps restore: the current one, window 0 (every window)
  // standing for the first front window.
  int32_t CurrentAreaWindow();
  // Reads the device's corners of the page (READ type 0x80) into the current side's deskew record
  // and, with `send`, queues a copy for the filter stage. True.
  bool ImageRotDeskewProccess(bool send);
  // ---- Hardware size detection (SizeDetect.cpp) ----
  // The document area the device measured on the sheet just scanned, widened by Marginmm, bounded
  // by the reference area, the width cut to a multiple of 12; kept as the side's detected
  // rectangle. -4433 when it does not fit the current window, -4463 without resolutions.
  virtual DetectedSizeC SizeDetect(bool front);
  // The margins around the last sheet into m_HardPaperSizeDetect (inches).
  virtual void ReadMarginData();
  // SizeDetect for the current side, kept in the member block, and the side's detected-size record
  // at the resolutions.
  virtual DetectedSizeRecord SizeDetectToRect(int32_t xResolution, int32_t yResolution);
  // An area the caller found (x, y, width, length at the resolution) as the side's folded-sheet
  // record (window -1 or 1 the front); null clears it. -4463 for a resolution of 0.
  void SetDetectedArea(int32_t window, const int32_t* area, int32_t resolution);
  // Before a page is read: OBJECT POSITION 1 and the size detection, kept with the resolutions.
  virtual void DetectSizeForRead();
  // The polls of SizeDetect, and the pause after each one that finds no document.
  static constexpr int32_t kSizeDetectPolls = 200;
  static constexpr int64_t kSizeDetectPollMs = 200;

  // ---- Page, window and image-parameter operations (PageOperations.cpp) ----
  // WindowCountFront or WindowCountBack above 1.
  bool IsMultiWindowSelected();
  // Whether the window (0: the current one, or 1) needs the re-sampling pass; a window outside the
  // member block's table answers false.
  bool IsReSamplingWindow(int32_t window);
  // The share of n per image of a sheet: ceil(n / windows), at least 1; 0 for 0.
  int32_t DivideByWindowCount(int32_t n, bool duplex);
  void CountActiveWindows();
  bool HasTextEnhanceMode2();
  // The largest X and Y resolutions of every window.
  void GetMaxResolutions(std::array<int32_t, 2>& record);
  bool IsLastSide();
  // Counts a kept sheet the device dropped; true while the device's batch goes on to the next
  // sheet (scanning ahead, its count not reached), which the next re-scan then reads.
  bool KeptSheetBatchGoesOn();
  bool IsFrontBackSameCondition();
  // The current window's image parameters, and the heaviest of all windows of the page.
  void GetHeavistImageOne(HEAVY_IMAGE& image);
  void GetHeavistImageMulti(HEAVY_IMAGE& image);
  // The model's merge of two windows' records.
  virtual void MergeHeavyImage(const HEAVY_IMAGE& a, const HEAVY_IMAGE& b, HEAVY_IMAGE& result) {
    MergeHeavyImages(a, b, result);
  }
  // Copies of a side's sets (-4500 when memory runs out); a gamma set without tables copies to null.
  std::unique_ptr<ShadingTableSet> CopyShadingSet(const ShadingTableSet* set);
  void FreeShadingSet(ShadingTableSet* set);
  std::unique_ptr<GammaTableSet> CopyGammaSet(const GammaTableSet* set);
  void FreeGammaSet(GammaTableSet* set);
  // The gamma tables, and the identity tables, when the member block asks for the download;
  // a failed SEND is thrown. False.
  bool SendGammaTables();
  bool SendIdentityTables();
  // The end of a side of a page: queue items, deskew record, re-sampling and size bookkeeping.
  void FinishPageSide(bool withTags);
  // Ends the re-sampling of one side (DISCARD to the device) when the page is kept whole. 0.
  virtual int32_t ReSamplingEnd(bool front);
  void CountPage(bool sheet, bool feed);
  void CountPageAfterRead(bool sheet, bool feed);
  // A side the device drops (DISCARD) counts as one side read; its sheet is fed once.
  void CountDroppedSide(bool front);
  // At the end of a side read from the device: counts it and notes the feed count of its sheet.
  void CountSideRead();
  void SetPageOffsets(bool apply, bool direct);
  // Feeder errors read as "no paper" in jam-less feeding: returned without manual feeding, thrown
  // with it.
  int32_t FilterJamlessError(int32_t code);
  bool ResetScanState();
  PageImageBufferC* GetCurrentImageData();
  static constexpr int32_t kFilterDefaultWords = 13;
  bool GetFilterDefaults(std::array<uint32_t, kFilterDefaultWords>& record, int32_t kind);
  void GetSupportFlags(bool* a, bool* b, bool check);
  bool WillBeMemoryNotEnough();
  bool IsTextEnhanceMode2();
  bool IsTextEnhanceMode2To4();
  // A black-and-white page the device delivers in gray for the driver to binarise: deskew needs
  // the levels, and so does automatic brightness, which takes the page's level from its histogram.
  bool IsBitonalScannedInGray();
  bool IsAutoColorTransfer();
  int32_t GetDefaultTextEnhancedMode() const { return pM->m_DefaultTextEnhanceMode; }
  int32_t GetDefaultBrightness() const { return pM->m_DefaultBrightness; }
  int32_t GetDefaultContrast() const { return pM->m_DefaultContrast; }
  bool CountDownRetry();
  bool GetSkipFlag() const { return pM->m_SkipFlag != 0; }
  // Hands a page item to the scan queue, for the filter thread.
  void PutPageItem(std::unique_ptr<SDKMsgC> item);

  // ---- Scan hooks of the framework's engine (guards in ScanHooks.cpp, bodies in driver/scan/) ----
  // Each guard marks its callback in the busy word for its run, traces a thrown code with its
  // unit and passes it on; the page-start and read guards keep the code as the last error.
  void ScanPages(int32_t pages, int32_t startMode) override;
  void ScanBatchStart(int32_t startMode) override;
  void ScanBatchFinish(int32_t startMode) override;
  bool ScanPageLoaded(int32_t flags) override;
  void ScanPageStart(int32_t startMode) override;
  int32_t ScanReadDataFirst(std::unique_ptr<SDKMsgC>& item, int32_t startMode) override;
  int32_t ScanReadData(std::unique_ptr<SDKMsgC>& item, int32_t startMode) override;
  void ScanForwardTags(int32_t startMode) override;
  void ScanPageFinish(int32_t startMode) override;
  void ScanPageToAppFinish(int32_t code) override;
  void ScanCancel(int32_t startMode) override;
  void ScanStop(int32_t startMode) override;
  // The application's requests; a stop while the batch finishes is skipped.
  void SetScanCancel() override;
  void SetScanStop() override;
  void AbortScan() override;
  // Whether a scan callback runs now (any bit of the busy word).
  bool IsScanCallbackBusy() const;

  // ---- Scan spine: batch (driver/scan/ScanBatch.cpp) ----
  virtual void ScanBatchStartBody(int32_t argument);
  virtual void ScanBatchFinishBody(int32_t argument);
  virtual void ScanCancelBody(int32_t argument);
  virtual void ScanStopBody(int32_t argument);
  // Sets every flag of `set`, then clears every flag of `clear`.
  virtual void SetScanState(uint32_t set, uint32_t clear);
  bool IsScanStateSet(uint32_t bits) const;
  // Whether the settings that shape the kept page data changed since the last call.
  virtual bool ImageParameterChanged(bool unused);
  virtual bool DataErase(bool checkParameters, bool front, bool back);
  virtual void ResetOnParameterChange();
  void BuildWindowAreaTable();
  // -4401 when a stop was pending and the last page went to the application within MaxTime
  // tenths of a second; false otherwise.
  bool CheckNoPageTime(int32_t caller);
  void ClearPageImageBuffers(bool front, bool back);
  // The scan thread's trace name and the engine's flags the spine changes.
  void ClearFrameworkCancel() { ClearScanCancelRequest(); }

  // ---- Scan spine: page loop and page start (driver/scan/PageLoop.cpp, PageStart.cpp) ----
  virtual bool ScanPageLoadedBody(int32_t argument);
  virtual void ScanPageStartBody(int32_t argument);
  virtual void PreScanPageStart(int32_t argument);
  virtual int32_t ScanPageStartBatchSep();
  virtual void CheckFrontBackSameCondition();
  virtual void ScanConditionSetup();
  virtual int32_t StartFeed(bool waitForPanel, bool modeSelectFirst, bool keep);
  virtual int32_t PageProcessingSet(bool duplex, bool front);
  virtual int32_t HandleBatchSep(int32_t request);
  virtual void ScanReadFirstData(int32_t argument);
  virtual void PatchCodeBatchPartitionProc();
  // The model's answer whether a batch separation is requested; none here.
  virtual bool IsBatchSepRequested() { return false; }
  // The model's feed option: whether the sheet stays after the feed; no here.
  virtual bool KeepsSheetOnFeed() { return false; }
  // A page is pending in a page image buffer of either side.
  bool IsPageImagePending() const;

  // ---- Scan spine: reading page data (driver/scan/ReadData.cpp, SplitDuplex.cpp) ----
  // One portion of the current side into the scan queue; throws ZIZ_ERR_ENDZONE at the side's end.
  virtual void ScanReadDataBody(int32_t argument);
  // Fills the message with up to `byteCount` bytes in READs of at most the maximum transfer; true
  // when a READ ended it (the code in `error`: -4700 at the end of the page).
  virtual bool ReadRound(SDKMsgDataBaseC& message, uint32_t byteCount, int32_t& error, uint32_t lineBytes);
  // The window's width and height into the JPEG header of a page's first portion, once a page.
  void PatchJpegPageSize(SDKMsgDataBaseC& message);
  void SetupSideRead(SideReadRecordC& record);
  // Starts the current side's read when it has not started and reads its next portion into a new
  // message; `ended` and `error` as ReadRound gives them.
  std::unique_ptr<SDKMsgDataBaseC> ReadSidePortion(SideReadRecordC& record, bool& ended, int32_t& error);
  // ReadSidePortion in two steps, for a reader that brings its own message of ReadMessageCapacity
  // bytes: the side's read started, then its next portion read into `message`.
  void StartSidePortion(SideReadRecordC& record);
  bool ReadSidePortionInto(SideReadRecordC& record, SDKMsgDataBaseC& message, int32_t& error);
  uint32_t AdjustTransferCount(uint32_t count);
  // The capacity of the current side's next read message.
  uint32_t ReadMessageCapacity();
  std::unique_ptr<SDKMsgDataBaseC> AllocReadMessage(int32_t* error);
  // Separates a duplex message: the front part stays in `message`, the back part goes into the
  // back page image buffer when asked.
  void SplitDuplex(std::unique_ptr<SDKMsgDataBaseC>& message, bool final, bool writeFront, bool writeBack,
                   int32_t kind);
  void SplitDuplexData(std::unique_ptr<SDKMsgDataBaseC>& message, std::unique_ptr<SDKMsgDataBaseC>& front,
                       std::unique_ptr<SDKMsgDataBaseC>& back, uint32_t frontLineBytes, uint32_t backLineBytes,
                       int32_t kind);
  // The next portion of a kept side; its byte count (0 when nothing is left).
  uint32_t MessageFromPageBuffer(int32_t side, std::unique_ptr<SDKMsgDataBaseC>& message);
  [[noreturn]] void EndSideFromBuffer(bool front, bool back);
  // The end of a side's processing (code 0), or of a blank sheet the device dropped (code 600).
  void PageProcessingDone(int32_t code);
  // The model's interleave kind of duplex data (1 line pairs, 2 alternating bytes, 4 one side),
  // its duplex mode (0 to 7) and large-transfer switch.
  virtual int32_t GetInterleaveKind() { return GetDuplexReadMode(); }
  virtual int32_t GetDuplexMode() { return 2; }
  virtual bool UseLargeTransfer() { return false; }
  // Bytes of one line of the current side.
  virtual uint32_t BytesPerLine(bool front);

  // ---- Scan spine: tags and page finish (driver/scan/PageFinish.cpp) ----
  void BuildScannerState(uint32_t& state, uint32_t& state2, int32_t mode, bool textEnhancementOverride);
  // Queues the page parameter record with the two scanner-state words; the common class has none.
  virtual void QueuePageParameters(uint32_t state, uint32_t state2) { (void)state, (void)state2; }
  virtual void ScanPageFinishBody(int32_t argument);
  // The model's tests the scanner-state words ask; none of them here.
  virtual bool SizeNoticeWanted() { return false; }
  virtual bool AutoBrightnessOn() { return false; }
  virtual bool ColorProcessingWanted() { return false; }
  virtual bool MultiImageWanted() { return false; }
  virtual bool DeskewByDeviceWanted() { return false; }
  // The page's per-page bytes of the page options (scanner-state bits 24 to 27).
  uint8_t m_PageOptionBytes[4] = {};

  // ---- Scan spine: page scanning common steps (driver/scan/PageScanCommon.cpp) ----
  virtual bool PageScanCommon(int32_t type);
  virtual bool StartPageScan(int32_t type, bool retry);
  virtual bool IndispensablePictureProc(int32_t type);
  virtual int32_t ScanErrProc(int32_t type, int32_t code);
  virtual void ScanAheadControl();
  virtual void ScanNextPageAhead(int32_t type);
  // The scan of a new sheet without re-sampling: the feed, the conditions and SCAN (the
  // re-sampling pass has its own page scan).
  virtual void StartSheetScan();
  // The model's size notice of the page (hardware size detection); none here.
  virtual void SizeNoticeStep() {}
  // The current side's detected size brought to the window's resolutions and the window's area put
  // back from it; the model's.
  virtual void RescaleDetectedSize(int32_t /*xResolution*/) {}
  // The common error hook of the page-scan loop: the code to act on.
  virtual int32_t ScanErrorHook(int32_t code) { return code; }
  // The operator panel's wait for a fed sheet (driver/panel/PanelFeeding.cpp): the key bits
  // (0x10000 start, 0x20000 stop, 0x40000 separation), kind being the panel state set on a start.
  // Without a panel, or with a stop pending, the wait ends as a stop at once.
  virtual uint32_t WaitPanelFeeding(int32_t kind, int32_t pollMs);
  virtual void NotifyPanelFeedWait(bool separation) { (void)separation; }
  virtual bool HasScanPanel() { return HookHasScanPanel(); }
  // The scan panel (driver/panel/ScanPanel.cpp): made unless one is up; shown in a state (the
  // panel library's answer); destroyed (false without a panel wrapper).
  virtual bool CreateScanPanel(int32_t state);
  virtual int32_t ShowScanPanel(int32_t state, bool move);
  virtual bool DestroyScanPanel();

  // ---- Page options (driver/scan/PageOptions.cpp, AutoColor.cpp, JamLessScan.cpp) ----
  // Each runs only when its settings ask for it, in IndispensablePictureProc's fixed order.
  virtual void PreScanFunction(int32_t type);
  virtual void BlankSkipFunction(int32_t type);
  // The blank test of the sheet in the page buffers (WhitePaperSkip.cpp): 1 when blank, and the
  // sheet is then thrown away; else 0 and the sheet stays for delivery.
  int32_t WhitePaperSkip();
  // Whether the side kept in its page buffer is blank; the buffer stays as it was. Raw lines: the
  // buffer holds the blank test's own re-scanned image, never compressed.
  bool IsKeptSideBlank(int32_t side, bool rawLines = false);
  // The blank-page skip of a sheet the device keeps: the blank test reads its own image of each
  // side again, a blank sheet is dropped on the device and the next scanned in its place.
  void BlankSkipKeptSheet(int32_t type);
  // Whether a side of the kept sheet is blank, judged on a re-scan of it; the image is not kept.
  bool KeptSheetSideBlank(int32_t side);
  // The blank test of the sheet read whole; true when it was blank and is dropped.
  bool SheetIsBlank();
  // DISCARD of a kept side of a sheet that is not delivered, counted as the side of a delivered
  // sheet is: the side, and the sheet's feed with its back.
  void DropKeptSide(bool front);
  // The blank test of each side of a two-sided sheet kept in the page buffers that was not judged
  // yet: a blank side is dropped. True when a side with content is left to deliver.
  bool KeepSidesWithContent();
  // Whether the front and back windows make the same image of a side (mode, resolution, area);
  // whether the blank-page skip on the two-sided scan can deliver its sides (true without it).
  bool SidesMakeTheSameImage();
  bool TwoSidedSkipCanDeliver();
  // A tag set that would leave the two-sided blank-page skip unable to deliver is refused when it is
  // set: the tag's value is read before the set (when the set can matter) and set back after it
  // when the skip could no longer deliver (the refusal's result, else `result`).
  struct TwoSidedSkipUndoC {
    intptr_t arg1 = 0;
    bool rational = false;
    int32_t value = 0;
    int32_t numerator = 0;
    int32_t denominator = 1;
  };
  std::optional<TwoSidedSkipUndoC> BeginTwoSidedSkipGuard(SDKInstanceBlock* block, uint32_t message, intptr_t arg1);
  int32_t EndTwoSidedSkipGuard(SDKInstanceBlock* block, const TwoSidedSkipUndoC& undo, int32_t result);
  // The page in the buffer through the page filter once, with the record (PageBuffers.cpp): the
  // buffer's bytes become the filtered image's lines (colour samples side by side), the record
  // tells their geometry, the record lets go of its blocks and the image is attached. Nothing when
  // the buffer was processed before.
  // Returns where the processed image lies in the side's scan, in pixels at the record's resolution.
  PixelRect ProcessPageBuffer(PageImageBufferC& buffer, TIP& record);
  // The current side's detected size taken from the place of its page in a whole read of the side
  // (pixels at the resolutions), widened by Marginmm on every edge, then brought to the window.
  void TakeDetectedSizeFromImage(const PixelRect& place, int32_t xResolution, int32_t yResolution);
  // The record lets go of the blocks it was filled with (tables and deskew record of the member
  // block: FillPageParams lends them, never gives them).
  static void FreePageParams(TIP& record);
  // The re-scan notice of a page stage; false when the sheet is not re-sampled.
  virtual bool ReScanNotice(CMultiScanList* list, int32_t code, int32_t argument);
  // Re-sampling (driver/scan/ReSampling.cpp): decided once per sheet, true when on.
  bool DecideReSampling(CMultiScanList* list);
  void MarkWindowRescans();
  // The page scan: windows and mode, then SCAN of a new sheet or RESCAN of the kept side.
  void ScanPageWithMode(const ScanPageRequest* request, int32_t windowClass, int32_t mode, bool noStart);
  // RESCAN of one side; nothing but a trace line when the sheet is not re-sampled. 0.
  int32_t ReScanSCSI_Scan(bool front, int32_t* sideCode);
  int32_t ReScanAtResolution(int32_t resolution, int32_t level1, int32_t level2);
  // The scan-mode pages of a re-scan.
  void ReScanDefineScanMode(bool batch);
  // Bytes of the buffer a re-scanned page is read into ("BufferSize" megabytes).
  int64_t ReScanBufferSize();
  // The one physical scan that serves every image the sheet must yield: the base record merged with
  // the list's entries without image and the filters the settings run. Always true.
  bool GetHeavistImageScan(const HEAVY_IMAGE& base, CMultiScanList* list, ScanPageRequest& out);
  // The windows of each side and their highest X resolutions; the current window stays.
  ReSamplingWindowInfo CollectWindowInfo();
  // The blank test's image request (edge 20, level 128).
  ScanPageRequest BlankTestRequest();
  // The current window's own image of a re-sampled sheet: its window and RESCAN of the kept side,
  // once per window (driver/scan/PageStart.cpp).
  void ReScanWindowImage();
  // Re-scans of the page options (driver/scan/ReScanNotices.cpp). Each reads the re-scanned side
  // into the side's page buffer, never for delivery; true when it ran.
  bool ReScanSizeNotice(CMultiScanList* list, int32_t argument);
  bool ReScanDirectionNotice(CMultiScanList* list);
  bool ReScanAutoColorImageReceive(CMultiScanList* list);
  bool ReScanBlankSkipCodeNotice(CMultiScanList* list);
  // RESCAN of the current side with the request, then the side read whole into its page buffer
  // (at most "BufferSize" bytes) with page parameters of the request. With the size notice, the
  // model's size notice runs on it unless the side has its size. A failure leaves the buffer empty.
  void ImageDataReceive(const ScanPageRequest& request, bool withSizeNotice);
  void ImageDataReceiveNoNotice(const ScanPageRequest& request) { ImageDataReceive(request, false); }
  // The extra images of the sheet's multi-scan list; true when the list was handed to the filter
  // thread, which owns it from then on (the caller lets go of it).
  virtual bool MultiScanMain(CMultiScanList* list, bool fromPreScan);
  // The same for the holder of the list: emptied when the list was handed over, or when the sheet
  // needs none of it (a separator sheet, nothing to scan).
  bool MultiScanMain(std::unique_ptr<CMultiScanList>& holder, bool fromPreScan);
  // One re-scan of the current side into the buffer.
  void MultiScanReScanImage(CMultiScanList* list, const ScanPageRequest& request, PageImageBufferC& buffer);
  // The hole-removal re-scan of both sides; the images stay empty when it is not made.
  void ReScanDeleteHole(const MultiScanParam& request, CMultiScanList* list, std::unique_ptr<CImageInfo>& front,
                        std::unique_ptr<CImageInfo>& back);
  // The panel pre-scan's extra images of the current window.
  void PrescanMultiScan(std::unique_ptr<CMultiScanList>& holder);
  // At the start of the read and page-start callbacks: a closing driver cancels the scan (throws
  // ZIZ_ERR_CANCEL).
  void MeasureAheadonpagescanByScanReadData();
  void MeasureAheadonpagescanByScanPageStart();
  // The one blank line of a patch-code separation (kind 100: the data without its tags).
  void SendBlankLineImage(int32_t kind);
  // The drop-out colour of a hue at full saturation and value; -4538 without the dialog library.
  virtual uint32_t DropOutHueColour(int32_t hue);
  // Punch holes are removed in the blank test.
  bool HoleRemovalWithBlankSkip();
  // The device keeps the sheet being delivered: RESCAN reads it again.
  bool CanReScanKeptSheet();
  // A folded sheet's two sides merged into one page (SpreadSize.cpp): nothing with TagSpreadSize
  // off. The merged page is left in the front buffer as the sheet's finished page.
  virtual bool SpreadSizeMain(int32_t type, CMultiScanList* list, bool listPresent);
  // Both sides of the folded sheet read whole into the page buffers (re-scanned with the request,
  // or the current one, on a re-sampled sheet); true when a side was read.
  bool SpreadSizeReadPage(int32_t mode, const ScanPageRequest* request, CMultiScanList* list);
  // A side's buffer through the page filter as a page of its own, not turned; its image stays
  // attached. Nothing for a buffer without a page.
  void SpreadSizeProcessSide(int32_t mode, const ScanPageRequest* request, PageImageBufferC& buffer);
  void SpreadSizeProcessBoth(int32_t mode, const ScanPageRequest* request);
  // A side cut to its detected size by the page filter (the back takes the front's size).
  void SpreadSizeCropFront(TIP& record, PageImageBufferC& buffer);
  void SpreadSizeCropBack(TIP& record, PageImageBufferC& buffer);
  void SpreadSizeCropSide(int32_t side, PageImageBufferC& buffer);
  // The front's image on the left, the back's on the right, on BackgroundColor: attached to the
  // front buffer, the back buffer erased. Nothing unless both buffers hold a processed page.
  void SpreadSizeMerge();
  // The merged image turned by the angle and written to the front buffer as the finished page.
  void SpreadSizeKeepPage(int32_t angle);
  virtual bool AutoColorProc();
  // The scan panel's pre-scan of the sheet into the page buffers (driver/panel/PanelPrescan.cpp):
  // 1 when done, the page kept for the scan or the settings brought back; throws -4701 when the
  // user cancelled it, and the panel's other answers as they are.
  virtual int32_t PanelPrescan();
  // The panel's pre-scan events (1001 read, 1002 filter, 1003 timer, 1004 view end) on the panel
  // library's thread, under the panel lock: 0, a driver code, or -4403 for another event.
  static int32_t DriverPrescanProc(void* driver, int32_t event, intptr_t word, int32_t* result, intptr_t argument);
  // The pre-scan's pass over the sheet the device keeps before its window is read (the hole
  // images), its images kept for the views; nothing once the sheet is buffered.
  void PrescanPagePass();
  // The measurements of the sheet the device keeps, once a pre-scan, before its first view: its
  // size and its text direction, so the view and the scan start from them.
  void PrescanSheetNotices();
  // The pre-scan's read of the sheet into the page buffers; 0 or a code.
  virtual int32_t PrescanReadImage();
  // The sheet the device keeps read again into the page buffers at the values asked now; the
  // views made so far stay.
  void PrescanReadKeptSheet();
  // The view's image of the buffered page into the record (its first word its size): made again
  // only when brightness, contrast or the AE adjustment changed. 0, -4501, -4463, -4500 or -4433.
  // The page pass's images (the list), when given, go into the view as into the scanned page.
  virtual int32_t PrescanMakeImage(IMAGEINFO* record, CMultiScanList* pageList = nullptr);
  // -4526 with the stop key in the word when the scan is cancelled or stopped, else 0.
  virtual int32_t CheckPrescanCancel(uint32_t* keys);
  // The per-page records back to a page not yet read.
  void ResetPageRecords();
  // Reads the blank test's parameter file over the member block's values; always true.
  bool LoadBlankSkipParams();
  // With jam-less feeding: the rest of the sheet read into the page buffers at once.
  void JamLessScan(int32_t type);

  // ---- Queue hand-off, stop and cancel checks (QueueHandoff.cpp) ----
  // Every item that crosses the driver's threads goes through these two: one trace format, and a
  // producer that stops at once when its consumer is gone.
  std::unique_ptr<SDKMsgC> GetBuffer(SDKQueueC* queue, int32_t timeoutMs, SDKAbortCallback abort, int32_t reserved);
  // On success the queue owns the item (item is null); on a throw the item stays with the caller.
  // A put to the scan queue after the filter thread ended unexpectedly, or while the driver is
  // being terminated, throws ZIZ_ERR_CANCEL.
  void PutBuffer(SDKQueueC* queue, std::unique_ptr<SDKMsgC>& item);
  // The engine's puts into the scan queue go through PutBuffer.
  void QueueScanItem(std::unique_ptr<SDKMsgC> item) override;
  // On the scan thread the item goes to the scan queue wrapped in an OxaMsgPointerC; on the filter
  // thread to the extended-information queue. On any other thread it is handed back (the caller
  // still owns it); null when it was taken.
  std::unique_ptr<SDKMsgC> ForwardTagMessage(std::unique_ptr<SDKMsgC> item);
  void ScanCancelCommon();
  // Flushes the extra queue and waits for the filter thread; then an error (when one was flushed)
  // and a scan done go into the extra queue.
  void EndDriverScanWaitProc();
  uint8_t CheckStopRequest(int32_t phase);
  void CheckStopBeforeFeed(int32_t phase);
  void NoteCancelRequest(int32_t phase);
  bool CheckJobSeparation(uint32_t* flags);
  // The trace's words for a queue and an item.
  const char* QueueTraceName(const SDKQueueC* queue) const;
  std::string DescribeQueueItem(const SDKMsgC* item);
  SDKMaxByteQueueC& ExtraQueue() { return m_qExtra; }
  SDKQueueC& ExtInfoQueue() { return m_qExtInfo; }
  // The filter thread: its id, and its end (expected or not).
  void SetFilterThread(std::thread::id id);
  void FilterThreadEnded(bool unexpectedly);
  void SetDriverTerminated(bool on) { m_DriverTerminated.store(on); }
  // Panel and device hooks of the checks; the model class gives them their bodies.
  virtual uint32_t CheckButton(int32_t) { return 0; }
  virtual uint32_t GetPanelState(int32_t) { return 0; }
  // Brings the device back to idle (ScanBatch.cpp): throws device errors other than "not ready";
  // ten "not ready" answers end it without error.
  virtual void InitializeScanner();
  // Forgets every page in progress.
  virtual void InitializeVariables();
  virtual void NotifyPanelScanEnd(int32_t) {}
  virtual void SetPanelState(int32_t, int32_t) {}
  virtual void SendSettingsToPanel(int32_t, int32_t) {}
  // Member-block words of the checks, shared by the scan thread, the application's thread and the
  // panel callbacks.
  std::atomic<bool> m_StopAfterPage{false};
  // Set while a scan-ahead page loop runs: the device feeds on without waiting between sheets, so
  // a stop key read there stops the device (STOP BATCH) with the loop's start mode as argument.
  std::atomic<bool> m_ContinuousRun{false};
  std::atomic<bool> m_StartLatch{false};
  std::atomic<int32_t> m_StopArgument{0};
  std::atomic<int32_t> m_SeparationKind{0};
  std::atomic<uint32_t> m_SeparationTick{0};

  // ---- Filter thread (driver/filter/) ----
  // The framework's filter stage: the driver's filter thread from the scan queue to the output.
  void CustomFilterPages(SDKQueueC& in, SDKQueueC& out) override;
  // The filter thread failed: the scan thread's next put into the scan queue is refused.
  void SetFilterFailed() { m_FilterThreadTerminated.store(true); }
  bool IsFilterFailed() const { return m_FilterThreadTerminated.load(); }
  // The connection end has begun (m_bDriverEnding).
  bool IsDriverEnding() const { return pM->m_Ending.load(); }

  // ---- Scanner state ----
  // Sets and clears bits of the member block's scanner state word.
  void UpdateScannerState(uint32_t set, uint32_t clear);
  void ClearPageBuffers(bool front, bool back);

  // ---- Tag access (driver/tags/) ----
  TagCatalogueC& Tags() { return m_Tags; }
  TagListC& TagList() { return m_TagList; }
  // m_bIgnoreAvailability: the framework's tag busy flag, set while tags are saved, restored,
  // defaulted or swapped; unavailable tags are then read and written like available ones.
  bool IgnoresAvailability() const { return IsTagBusy(); }
  // The extended tag table (ids of the driver's choosing; id 0 is never entered).
  void AddExtendedTag(SDKTagBaseC* tag, uint32_t id);
  SDKTagBaseC* FindExtendedTag(uint32_t id) const;
  SDKTagBaseC* GetExtendedTag(uint32_t id) const;  // ERR_TAG_NOT_FOUND when none
  SDKTagBaseC* FindExtendedTagByName(const char* name) const;
  SDKTagBaseC* GetExtendedTagByName(const char* name) const;
  // Performs the ISIS tag or choice operation a request record names; its result word tells how
  // it went. A null or short record is left untouched. Never throws.
  void HandleExtendedTagRequest(ExtendedTagRequest* request);
  // The maker's symbol of a tag number (into buffer, at most size - 1 characters; its length + 1
  // with a null buffer); a negative result when there is none.
  int32_t GetTagSymbol(uint32_t number, char* buffer, int32_t size, int32_t flags);
  int32_t GetTagName(uint32_t number, char* buffer, int32_t size, int32_t option) {
    return GetTagSymbol(number, buffer, size, option);
  }
  // A setter applied to every window (scope 0: the current window first, then -back .. front;
  // 1: the front windows; 2: the back windows; other: all windows), Window 0 afterwards also when
  // a setter fails. Tags without a window dimension, or with a window selected, are set once.
  void SetLongForWindows(SDKTagBaseC* tag, int32_t index, int32_t value, int32_t scope);
  void SetLongForWindowsRaw(SDKTagBaseC* tag, int32_t index, int32_t value, int32_t scope);
  void SetRatForWindows(SDKTagBaseC* tag, int32_t index, const SDKRatC& value, int32_t scope);
  void SetRatForWindowsRaw(SDKTagBaseC* tag, int32_t index, const SDKRatC& value, int32_t scope);
  void SetAsciiForWindows(SDKTagBaseC* tag, const char* text, int32_t scope);
  int32_t GetFrontWindowOf(SDKTagBaseC* tag);
  int32_t GetBackWindowOf(SDKTagBaseC* tag);
  // More than one window on a side.
  bool IsMultiWindow() const;
  // Exchanges every per-window value of two windows; Window and the availability flag are put
  // back on every path. 0.
  int32_t SwapWindows(int32_t a, int32_t b);
  // The tags with a window dimension (listed ones only when asked), into `tags` when given.
  int32_t CollectWindowTags(SDKTagBaseC** tags, bool listedOnly);
  void ApplySideBrightnessToWindows();
  void ReadSideBrightnessFromWindows();
  // Once the host has asked a tag's TWAIN capability number (ZIZ_TAG_GET_TWAIN_CAP), the TWAIN
  // bridge drives the driver; the mode stays until the driver object goes.
  bool IsTwainMode() const;
  bool IsIsisMode() const { return !IsTwainMode(); }
  void EnterTwainMode();
  bool IsAutomaticFeeding();
  // The scan thread runs the page loop with no scan state set: the tags read as the scan sees them.
  bool IsScanningOnScanThread() const;
  // A page is being loaded, or the scan panel's pre-scan runs.
  bool IsPageLoadInProgress() const;
  // Fills WindowIndexedTags once (the connection start calls it).
  void BuildWindowIndexedTags();

  // ---- Message pre-hooks (MessageHandler.cpp; the table in MessageHookTable.cpp) ----
  // The maker's handler of every message: the tag remap, the message's pre-hook under HookLock,
  // the framework's dispatch in the exception guard, the adjustments after it and LastError.
  int32_t HandleMessage(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2) override;
  // The framework's dispatch; an int thrown out of it is the result (traced).
  int32_t CallKitHandleMessage(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2);
  // Application tag numbers to the driver's own; false (with *result) when the message is answered.
  bool RemapTagNumber(uint32_t message, intptr_t* arg1, int32_t* result);
  // The result of a code a pre-hook throws: the code in the high half and the error word (the
  // module id) in the low half; without an error word the code itself.
  int32_t HookErrorResult(int32_t code) const;
  MessageHookStateC& HookState() { return pM->m_Hooks; }

  // Actions of the pre-hooks whose full form belongs to the scan flow, the scan panel and the
  // dialogs. Each does what the driver has today; the parts that come later replace them.
  // Scan panel: the panel notices and states are traced.
  virtual void HookNotifyPanelScanEnd();
  virtual void HookSetPanelState(int32_t state, int32_t flag);
  virtual void HookCreateScanPanel(int32_t kind);
  virtual bool HookHasScanPanel() const { return false; }
  virtual bool HookIsScanPanelShown() const { return false; }
  virtual void HookShowScanPanel(int32_t state, bool move);
  virtual void HookDestroyScanPanel();
  // A window message to the open dialogs of a kind (to the window before each, when asked).
  virtual void HookSendToDialogs(int32_t kind, uint32_t windowMessage, bool windowBefore);
  // The kept page data of the sides.
  virtual void HookEraseSides(bool front, bool back) { ClearPageBuffers(front, back); }
  // The device back to its start state; errors are thrown.
  virtual void HookInitializeScanner() { InitializeScannerAtStart(); }
  // Waits for a stack to be loaded: throws ZIZ_ERR_NOPAGE while the feeder is empty.
  virtual void HookWaitForStack();
  // The operator panel read before the image size is computed.
  virtual void HookReadOperatorPanel() {}
  // The automatic-size width and length; none yet (-4523), so the stored values answer.
  virtual int32_t HookAutoSizeWidth();
  virtual int32_t HookAutoSizeLength();
  // The scan rectangle of the current settings in pixels {x, y, width, length}.
  struct ScanRectC {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t length = 0;
  };
  virtual ScanRectC HookScanRect(bool recognizeDirection);
  // What the application told the maker's capability library.
  virtual void HookSetBatchSepApp(bool on);
  virtual void HookSetMultiStreamApp(bool on);
  // DataOrientation between the application's values and the driver's (direction 0 out, 1 in).
  virtual int32_t ConvertOrientationValue(int32_t value, int32_t) { return value; }
  // The device counter behind ScannerPanelCounter and ScannerTotalCounter.
  virtual void HookWriteScannerCounter(SDKTagBaseC* tag, int32_t value);
  // A stop the framework has been asked for and not yet done.
  virtual bool HookIsStopPending() const { return false; }
  // Blocks until the filter thread is done.
  virtual void HookWaitForFilterThread() {}

  // ---- Page filter pipeline (driver/pipeline/) ----
  // Entry operations. Each owns the image it is given: it returns the image for the caller, or,
  // when a code leaves it, it has deleted every image it held. Position flags of the stages: bit 0
  // first piece of the page, bit 1 last piece, bit 2 the whole page is present.
  // Brackets a batch: the filter index into the TIP and the index's line counter (returned).
  virtual OxaCFilter* BeginFilterProcess(CTIP* pTIP);
  // Frees the calling thread's line counter and stage objects.
  virtual void EndFilterProcess();
  // On every piece of page data: black-is-zero multi-bit data, 12-bit unpacking, shading.
  virtual std::unique_ptr<CImageInfo> PreFilterProcess(std::unique_ptr<CImageInfo> image, CTIP* pTIP,
                                                       const ShadingRecord* shading);
  // The band-capable stages on one band of a page.
  virtual std::unique_ptr<CImageInfo> BlockFilterProcess(std::unique_ptr<CImageInfo> band, CTIP* pTIP,
                                                         const ShadingRecord* shading, CMultiScanList* list);
  // Every stage, in order, on the whole page.
  virtual std::unique_ptr<CImageInfo> PageFilterProcess(std::unique_ptr<CImageInfo> page, CTIP* pTIP,
                                                        const ShadingRecord* shading, CMultiScanList* list);
  // The image of a page data message; null for an empty message.
  std::unique_ptr<CImageInfo> CreateImageInfoFromMsg(const SDKMsgDataBaseC* message, const TIP* pTIP);
  // The image of a whole page gathered in a large buffer (-4546 when it cannot be read).
  std::unique_ptr<CImageInfo> CreateImageInfoFromBuffer(CLargeBuffer& buffer, const TIP* pTIP);
  // 0 on the filter thread, 1 on any other thread.
  int32_t GetFilterIndex() const;
  FilterStageSlots& FilterStages(int32_t index) { return m_FilterStages[index]; }
  // A REG_DWORD of the driver's key, read each time (the default without a key or value).
  uint32_t ReadFilterValue(const char* name, uint32_t def) const;
  // The debug dump at a named point: with its counter n non-zero, the image goes to "<name>%03d"
  // (".tif" for 16-bit data, else ".bmp") in the private temporary folder and n + 1 is stored.
  void DebugDump(const CImageInfo* image, const char* name);
  // The histogram to the file the REG_SZ value names (a plain name, in the temporary folder).
  void WriteHistogramFile(const TIP* pTIP, const CHistogram& histogram, const char* valueName);
  // "LightAdj.dat" beside the scanner's shading data file; empty when the model has none.
  virtual std::string GetLightAdjPath() { return {}; }

  // Stages. Each owns the image it is given and keeps the stage contract of PipelineStages.h.
  using ImagePtr = std::unique_ptr<CImageInfo>;
  virtual ImagePtr FltShading(ImagePtr image, CTIP* pTIP, const ShadingRecord* shading);
  virtual ImagePtr FltUnpack12(ImagePtr image, CTIP* pTIP, int32_t unused);
  virtual ImagePtr FltClip(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltColorToGray(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltGamma(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltAverage(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltAutoExposure(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltEdge(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltMedian(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  // The later stages of the order; until they are built each returns its input.
  virtual ImagePtr FltStretch(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltBinarize(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list, int32_t selector);
  virtual ImagePtr FltBinFilter(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltIsolateErase(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FLTPacking(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltBlankCheck(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FLTSkewCorrection(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  // Pieces of the geometry step, on the whole page (driver/pipeline/SkewCorrection.cpp, Deskew.cpp).
  virtual ImagePtr FltDeskew(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltAutoSize(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  // 0 when the text direction was recognised, with the clockwise turn (0, 90, 180, 270) that rights it.
  int32_t RunDirectionRecognition(const CImageInfo& image, int32_t* angle);
  virtual ImagePtr FltMask(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltRotate90(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltMirror(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltAddon(ImagePtr image, CTIP* pTIP, uint32_t flags, CMultiScanList* list);
  virtual ImagePtr FltPrePackingHook(ImagePtr image, CTIP* pTIP, CMultiScanList* list);
  virtual ImagePtr FltPostRotateHook(ImagePtr image, CTIP* pTIP, CMultiScanList* list);
  virtual ImagePtr FltDeleteHole(ImagePtr image, CTIP* pTIP, CMultiScanList* list);
  // The text binariser's parameter block: with version 1 the block's defaults and 1; otherwise 0,
  // nothing filled.
  virtual int32_t GetTableBinaParams(QvrnParameters* params, int32_t version, int32_t bits, int32_t dropout,
                                     int32_t emphasis, bool front);
  // The blank-page test of an image (driver/pipeline/BlankAndJoin.cpp): false for a null image or
  // a zero threshold.
  bool IsBlankPage(const CImageInfo* image, int32_t widthParameter, int32_t heightParameter, int32_t threshold);
  // The two images side by side (left's resolution and white-is-zero mark); both inputs are
  // deleted, also when a code leaves it. Bit 0 of `alignment`: lines padded to a byte, else to 4
  // bytes; `background` 1 fills the missing lines of the shorter image black, else white.
  ImagePtr PutImageOnSide(ImagePtr left, ImagePtr right, int32_t alignment, int32_t background);
  // The outline mask's level (the automatic size's base, 50) and offset (-800: the backing's level
  // measured on the page), and the size detection's two levels (2000, 2000).
  virtual int32_t GetMaskLevel() { return GetAutoSizeLevelBase(); }
  virtual int32_t GetMaskOffset() { return -800; }
  virtual int32_t GetAutoSizeLevelBase() { return 50; }
  virtual void GetSizeDetectLevels(int32_t& first, int32_t& second) { first = second = 2000; }

  // ---- JPEG page path (driver/pipeline/JpegPage.cpp) ----
  // The page's JPEG data gathered into one message, then RunRotaryJpeg. The shading record is not
  // read on this path.
  virtual std::unique_ptr<SDKMsgDataBaseC> JpegPageProcess(SDKMsgDataListC* data, CTIP* pTIP,
                                                           const ShadingRecord* unused, CMultiScanList* list);
  // Repairs the stream in the message and, when a stage must see the page, decodes, processes and
  // encodes it again into a new message (the one given is then deleted).
  virtual std::unique_ptr<SDKMsgDataBaseC> RunRotaryJpeg(std::unique_ptr<SDKMsgDataBaseC> message, CTIP* pTIP,
                                                         const ShadingRecord* unused, CMultiScanList* list);
  // The stream in the message to "<name>%03d.jpg" of the temporary folder while its counter is set.
  void DebugDumpJpeg(const SDKMsgDataBaseC* message, const char* name);

  // ---- Page parameters, size notice and size check: the common defaults ----
  // (PageParams.cpp, SizeNotice.cpp, CheckScanSize.cpp hold the model's versions.)
  // Whether the device found the page just scanned other than its scan size; the common device
  // has no such check.
  virtual bool CheckScanSize(bool /*queryOnly*/, bool /*back*/, bool /*front*/) { return false; }
  virtual bool CanReSample() { return false; }
  virtual bool IsAutoSizeReSampling() { return false; }
  virtual bool IsBlankSkipReSampling() { return false; }
  // Whether the Compression tag's list leaves out the compression of bit 6 in mode 2.
  virtual bool RestrictsCompressionChoice() { return false; }
  virtual void CheckManualFeed(int32_t /*unused*/, int32_t* /*flag*/, int32_t /*unused*/) {}
  // The largest page the driver's image filters take, in pixels.
  virtual void GetFilterLimits(int32_t* width, int32_t* length) {
    if (width) *width = 2000;
    if (length) *length = 2000;
  }
  // A TIP for the current window and side without scanning; the common class leaves it alone.
  virtual void FillPageParams(TIP& /*tip*/, bool /*unrotated*/, int32_t /*resolution*/, bool /*options*/,
                              int32_t /*samplesPerPixel*/, int32_t /*bitsPerSample*/) {}
  // The page flow's rules whose results the page parameters carry: the scanner state words of a
  // page (for a page of the given kind, the caller's text-enhancement override), its photometric
  // value and its packing mode.
  virtual void UpdatePageScannerState(int32_t kind, bool textEnhancementOverride);
  virtual int32_t GetPagePhotometric();
  virtual int32_t GetPagePackingMode() { return 0; }
  // The page flow's steps the size notice runs: the rest of the page read into the page buffers
  // (its normal end is a thrown -4522), the device's detected size read into the current side's
  // record, and the kept page data cut to the document the page information places on it.
  virtual void ReadPageToBuffers(int32_t mode);
  // Whether a whole read takes both sides of the two-sided sheet, each ended on its own, for the
  // blank-page skip; one side read to its end into a buffer; a side read kept for delivery (false
  // for a side that gave no byte, whose buffer is emptied).
  bool ReadsSheetSidesWhole();
  // The sides of the sheet asked for, the front first, each read to its end into its page buffer
  // and measured anew; true when a side gave bytes.
  bool ReadSheetSidesToBuffers(bool front, bool back);
  void ReadSideToBuffer(int32_t side, PageImageBufferC& target, bool split = false);
  bool KeepSideRead(int32_t side, PageImageBufferC& buffer);
  virtual DetectedSizeRecord& ReadSizeNotice(const TIP* pageRecord, int32_t xResolution, int32_t yResolution);
  virtual void ReprocessKeptPage(TIP& pageInformation);

  // ---- Operator panel (driver/panel/) ----
  // Panel page commands (PanelPageCommands.cpp). Device errors are thrown codes; while the device
  // is not open the read answers all zeros and the setting sends nothing.
  // One setting of the panel page read, changed and written back between the key-lock commands
  // (types: PanelPageCommands.cpp); the keys are unlocked again on every path.
  virtual void SetPanelSetting(uint32_t type, int32_t value, int32_t counter);
  // One item of the device's panel page (4 automatic brightness, 1024 brightness level, 2048 AE
  // adjustment, 0x1000000 panel counter) read, changed and written back; errors are thrown.
  void SetDevicePanelItem(uint32_t item, int32_t value);
  virtual void PanelSettingSpare() {}
  // The common read: the AE, border, NP, brightness and rotation fields, kept for a second.
  virtual PanelKeyState GetReadPanel();
  virtual void SetLockKey(uint32_t flags);
  virtual void SetUnlockKey(uint32_t flags);
  // OBJECT POSITION 1 then 2: false only when the device says there is no paper.
  virtual bool CanPositionPaper();
  // The scan panel's button state for the tag code: 0 no panel mode, 1 up, 2 down.
  virtual int32_t GetPanelButtonState();
  virtual void SetPanelButtonState(int32_t kind);
  virtual const char* GetPanelButtonText() { return ""; }
  virtual void NotifyPanelButton(int32_t) {}
  // The model's panel reads and writes (OperatorPanel.cpp); the common class has none.
  virtual void ReadOperationPanel(OperationPanelState&) {}
  virtual void SendOperationPanel(const OperationPanelState&) {}
  virtual uint32_t PollPanelOperation() { return 0; }
  // Replaces the start LED under the panel lock and returns the previous value.
  int32_t SetStartLED(int32_t value);
  // The latch rules of a key read from the panel (OperatorPanel.h).
  void LatchStartKey();
  void LatchStopKey();
  // The panel library's wrapper and log binding (null until the driver opens).
  VedAvaviC* Panel() const { return pM->m_pVedAvavi.get(); }
  VedAvaviLogC* PanelLog() const { return pM->m_pVedAvaviLog.get(); }
  // Makes both for this driver and module at open, with the panel log enabled when asked.
  void CreatePanelObjects(const char* module, bool writeLog);
  // The scan panel's changes for the next page (driver/panel/PanelFeeding.cpp), only while the
  // driver scans or a pre-scan runs: the values this thread holds copied over the other thread's.
  void PutSettingToNextPage();
  // During a pre-scan, on window 1: the front and back manual brightness and contrast take the
  // manual values, all through their checked setters.
  void ApplyPrescanPanelValues();
  // The tag's values of the calling thread (the scan thread's or the application's) copied over
  // the other thread's, then its setter run with its value for its side effects; text, long and
  // rational tags only.
  void CopyTagToOtherThread(SDKTagBaseC* tag);
  // The panel's read request: the scan start's panel read unless a preview runs; 0.
  int32_t RequestPanelRead();
  // The panel's wait starts without the framework's pending cancel and stop requests.
  void ClearScanRequests() {
    ClearScanCancelRequest();
    SetScanStopRequest(false);
  }
  // The stop request as it was before a setter that asks for a stop (ScanAhead 0) ran.
  void PutBackScanStopRequest(bool requested) { SetScanStopRequest(requested); }
  // Whether the driver is being terminated (the panel's waits end as a stop).
  bool IsDriverTerminated() const { return m_DriverTerminated.load(); }

 protected:
  // Stops the keep-alive timer and the STI thread; the first step of every destructor, before any
  // part they use goes.
  void StopBackgroundWork();
  // Marks the connection up or down (the connection start and end).
  void SetDriverStarted(bool started) { m_Started.store(started); }
  // Whether a scan runs (the scan engine's flag).
  virtual bool IsScanning() const { return GetScanState() != 0; }
  // The keep-alive command; the command layer gives it its TEST UNIT READY.
  virtual void KeepAlive();
  // Brings the device to its start state; an error is traced and the start goes on.
  virtual void InitializeScannerAtStart();

  // ---- Members, in construction order ----
  TagCatalogueC m_Tags;
  TagListC m_TagList;
  CCritSec m_Section;
  struct ExtInfoRecord {
    uint32_t m_Size = 0;
    uintptr_t m_Area = 0;
  } m_ExtInfo;
  SDKQueueC m_qExtInfo;
  std::unique_ptr<DriverMembersC> pM;
  OpenDialogListC m_OpenDialogs{this};

 private:
  static void TimerProc(platform::TimerId id);
  // The sheet's extra images (driver/scan/MultiScan.cpp): what becomes of the list.
  enum class MultiScanOutcome { Keep, Drop, Handed };
  MultiScanOutcome RunMultiScan(CMultiScanList& list, bool fromPreScan);
  ScanPageRequest PageRequestOf(const MultiScanParam& param);
  // The re-scanned side, read to its end into the buffer; the buffer is emptied on a failure.
  void ReadReScannedSide(PageImageBufferC& buffer);
  // The lines of a re-scan in the geometry of the side's last window; null when they are no raw
  // image.
  std::unique_ptr<CImageInfo> ImageOfReScan(PageImageBufferC& buffer, int32_t side);
  // The page record of a re-scan in the geometry of the side's last window, for the request's
  // resolution; false when its lines are no raw image.
  bool RecordOfReScan(PageImageBufferC& buffer, int32_t side, int32_t resolution);
  void TakeDeviceLocks();
  void OpenGeneralKey();
  platform::DWORD StiThread(platform::MessageThread& self, platform::Event& ready);
  // 0, or the code with which the thread answered or gave up.
  int32_t RequestLockOnStiThread(int32_t operation);

  SDKMaxByteQueueC m_qExtra;
  std::atomic<std::thread::id> m_FilterThreadId{};
  std::atomic<bool> m_FilterThreadTerminated{false};
  std::atomic<bool> m_DriverTerminated{false};
  platform::Event m_FilterThreadGone{platform::EventReset::Manual, true};
  std::atomic<bool> m_Started{false};
  // This driver is counted among the open instances (from NewDriver to EndDriver).
  bool m_CountedOpen = false;
  std::unique_ptr<platform::MessageThread> m_StiThread;
  std::atomic<platform::DWORD> m_StiThreadId{0};
  std::atomic<bool> m_StiUnusable{false};
  int64_t m_StiLockWaitMs = 60000;
  std::atomic<uint64_t> m_StiLockRequests{0};
  std::vector<std::unique_ptr<platform::MessageThread>> m_StuckStiThreads;
  // Page filter pipeline: the stage objects per filter index.
  FilterStageCache m_FilterStages;
  // Capability values read so far from the model's table.
  SDKCapsMemoC m_CapsMemo;
};
