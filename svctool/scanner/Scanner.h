#pragma once
// The service tool's scanner object: the one way every dialog, worker and adjustment of the tool
// reaches the device. It chooses its transport when it connects (still-image first, then the SCSI
// bus transport), identifies the device, and has one method per device command. A failing command
// throws CCmdError; hardware errors get a second look (the device's diagnostic code) first.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "svctool/data/Setting.h"
#include "svctool/data/ToolSettings.h"
#include "svctool/scanner/Cdb.h"
#include "svctool/scanner/CmdError.h"
#include "svctool/scanner/CommandObject.h"
#include "svctool/scanner/Scsi.h"
#include "svctool/scanner/Stiif.h"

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
  int ConnectTo(const std::vector<std::string>& names);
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

  // The profile's "WRITELOG", copied at start-up: the adjustments and checks write their extra
  // text files only while it is not 0.
  uint32_t m_WriteLog = 0;

 private:
  template <class F>
  void Run(F&& f);
  [[noreturn]] void RefuseWithoutResolution() const;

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
