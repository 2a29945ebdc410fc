#pragma once
// The service tool's scanner object: the one way every dialog, worker and adjustment of the tool
// reaches the device. It chooses its transport when it connects (still-image first, then the SCSI
// bus transport), identifies the device, and has one method per device command. A failing command
// throws CCmdError; hardware errors get a second look (the device's diagnostic code) first.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <filesystem>
#include <thread>
#include <vector>

#include "svctool/adjust/LightRecord.h"
#include "svctool/adjust/SumBuf.h"
#include "svctool/data/MessageQueue.h"
#include "svctool/data/MsgBuffer.h"
#include "svctool/data/Setting.h"
#include "svctool/data/ToolSettings.h"
#include "svctool/firmware/FlashMap.h"
#include "svctool/scanner/Cdb.h"
#include "svctool/scanner/CmdError.h"
#include "svctool/scanner/CommandObject.h"
#include "svctool/scanner/Scsi.h"
#include "svctool/scanner/Stiif.h"

class CImage;
class CMessageImage;
class CAddressData;
class CScannerCfgList;

// The scanner is also the current scan setting (CSetting): identification fills it from the
// device's information page, its light-adjustment block and the tool's defaults.
class CScanner : public CSetting, public CCommandObject {
 public:
  enum : uint32_t {
    kConnectNoIdentify = 0x1,  // take the boot-mode flag from kConnectBootMode instead of asking
    kConnectBootMode = 0x2,
  };
  static constexpr size_t kInquirySize = 36;
  static constexpr size_t kDeviceInfoSize = 30;
  static constexpr size_t kLightAdjSize = 176;
  static constexpr size_t kSerialNumberSize = 16;
  static constexpr uint16_t kMeasurementUnit = 1200;

  CScanner();
  ~CScanner() override;

  // ---- Connecting ----
  // 1 when a transport found a candidate device and it was identified; 0 when neither found one.
  // A failure of the identifying INQUIRY is thrown on.
  int Connect(uint32_t flags = 0);
  // Adds the names not yet among the candidates, in their order, then connects with flags 0.
  int ConnectTo(const std::vector<std::string>& names);
  // Told at once when the device is held by another program and the connection waits for it.
  void SetBusyNotice(std::function<void()> notice) { m_Sti.SetBusyNotice(std::move(notice)); }
  // Whether the last connection gave up because another program held the device all the wait.
  bool GaveUpBusy() const { return m_Sti.GaveUpBusy(); }
  void InitializeDevice(uint32_t flags);
  // Candidates: "STI\" + the beginning of a still-image friendly name ("STI\TARVO M-470 USB"),
  // or "ASPI\" + the beginning of the INQUIRY vendor and product fields.
  void AddDeviceName(const std::string& name);
  void ClearDeviceNames();
  const std::vector<std::string>& DeviceNames() const { return m_Candidates; }

  // ---- What identification found ----
  bool IsStiTransport() const { return m_UseSti; }
  // "STI\" + friendly name, or the ASPI vendor and product text; empty before a connect.
  const std::string& GetConnectedDeviceName() const { return m_ConnectedName; }
  // INQUIRY bytes 8-35 (vendor, product, revision) and 32-35 (revision), as the device sent them.
  const std::string& GetProductText() const { return m_ProductText; }
  const std::string& GetFirmwareRevision() const { return m_Revision; }
  bool IsBootMode() const { return m_BootMode; }
  bool IsNormalMode() const { return m_NormalMode; }
  // The base resolutions of the device information in the setting (0 when unknown).
  uint16_t GetBaseXResolution() const { return baseXResolution; }
  uint16_t GetBaseYResolution() const { return baseYResolution; }
  // The tool's settings (the profile section "Scanner").
  CToolSettings& GetToolSettings() { return m_ToolSettings; }

  // ---- The transport interface, on the chosen transport ----
  std::string GetDeviceName(size_t index) const override;
  int Open() override;
  void Close() override;
  using CCommandObject::ExecuteIn;
  using CCommandObject::ExecuteOut;
  void ExecuteIn(const CCDB& cdb, uint8_t* data, uint32_t length) override;
  void ExecuteOut(const CCDB& cdb, const uint8_t* data, uint32_t length) override;
  void Execute(const CCDB& cdb) override;
  int Refresh() override;
  // 0xFFFF on the bus transport; the device's status word on still-image (0 when it cannot be read).
  uint32_t GetDeviceStatus() override;
  // Every error of a command passes here: a hardware error 4/80/04 gets the device's diagnostic
  // code as its detail. Always throws the error on.
  [[noreturn]] virtual void OnCommandError(CCmdError& error);

  // ---- Standard and device commands ----
  void TestUnitReady();
  void TestUnitReadyIgnoreError();
  std::vector<uint8_t> Inquiry(uint8_t length);
  std::array<uint8_t, kDeviceInfoSize> ReadDeviceInfo();
  void SetMeasurementUnit(uint16_t divisor);  // errors ignored
  void ReserveUnit();                         // errors ignored
  void ReleaseUnit();                         // errors ignored
  // Window-id bytes from the side code; refused (nothing sent) while the base resolutions are 0.
  void Scan(bool duplex, uint32_t sideCode);
  std::array<uint8_t, 8> ReceiveDiagnostic();
  void SetWindow(std::span<const uint8_t> windowData);  // 52 bytes; refused as Scan is
  std::vector<uint8_t> ReadScanModePage();              // 20 bytes
  void DefineScanMode(std::span<const uint8_t> page);   // 20 bytes
  void DefineImprinterScanMode(std::span<const uint8_t> page);  // 90 bytes
  void ObjectPosition(uint8_t type);
  int TryObjectPosition(uint8_t type);
  void FeedPaper() { ObjectPosition(5); }
  int PaperOut() { return TryObjectPosition(4); }
  std::vector<uint8_t> ReadMemory(uint32_t address, uint32_t length);
  void WriteMemory(uint32_t address, std::span<const uint8_t> data);
  void EraseFlashBlock(uint32_t address);
  void WriteFlash(uint32_t address, std::span<const uint8_t> data);  // pieces of at most 1024
  std::vector<uint8_t> ReadFlash(uint32_t address, uint32_t length);
  std::array<uint8_t, 40> ReadAdjustData();
  void WriteAdjustData(std::span<const uint8_t> data);  // 40 bytes

  // READ(10) and SEND(10) of the data types the tool uses.
  // Image data into `data`; a short page end (ILI) shrinks it by the residue and sets the
  // end-of-page flag.
  void ReadImage(std::vector<uint8_t>& data);
  bool IsEndOfPage() const { return m_EndOfPage.load(); }
  std::array<uint8_t, 16> ReadSizeInfo();
  std::array<uint8_t, 8> ReadPanelPage();
  void WritePanelPage(std::span<const uint8_t, 8> page);
  std::array<uint8_t, 128> ReadServiceDataBank(uint8_t bank);
  void WriteServiceDataBank(uint8_t bank, std::span<const uint8_t, 128> page);
  std::array<uint8_t, 16> ReadDFDStatus();
  // The double-feed value: at byte 3 for firmware before "0.13", else at byte 7.
  uint16_t GetDFDValue();

  // Service data the tool shows of a device (0 and empty in boot mode, where it is not read).
  uint32_t GetTotalCount();
  std::string GetSerialNumber();
  // At most 16 bytes of the text are written (zeros after a shorter one).
  void SetSerialNumber(std::string_view serial);
  // Bank 0's total, jam and replacement counts and times to 0; the serial number and the rest of
  // the page as read.
  void ClearCounters();

  // ---- The tool's windows (ScannerWindows.cpp) ----
  // Restarts the device (FF C7): it leaves the device list and arrives again.
  void Reselect();
  // Initialises the device (FF FC): it too leaves the device list and arrives again.
  void Initialize();
  // Not 0 unless the device's 16 serial bytes are all "0", all 0x00 or all 0xFF; 1 in boot mode,
  // where nothing is read.
  int IsSerialNumberRegistered();

  // Panel.
  void BlinkPowerLED(bool on);
  void SetPanelJobNumber(bool blink, char digit);
  std::string GetPanelJobNumber();
  void ClearButtonEvents();

  // Vendor diagnostic commands: FF 00 sub, u24 parameter, u24 length.
  void VendorRead(uint8_t sub, uint32_t parameter, uint8_t* buffer, uint32_t length);
  void VendorWrite(uint8_t sub, uint32_t parameter, const uint8_t* buffer, uint32_t length);
  void VendorCommand(uint8_t sub, uint32_t parameter = 0);
  std::array<uint8_t, kLightAdjSize> ReadLightAdjMode();
  // The setting's gray-mode gains, offsets and LED levels into the device's flash (FF 1F).
  void WriteLightAdjMode();

  // ---- Service settings, modules, registration and imprinter (ServiceCommands.cpp) ----
  // Bank 1 of the service data: the sleep time and the maximum document length (micrometres).
  uint32_t GetSleepModeTime();
  void SetSleepModeTime(uint32_t value);
  static constexpr uint32_t GetSleepModeOnValue() { return 10000; }
  uint32_t GetMaxDocumentLength();
  void SetMaxDocumentLength(uint32_t value);
  static constexpr uint32_t GetNormalDocumentLength() { return 355600; }
  static constexpr uint32_t GetLongDocumentLength() { return 1000000; }
  // Module `index` of the firmware (FF CF): 1 with its name and version, 0 when the device has no
  // such module or the command failed (the error is not passed on).
  int GetModuleVersion(uint32_t index, std::string& name, std::string& version);
  // The same, with the command's failure thrown (CCmdError) for a caller that must tell it from
  // a device without the module.
  int ReadModuleVersion(uint32_t index, std::string& name, std::string& version);
  // The most modules a list of them asks for (indexes 0-99).
  static constexpr uint32_t kModuleListMax = 100;
  // The feeder's two registration values (FF 47/48) and the imprinter's pair (parameter 1).
  std::array<uint16_t, 2> GetResistData();
  void SetResistData(uint16_t first, uint16_t second);
  std::array<int16_t, 2> GetImprinterResistData();
  void SetImprinterResistData(int16_t first, int16_t second);
  struct ImprinterStatus {
    uint8_t status = 0;  // the first byte of the answer
    bool head = false;   // a print head is there
    bool power = false;  // the head's 16 V supply is on
    bool operator==(const ImprinterStatus&) const = default;
  };
  ImprinterStatus GetImprinterStatus();  // FF D6
  void ImprinterDischarge(uint8_t mode);  // FF CC: mode & 0x7F
  // ---- Scans: set-up from a setting, threads, queues and page steps ----
  // Set-up commands from a setting (the scanner's own when none is given). SET WINDOW is refused
  // while a resolution is 0.
  void SetWindow(uint8_t windowId, const CSetting* setting);
  void DefineScanMode();        // page 0x32
  void DefineFilterScanMode();  // page 0x36
  // Page 0x30; with leaveImprinterClear its imprinter byte stays 0.
  void DefineAddScanMode(bool leaveImprinterClear = false);
  void DefineImprinterScanMode();  // page 0x34
  // Reads page 0x32 and writes it back without the BATCH bit; errors are ignored.
  void ClearScanModeBit();
  void WriteAdjustData(const CSetting* setting);
  void ReadAdjustData(CSetting* setting);

  // The scanner's queues: requests to the read thread, raw data to the conversion thread, image
  // blocks to the collector, status texts to the dialog that shows progress.
  CMessageQueue& GetRequestQueue() { return m_RequestQueue; }
  CMessageQueue& GetDataQueue() { return m_DataQueue; }
  CMessageQueue& GetImageQueue() { return m_ImageQueue; }
  CMessageQueue& GetReportQueue() { return m_ReportQueue; }
  // A status text into the report queue and the tool log.
  void ReportStatus(std::string_view text);
  // The head of the report queue, without waiting (null when it is empty).
  std::unique_ptr<CMessage> GetNextImageMessage();

  // Starts the conversion thread (with a copy of the setting as it is now) and the read thread.
  // Refused (std::logic_error) while a scan still runs.
  void StartThreads();
  void StartThreadsWrap() { StartThreads(); }
  // 1 while either thread runs; when neither does, both are joined and forgotten: 0.
  int CheckThreads();
  // 0 at once when no scan was started, else CheckThreads().
  int IsScanRunning();
  // Until both threads have ended. A read thread waiting for requests is not waited for forever:
  // the wait ends the request queue first.
  void WaitForThreads();
  // Stops the scan (WaitForThreads), then empties the four queues.
  void ClearQueues();

  // The thread bodies: the read thread posts the pages' raw data into the data queue; the
  // conversion thread cuts it into image blocks of whole lines for the image queue.
  void ScanThreadProc();
  void ImageThreadProc(CSetting setting);

  // Page steps of the read thread. StartPage: 1 when a page was started, 0 when the job ends.
  // EndPage: 1 when the next page is asked for, 0 when the job ends.
  int StartPage(CMessageQueue& queue);
  int EndPage(CMessageQueue& queue);
  int PostEnd(CMessageQueue& queue);
  // One block of image data (1 MiB asked; shorter at the page end).
  std::unique_ptr<CMsgBuffer> ReadImageBlock();
  // Posts blocks until the page ends.
  void ReadPageToQueue(CMessageQueue& queue);
  // A procedure step: ";" asks the person (its text in a box of its style) and returns the answer;
  // "<" feeds the next paper and returns 0; any other code c returns c - 60.
  int RunStep(const CMessageStep& step);
  // The page the scan threads deliver: options on the way change `setting`; null when the job
  // ended without a page; an error carried in the queue is thrown.
  std::unique_ptr<CMessageImage> CollectImage(CSetting& setting);
  // One 8-bit gray page of the device's whole window through the scan threads into `image` (left
  // as it was when the job ended without a page).
  void ScanGrayImage(CImage& image);
  // The direct test scan: one 12-bit page of the whole window at 200 dpi (both sides from the
  // feeder) read on this thread into `image`, the imprinter set up for the imprint text (`text`
  // becomes it when given) and printing it when `imprint`. The image holds the page's whole lines,
  // at most the set length. Throws the integer 0 when the image cannot be made or filled (no whole
  // line came), the imprinter flags then cleared; device errors pass on as CCmdError.
  void ScanImage(CImage& image, bool imprint, const char* text = nullptr);
  // Imprinter flag on, page 0x30 with it, OBJECT POSITION 1.
  void MoveImprinterCartridge();
  // A raw capture read directly (no scan threads) into column averages. With setUp the scan-mode
  // pages and both windows go out first; flag 4 scans with window code 509.
  int ScanToSumBuf(CSumBuf& sums, bool setUp, uint32_t flags);
  // The adjustments' line capture: both feeder sides, 12 bits, the whole width at the current x
  // resolution, "AdjustScanLine" lines (64 when unset; at least 1, at most the whole length),
  // window code 509.
  int ScanForAdjust(CSumBuf& sums);
  // Eight 12-bit lines of the whole width at the current x resolution, colour bytes suspended.
  int ScanPlainToSumBuf(CSumBuf& sums);
  // Side code 255, six plain captures, the last one kept.
  int ScanPlainRepeat(CSumBuf& sums);
  // ---- Sensor adjustments and checks (svctool/adjust/) ----
  // Each works on the current setting and leaves it as its last step prepared it; a failing
  // command's CCmdError passes on, a failed adjustment or check throws its own.
  // The whole sequence: batch bit cleared, LEDs, front end, level check; when every step passed,
  // its results are kept in the device (KeepSensorAdjustment).
  void SensorAdjustment();
  // The adjusted LED levels, gains and offsets become the gray mode's, written into the device's
  // light-adjustment block and its adjust data, so that the next connection starts from them.
  void KeepSensorAdjustment();
  // The gray mode's values, as read from the device's light-adjustment block, as the adjusted ones.
  void TakeKeptSensorAdjustment();
  // Every LED's power to its share of the saturation level; nothing for a flatbed.
  void LEDAdjustment();
  // The power search of one LED of each side (at most 32 captures).
  void AdjustLEDPower(int32_t frontTarget, int32_t backTarget, int32_t frontId, int32_t backId);
  // Per side, the smallest column with every LED at full power.
  void MeasureSaturationLevel(int32_t& front, int32_t& back);
  // Per side, the smallest dark column at these offsets; also into level cells 0 and 1.
  void MeasureDarkLevel(int32_t frontOffset, int32_t backOffset, int32_t& front, int32_t& back);
  // Every LED level, dropout and emphasis 0.
  void ClearLEDs();
  // The non-zero current LED levels into the adjusted pair.
  void CollectLEDValues();
  // Offsets, gains, offsets again; current gains := the adjusted ones.
  void AnaproAdjustment();
  void OffsetAdjustmentStep();
  // One dark capture at the start offset; "Adjustment failed." when a black level is too low or
  // an offset would be negative (nothing stored then).
  void OffsetAdjustment(int32_t start);
  void GainAdjustmentStep();
  // Repeated captures until every active channel's gain lies in [minimum, maximum]; after
  // kGainPassesMax captures without that, or when a channel ends at the maximum still short of
  // its target, "Adjustment failed.".
  void GainAdjustment(int32_t minimum, int32_t maximum);
  static constexpr int kGainPassesMax = 32;
  // The white level the gains aim at: 3685 for the feeder, 4000 otherwise.
  int32_t GetGainTargetLevel() const;
  // The front end's 32 registers (FF 10) and two device words into the tool log.
  void DumpAnapro();
  // The black and white level windows and the white gain table.
  void BitAdjustment();
  // Each side's sensor lit alone must deliver enough light, the back first; the setting is the
  // same afterwards, whatever happened.
  void SensorConnectCheck();
  // Black levels of channel 0 (front, flatbed red), 1 (back, flatbed blue and gray even) and 2
  // (flatbed green and gray odd).
  int32_t m_LevelCell[3] = {};
  // The level check's work buffers. m_BlackCopy (every column's black level) and m_WhiteGainTable
  // (1/256 units) stay as the references the sensor monitor shades with; empty until a level
  // check filled them.
  CSumBuf m_BlackCapture;
  CSumBuf m_BlackCopy;
  CSumBuf m_WhiteGainTable;
  CSumBuf m_WhiteCopy;
  CSumBuf m_WhitePlanes[3];
  // ---- Flash: the maps, the boot loader, flash images and the adjustment data (ScannerFlash.cpp;
  // WriteAdjustDataToScanner in svctool/firmware/AdjustDataWrite.cpp) ----
  // New maps of both flash memories (identification makes them); null before the first one.
  void CreateFlashMaps();
  CFlashMap* GetMainFlashMap() const { return m_MainFlash.Get(); }
  CFlashMap* GetSubFlashMap() const { return m_SubFlash.Get(); }
  // FF 65: the device restarts into its boot loader (it enumerates again).
  void Boot();
  // FF 66: the device switches between its firmware and its boot loader.
  void ChangeBootMode();
  // What the tool knows of the device's mode after it sent Boot or ChangeBootMode itself.
  void SetBootMode(bool boot) { m_BootMode = boot; }
  // 2C for the block that holds the record's address.
  void EraseFlashBlockOf(const CAddressData& block);
  // 2D of the record's bytes in pieces, each reported as "Write Flash :addres 0x%x , write %d/%d[byte]".
  void WriteFlashImage(const CAddressData& image);
  // 2E into the record's bytes in pieces, each reported as "Read Flash :addres ...".
  void ReadFlashImage(CAddressData& image);
  // The record converted, its block erased, then written.
  void WriteRecord(CAddressData& record);
  // FF B2 (start, start + length - 1), then FF B3: the device's 32-bit byte sum of the range.
  // A length of 0 is refused before anything is sent.
  uint32_t GetFlashChecksum(uint32_t address, uint32_t length);
  // Writes an adjustment-data file (at most its first 0x80000 bytes) at 0x10080000 and reads it
  // back; throws CCmdError at the first failure.
  void WriteAdjustDataToScanner(const std::filesystem::path& path);
  // The same for adjustment data the tool holds (at most its first 0x80000 bytes; none is refused).
  void WriteAdjustDataToScanner(std::span<const uint8_t> data);
  // The raw adjustment image: a capture of the whole width ("Scan Length" lines, else the whole
  // length) expanded to 16 bits, written as "nama" (with "GetRawImage") and as "shading.bmp" and
  // the TIFF at shadingPath (unless "GetShadingImage" is 0); bitmaps and "nama.tif" go into the
  // private temporary folder. A flatbed setting is refused with the box "not line order".
  void CaptureAdjustImage(const std::filesystem::path& shadingPath);
  // Removes the bitmaps and the raw image a capture leaves in the private temporary folder.
  static void RemoveCaptureTemporaries();
  // ---- Device memory in bytes and words (ScannerMemory.cpp) ----
  // One 3B or 3C of the word's length; words big-endian, as the device keeps them.
  uint8_t ReadMemoryByte(uint32_t address);
  uint16_t ReadMemoryWord(uint32_t address);
  uint32_t ReadMemoryDWord(uint32_t address);
  void WriteMemoryByte(uint32_t address, uint8_t value);
  void WriteMemoryWord(uint32_t address, uint16_t value);
  void WriteMemoryDWord(uint32_t address, uint32_t value);
  // The configuration items the scanner configuration dialog edits (ScannerCfgItem.cpp); the
  // M-470 adds none. CCmdError when a device supplying them fails.
  virtual void GetConfigItems(CScannerCfgList& list);
  // ---- The paper path's device values (PaperPathCommands.cpp) ----
  static constexpr size_t kDFDBlockSize = 64;
  std::array<uint8_t, kDFDBlockSize> ReadDFDData();                // FF 20
  void WriteDFDData(std::span<const uint8_t, kDFDBlockSize> block);  // FF 21
  // FF 21 with four values at bytes 0, 2, 4 and 6 and the rest of the block zero.
  void WriteDFDValues(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3);
  uint8_t GetDFDCalByte();  // FF 80, parameter 0x50: the double-feed emitter's level
  void SetDFDCalByte(uint8_t value);
  void SetDFDAdjustMode(bool on);        // FF C9
  std::array<uint8_t, 16> ReadADValues();  // FF 55: byte 2 the document sensor, 3 the double feed
  uint16_t GetFeedSensorValue();           // FF 4D
  void SetFeedSensorValue(uint16_t value);  // FF 4E
  // FF 29: the 128-byte analog sensor block into `block`, shorter when the device ends the
  // transfer early (what came, without the residue).
  static constexpr size_t kAnalogBlockSize = 128;
  void ReadAnalogData(std::vector<uint8_t>& block);
  // ---- Document sensor, registration and double-feed adjustments (svctool/adjust/) ----
  // Ten readings of the document sensor, raised by a tenth, as its reference.
  void DocumentSensorAdjustment();
  // One gray sheet fed at 300 dpi: the registration pair from its edges and/or the double-feed
  // target from the value it leaves. A command error puts the registration pair back first.
  void RegistAndDFDAdjustment(bool regist, bool doubleFeed);
  void RegistAdjustment();

  // ---- Lamp and front-end adjustment by reference power (svctool/adjust/LampAdjustment.cpp) ----
  // Offsets from the dark level, LED powers interpolated between a reference and a dark power,
  // gains from "GainTarget", offsets again: 1 when every step succeeded. Duplex and the samples per
  // pixel are restored also when a command error passes on.
  int AdjustLampAnapro();
  int OffsetAdjustmentByLevel();
  int LightAdjustment();
  int GainAdjustmentByTarget();
  // Dark-corrected maxima per side (and per colour with 3 samples per pixel). Type 1: gray, every
  // LED at full power; type 2: colour, every LED at full power; type 0: the current LED values.
  void MeasureLevels(int type, int32_t* front, int32_t* back, int32_t* frontRGB = nullptr, int32_t* backRGB = nullptr);
  // Clears the LED values the dropout codes and emphasis bytes keep dark.
  void ApplyColourFlags();
  tagLIGHTRECORD GetLightRecord();
  void SetLightRecord(const tagLIGHTRECORD& record);
  void SetLEDRecord(const tagLIGHTRECORD& record);
  // Every current gain, offset and LED value into the tool log.
  void LogAdjustSetting();

  // ---- Motors, switches and LEDs (MotorCommands.cpp) ----
  // Mode byte of the motor commands: 0x02 reverse, 0x01 the option.
  static uint8_t MotorMode(bool reverse, bool option) { return uint8_t((reverse ? 0x02 : 0) | (option ? 0x01 : 0)); }
  void DriveMainMotor(uint16_t speed, uint8_t mode);  // FF 50; all zero stops
  void StopMainMotor() { DriveMainMotor(0, 0); }
  void DrivePickMotor(uint16_t speed, uint8_t mode);  // FF 5E, 3 bytes
  void StartPickMotor(uint16_t speed, uint8_t mode) { DrivePickMotor(speed, mode); }
  void StopPickMotor() { DrivePickMotor(0, 0); }
  void DriveFlatbedMotor(bool run, uint8_t mode);  // FF 5F, 3 bytes
  void StartFlatbedMotor(uint8_t mode) { DriveFlatbedMotor(true, mode); }
  void StopFlatbedMotor() { DriveFlatbedMotor(false, 0); }
  // FF 5E, 8 bytes: 0x11 the first (jog run), 0x12 the second (jog stop).
  void DriveMotorEx(uint8_t motor, uint16_t speed, uint16_t second, bool flag);
  void DriveMotorExFirst(uint16_t speed) { DriveMotorEx(0x11, speed, 0, false); }
  void DriveMotorExSecond() { DriveMotorEx(0x12, 0, 0, false); }
  // The process's one solenoid byte (FF 5F, 1 byte): bits set or cleared, kept only when the
  // device took it.
  void SetSwitchBits(uint8_t bits, bool on);
  static uint8_t GetSwitchBits();
  void FlapperOn() { SetSwitchBits(0x04, true); }
  void FlapperOff() { SetSwitchBits(0x04, false); }
  void ShutterOn() { SetSwitchBits(0x02, true); }
  void ShutterOff() { SetSwitchBits(0x02, false); }
  void ClutchOn() { SetSwitchBits(0x01, true); }
  void ClutchOff() { SetSwitchBits(0x01, false); }
  // FF 53: six LED flags (0x40 .. 0x01 in this order) and the extra flag as byte 2.
  void SetLEDControl(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool extra);
  // FF 52: the four status bytes as one big-endian word (s0 the most significant); bytes a shorter
  // reply did not send read 0.
  uint32_t ReadSensorStatus();
  // Both feed motors fast, then slow, each for "Motor Check Wait Time", with reports.
  void MotorCheck();

  // The profile's "WRITELOG", copied at start-up: the adjustments and checks write their extra
  // text files only while it is not 0.
  uint32_t m_WriteLog = 0;

 private:
  template <class F>
  void Run(F&& f);
  [[noreturn]] void RefuseWithoutResolution() const;
  // The flash blocks of adjustment data written and read back.
  void WriteAdjustDataImage(std::span<const uint8_t> bytes);

  CSTIIF m_Sti;
  CScsi m_Scsi;
  bool m_UseSti = false;
  std::vector<std::string> m_Candidates;
  std::string m_ConnectedName;
  std::string m_ProductText;
  std::string m_Revision;
  bool m_BootMode = false;
  bool m_NormalMode = false;
  CToolSettings m_ToolSettings;
  std::atomic<bool> m_EndOfPage{false};
  bool m_PanelBlink = false;

  // Scans.
  void StopThreadsForExit();
  CMessageQueue m_RequestQueue;
  CMessageQueue m_DataQueue;
  CMessageQueue m_ImageQueue;
  CMessageQueue m_ReportQueue;
  std::thread m_ScanThread;
  std::thread m_ImageThread;
  std::atomic<bool> m_ScanThreadRunning{false};
  std::atomic<bool> m_ImageThreadRunning{false};
  bool m_ScanStarted = false;
  CFlashMapPtr m_MainFlash;
  CFlashMapPtr m_SubFlash;
};

// The most-derived scanner: the one the application holds. It loads and stores the tool's
// settings.
class CScannerBrisko : public CScanner {
 public:
  CScannerBrisko();
  ~CScannerBrisko() override;
  // Reads every tool setting from the profile (its default where there is none).
  void LoadSettings();
  // Loads (true) or writes back the changed tool settings (false; false when the profile refused a
  // write).
  bool SerializeSettings(bool load);
  // Makes the current window, sides and composition the defaults, then writes back.
  bool SaveSettings();
};

// The application's one scanner object: the first CScannerBrisko made registers itself and stays
// until it is destroyed. Throws std::logic_error when there is none.
CScannerBrisko& GetScanner();
