#pragma once
// The model class of the M-470: what differs for this scanner from the maker's common driver. It is
// the only driver class the factory makes (tests derive from it to watch the pre-hooks' actions).

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "driver/commands/ColorLattice.h"
#include "driver/core/ColorSpace.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/OxaVSDllC.h"
#include "platform/process/Process.h"

class BrskDriverC : public OxaDriverC {
 public:
  BrskDriverC();
  ~BrskDriverC() override;

  // The common options, then the model's: transfers in multiples of 2 bytes, every command through
  // the virtual scanner.
  void NewDriver() override;
  // The common start, then the vendor page read again (its failure is not the start's).
  void StartDriver() override;
  // The common reconnection, then the unit reserved again (its failure is only traced).
  void RestartDriver() override;
  const SupportedDeviceEntry* GetSupportedDeviceList() const override;
  const char* GetStringResource(uint32_t id) const override;
  // The driver module's resources (driver/dialogs/DriverResources.cpp), registered on first use.
  platform::ui::HINSTANCE GetResourceModule() override;
  const SDKCapsEntry* GetCapabilities() const override;
  bool ReportsScannedPaperSize() const override { return true; }
  int32_t GetPageInfoValue() const override { return 1; }
  // The virtual scanner measures every side's corners: deskew turns the page by them.
  bool DeskewByDeviceWanted() override { return true; }

  // ---- Virtual scanner binding (BrskVirtualScan.cpp) ----
  // Loads "<maker folder>/<module>/OxaVS.dll", binds its 13 entry points (-4702, -4703), creates and
  // reserves the virtual scanner with the driver's callbacks. A refused set-up fails with the code
  // of the device command that failed last in it (not ready, a hardware error, the connection
  // lost), else -4523.
  void InitVirtualScan() override;
  void TermVirtualScan() override;
  // While the routing flag is set, each executor hands its block to the virtual scanner and turns
  // its result into the driver's code; otherwise the common executor runs.
  void ExecNone(const SDKCmdC* cdb) override;
  void ExecNone(const uint8_t* cdb, uint32_t length) override;
  void ExecRead(const SDKCmdC* cdb, SDKMsgDataBaseC* message, uint32_t length) override;
  void ExecRead(const SDKCmdC* cdb, uint8_t* buffer, uint32_t length) override;
  void ExecRead(const SDKCmdC* cdb, SDKCmdC* data, uint32_t length) override;
  void ExecRead(const uint8_t* cdb, uint8_t* buffer, uint32_t length) override;
  void ExecWrite(const SDKCmdC* cdb, const uint8_t* buffer, uint32_t length) override;
  void ExecWrite(const SDKCmdC* cdb, const SDKCmdC* data, uint32_t length) override;
  void ExecWrite(const uint8_t* cdb, const uint8_t* buffer, uint32_t length) override;
  // The virtual scanner's words for a setting it refused, kept from its report.
  bool GetVirtualScannerErrorText(int32_t code, char* buffer, size_t size) override;
  // Returns for 0 and for a sense that maps to no error; throws the driver's code otherwise.
  void CheckVirtualScanResult(int32_t result);
  // A failed device command of the virtual scanner: its sense goes to the virtual scanner.
  int32_t DeviceCheckError(int32_t code, const SDKStatusBlock* block) override;
  const OxaVSDllC& VirtualScan() const { return m_VirtualScan; }

  // ---- Scan set-up commands (driver/commands/) ----
  // MODE SELECT with the measurement unit 1/1200 inch.
  int32_t ModeSelect() override;
  // SET WINDOW with the fixed 100 dpi grey window of the whole sheet.
  int32_t SetWindowSimple() override;
  // ModeSelect, then SetWindowSimple: before an OBJECT POSITION with function 2.
  int32_t PrepareSimpleWindow() override;
  int32_t SetWindow(const SetWindowParam& param) override;
  // Pages 0x32, 0x36 and, outside the re-sampling pass, 0x30; then the custom-colour lattices.
  int32_t DefineScanMode(int32_t batch, int32_t samplesPerPixel, int32_t bitsPerSample, int32_t dropOutColor,
                         int32_t dropOutRgb, int32_t dropOutRange) override;
  // Reads page 0x32; unless only asked, writes it back with MF = (value == 1). Returns the
  // scanner's bit when asked, else the value.
  int32_t SetManualFeedMode(int32_t value, bool queryOnly) override;
  // Up to four TEST UNIT READY while the scanner is getting ready, waiting 100, 200, 400 and 800 ms
  // after each not-ready answer; the last code, never thrown.
  int32_t TestUnitReadyRetry() override;
  int32_t ObjectPosition(int32_t function) override;
  int32_t Scan(bool duplex, bool front) override;
  void ScanReadPanel() override;
  // The shading data file of the connected scanner (cut to the buffer); null for a null buffer.
  char* GetShadingFilePath(char* buffer, size_t size);
  const char* GetShadingToolCommand(char* program, size_t programSize, char* arguments,
                                    size_t argumentsSize) override;
  // Starts the shading program by its path in the install tree with integer arguments; false
  // when it is missing or cannot be started.
  bool StartShadingTool(platform::process::Process& started);

  // ---- Device commands (driver/commands/) ----
  // The 40-byte vendor page, once per process (VendorInquiry.cpp).
  VendorInquiryInfo GetVendorInquiry(bool force) override;
  // The connection's maximum, capped at 4 MiB.
  uint32_t GetMaxTransferBytes(int32_t adapter) override;
  // Both sides come in one line each: a duplex line is not doubled.
  int32_t GetDuplexReadMode() override { return 4; }

  // ---- Page rectangle and scan-area geometry (PageRect.cpp) ----
  // With the automatic size the device's whole width and length (the image turned by a quarter
  // when the page is), otherwise the common page rectangle. -4463 without base resolutions.
  void GetPageRect(PageInchRect* rect, bool unrotated) override;
  void GetScanRect(PageScanRect* rect, int32_t resolution, bool unrotated) override;
  void GetRotationAngle(int32_t* angle, bool useDetection) override;
  // The sheet feeder centres the paper and scans a margin around it.
  int64_t GetWindowArea(PlusArea& area, const ScanAreaInputs& inputs) override;
  int32_t GetImageArea(PlusArea& area, const ScanAreaInputs& inputs) override;

  // ---- Settings sheet and page tag forwarding (PageParams.cpp) ----
  using OxaDriverC::GetDialogName;
  // The sheet's tab names joined by "|", then "," and the translated caption "Properties for %1";
  // the sheet flag becomes 1 for every kind, since each text is a page list.
  void GetDialogName(int32_t kind, std::string& text, int32_t& sheetFlag);
  void GetDialogName(int32_t kind, std::string& text, int32_t& sheetFlag, uint32_t& options) override;
  // The settings sheet's button ids, ended by 0.
  const int32_t* GetSheetButtons() override;
  // The add-on dialogs: 0 the add-on dialog, 1 its preview, 2 its text and counter dialog.
  const char* GetAddOnDialogName(int32_t which) const;
  int32_t ClearPartialTagResult();
  // The scanner adjustment program ("shading.exe" in the maker's folder named after the module)
  // and its arguments; false when the maker's folder cannot be read.
  bool GetMaintenanceProgram(std::filesystem::path& program, std::vector<std::string>& arguments);
  int32_t SelectVirtualScanner();
  // The page's image tags and its parameter record into the scan queue, after the framework's tags.
  void QueuePageParameters(uint32_t state, uint32_t state2) override;
  void FillPageParams(TIP& tip, bool unrotated, int32_t resolution, bool options, int32_t samplesPerPixel,
                      int32_t bitsPerSample) override;
  // The parameter record of the current page as ScanForwardTags sends it (null: the page sends
  // only its image tags); the caller owns it.
  PageRecordPtr MakePageParameterRecord();

  // ---- Size notice and the model's page overrides (driver/commands/SizeNotice.cpp) ----
  // The detected area of the current side into the page information (the page record, when
  // given, supplies the resolutions and the depth); nothing without the automatic size, and
  // nothing the second time for a side.
  void SizeNotice(const TIP* pageRecord, TIP& pageInfo);
  void ReSamplingSizeNotice(const TIP* pageRecord, TIP& pageInfo) { SizeNotice(pageRecord, pageInfo); }
  // The page flow's size step: the size notice of the current side into its page buffer.
  void SizeNoticeStep() override;
  bool CanReSample() override;
  bool IsAutoSizeReSampling() override;
  bool IsBlankSkipReSampling() override;
  // The page's several images (ScannerState2 bit 5): holes are filled on the page alone while
  // TagDeleteHole is on and the sheet is not read again (driver/scan/MultiImage.cpp).
  bool MultiImageWanted() override;
  uint32_t DropOutHueColour(int32_t hue) override;
  bool RestrictsCompressionChoice() override { return true; }
  void CheckManualFeed(int32_t unused, int32_t* flag, int32_t unused2) override;
  void MergeHeavyImage(const HEAVY_IMAGE& a, const HEAVY_IMAGE& b, HEAVY_IMAGE& result) override;
  // False when the common merge fails (out is then left as it was).
  bool MergeHeavyImageChecked(const HEAVY_IMAGE& a, const HEAVY_IMAGE& b, HEAVY_IMAGE& out);
  // Minimum and maximum document width and length in inches; 0.
  int32_t GetDocumentSizeLimits(SDKRatC width[2], SDKRatC length[2]);
  // The maximum document length plus the margin above and below.
  void GetMaxLengthWithMargins(SDKRatC& length);
  // The current side's detected size brought to the XResolution and YResolution tags (nothing
  // for X 0 or an unnoticed size), then the window's area put back from it.
  void RescaleDetectedSize(int32_t xResolution) override;

  // ---- CHECK SCAN SIZE (driver/commands/CheckScanSize.cpp) ----
  // True when the device reported a size mismatch; a query answers the last check's result.
  bool CheckScanSize(bool queryOnly, bool back, bool front) override;

  // ---- Colour lattice (driver/commands/ColorLattice.cpp) ----
  void DownloadColorLattice(const LatticeRequest& request) override;
  // Window > 0 a front window, else a back window.
  void DownloadColorLattice(int32_t window, bool dropOut, bool emphasis, uint32_t colour, int32_t range);
  void ReadColorLattice();
  bool TestLatticeCell(int32_t i, int32_t j, int32_t k, int32_t hue, int32_t range, bool emphasis);
  bool TestLatticeColor(uint32_t colour, int32_t hue, int32_t range, bool emphasis);
  void SendLatticeList(bool front, bool dropOut, const uint16_t* codes, int32_t count, uint32_t colour,
                       int32_t range);
  void SendEmptyLatticeList(bool front, bool dropOut);
  bool IsColorLatticeLoaded() const { return m_LatticeLoaded; }
  uint32_t ColorLatticePoint(int32_t n) const { return m_ColorLattice.at(static_cast<size_t>(n)); }
  // The dialog library the colour conversions use (the process's when none is given).
  void SetColorLibrary(const DialogColorLibrary* library) { m_ColorLibrary = library; }
  const DialogColorLibrary& ColorLibrary() const;

  // ---- Operator panel (driver/panel/) ----
  // The panel's requests are refused before the connection goes (PanelObjects.cpp).
  void EndDriver() override;
  // The model's panel page read, with the key latches.
  PanelKeyState GetReadPanel() override;
  // The key flags of one panel read; at most one read a second (later calls answer 0).
  uint32_t CheckButton(int32_t argument) override;
  void ReadOperationPanel(OperationPanelState& state) override;
  void SendOperationPanel(const OperationPanelState& state) override;
  uint32_t PollPanelOperation() override;
  bool ReadPanelForScanStart(PanelKeyState& state) override;
  // The panel's stop and new-file buttons and its state (0 without a panel).
  uint32_t GetPanelState(int32_t item) override;
  void SetPanelState(int32_t state, int32_t value) override;
  void NotifyPanelScanEnd(int32_t value) override;
  bool HasScanPanel() override;
  // The scan panel with its captions; its state with the status line; the settings pushed to it;
  // and the stack messages' panel actions (ScanPanel.cpp).
  bool CreateScanPanel(int32_t state) override;
  void SendSettingsToPanel(int32_t tagNumber, int32_t reason) override;
  void HookCreateScanPanel(int32_t kind) override;
  bool HookHasScanPanel() const override;
  bool HookIsScanPanelShown() const override;
  void HookShowScanPanel(int32_t state, bool move) override;
  void HookDestroyScanPanel() override;
  void HookSetPanelState(int32_t state, int32_t flag) override;
  void HookNotifyPanelScanEnd() override;
  // The feeding wait with the start LED on.
  uint32_t WaitPanelFeeding(int32_t kind, int32_t pollMs) override;
  void NotifyPanelFeedWait(bool separation) override;
  // ManualFeedEx 3: the scan starts by itself once paper has lain TagScanWait seconds.
  bool IsAutoStartFeeding();
  // During a panel pre-scan: the stop code and flags, or the button's flags after a TEST UNIT READY.
  int32_t CheckPanelKeysDuringPrescan(uint32_t& flags);
  // The pre-scan's cancel check, then the scanner's own Start and Stop buttons (PanelPrescan.cpp).
  int32_t CheckPrescanCancel(uint32_t* keys) override;

 private:
  static int32_t DeviceWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* context);
  static int32_t DeviceRead(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context);
  static int32_t DeviceNoData(const uint8_t* cdb, uint32_t cdbLength, void* context);
  static int32_t VirtualScannerError(int32_t code, void* user);
  // Reads and logs the device's diagnostic once for a hardware problem; `running` keeps the rule
  // from re-entering itself on its path.
  void DiagnoseHardwareProblem(int32_t code, std::atomic<bool>& running);
  // Keeps the virtual scanner's words for the setting it refused and throws its code.
  [[noreturn]] void KeepBadSettingAndThrow();

  // Destroyed before the common class: the library is freed with the driver.
  OxaVSDllC m_VirtualScan;
  // A virtual scanner made and not yet destroyed (a driver that goes without its end).
  bool m_VirtualScanCreated = false;
  // The code of the last device command the virtual scanner ran through the callbacks (0: it
  // succeeded): a set-up the virtual scanner refuses right after a failed command failed for it.
  std::atomic<int32_t> m_LastDeviceAnswer{0};
  // The last code the virtual scanner reported, and its words for a refused setting.
  std::atomic<int32_t> m_LastVirtualScannerError{0};
  std::mutex m_VsErrorTextLock;
  std::string m_VsErrorText;
  // The device's colour lattice, read at the first download after the driver opens.
  std::array<uint32_t, kLatticePoints> m_ColorLattice{};
  bool m_LatticeLoaded = false;
  const DialogColorLibrary* m_ColorLibrary = nullptr;
  // The deskew record FillPageParams points a TIP to.
  DESKEW_INFO m_FillDeskewCopy;
};
