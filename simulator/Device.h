#pragma once
// The model of the M-470: its command set as the device answers it, the panel, the feeder, the
// persistent service data, and the still-image driver's escapes in front of it. Thread-safe: every
// command and every control runs under one lock, as the device handles one thing at a time.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/Access.h"
#include "simulator/AnalogBlock.h"
#include "simulator/CaptureScript.h"
#include "simulator/Control.h"
#include "simulator/Flash.h"
#include "simulator/HeldInputs.h"
#include "simulator/Identity.h"
#include "simulator/Panel.h"
#include "simulator/PaperPath.h"
#include "simulator/StateStore.h"
#include "simulator/scan/Feeder.h"
#include "simulator/sensor/LightCurveMemory.h"
#include "simulator/sensor/SensorModel.h"
#include "wire/ScanSettingsPages.h"
#include "wire/SenseData.h"
#include "wire/StiEscape.h"

namespace m470sim {

// A module of the firmware: a name of at most 16 and a version of at most 8 characters.
struct FirmwareModule {
  std::string name;
  std::string version;
  bool operator==(const FirmwareModule&) const = default;
};
std::vector<FirmwareModule> DefaultFirmwareModules();
// "NAME:VERSION,NAME:VERSION,..." (an empty text: no modules); nothing when a name is empty or
// too long, a version too long, or a pair lacks its colon.
std::optional<std::vector<FirmwareModule>> ParseFirmwareModules(std::string_view text);
// The service tool's blocks (ToolScanSetup.cpp).
inline constexpr size_t kToolAdjustDataSize = 40;
inline constexpr size_t kToolImprinterPageSize = 90;
// The paper path's double-feed calibration (PaperPathValues.cpp).
inline constexpr size_t kDoubleFeedBlockSize = 64;
inline constexpr int32_t kDoubleFeedReceiveLight = 107;
inline constexpr int32_t kDoubleFeedIdealTarget = 100;
inline constexpr uint8_t kDoubleFeedSheetLevel = 90;

struct DeviceOptions {
  std::filesystem::path stateFile;  // empty: the sysroot's (StateStore::DefaultPath)
  std::string internalName = kInternalName;
  std::string friendlyName = kFriendlyName;
  // The firmware revision; from '2' on the vendor page has its 48-byte form.
  std::string revision = kRevision;
  std::string product = kProduct;  // the INQUIRY data's product text
  // The firmware's modules the service command 0xCF lists, in order (see Vendor.cpp).
  std::vector<FirmwareModule> modules = DefaultFirmwareModules();
};

// A reset (SERVICE C7) or an initialisation (SERVICE FC) restarts the device: it leaves the
// device list for a while and arrives again, as a USB device re-enumerates.
inline constexpr uint8_t kServiceReselect = 0xC7;
inline constexpr uint8_t kServiceInitialise = 0xFC;
inline constexpr uint32_t kDefaultReenumerateMs = 3000;

// One initiator: an opened device handle. Sense data is kept per initiator.
struct Session {
  uint32_t id = 0;
  std::optional<wire::SenseData> pendingSense;
  bool largeTransfers = false;
  uint32_t timeoutMs = 0;
  uint16_t senseLength = wire::kSenseDataSize;
  // The plug-in the session was opened in; a session of an earlier one is dead.
  uint32_t plugGeneration = 0;
  // The memory of the last command's data in, reused by the next one.
  std::vector<uint8_t> dataInRoom;
};

struct ScsiOutcome {
  uint32_t status = wire::kStiStatusGood;
  std::vector<uint8_t> dataIn;
  std::optional<wire::SenseData> sense;  // with status kStiStatusError
  // Bytes of data in that went straight into the room Execute was given; dataIn is then empty.
  size_t placed = 0;
};

// The white plate's near-to-far level ratio at column x of px on a side (simulator/WhitePlate.cpp).
double WhitePlateRatio(uint32_t side, uint32_t x, uint32_t px);

class Device {
 public:
  explicit Device(DeviceOptions options);

  // As made; the revision may change later (Revision).
  const DeviceOptions& Options() const { return m_Options; }
  // The firmware revision the INQUIRY data report; one starting with 'B' is the boot loader's.
  // Without one set here (or in the options) the firmware header in flash decides at power-up:
  // its revision, or the boot loader when the image is not whole. A revision set here stands
  // until the flash is written or the boot mode changed.
  void SetRevision(std::string revision);
  std::string Revision();

  // ---- Flash and boot loader (FlashCommands.cpp) ----
  bool InBootLoader();
  // The flash memories (the caller holds no lock of the device's: tests and tools only).
  const SimFlash& Flash() const { return *m_Flash; }
  void SetFlashFault(const FlashFault& fault);
  // A problem met loading the state file (the factory state was used instead), else empty.
  const std::string& StateProblem() const { return m_StateProblem; }

  Session OpenSession();
  // Keeps the session's memory of data in for the next session.
  void CloseSession(Session& session);

  // One command block. dataInCapacity bounds the data returned. A READ of image data may put its
  // bytes straight into room (at most dataInCapacity long), the reply's own, instead of dataIn.
  ScsiOutcome Execute(Session& session, std::span<const uint8_t> cdb, wire::StiDirection direction,
                      std::span<const uint8_t> dataOut, uint32_t dataInCapacity, std::span<uint8_t> room = {});
  // The still-image driver's escapes (the flat forms).
  EscapeResult Escape(Session& session, uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out);

  // Control.
  bool PressButton(PanelKey key);
  bool SetJobDigit(uint8_t digit);
  // ---- Operator panel: job keys and the host's key lock ----
  bool SetJobKeys(uint8_t bits);  // 0-7
  uint16_t LockedPanelKeys();
  // ---- Plugging and service data (Connection.cpp) ----
  void SetPlugged(bool plugged);
  bool Plugged();
  // ---- Re-enumeration (Reenumerate.cpp) ----
  // How long the device stays off the list after a reset or an initialisation (FF C7, FF FC).
  void SetReenumerateMs(uint32_t ms);
  uint32_t ReenumerateMs();
  // Sets a service-data field in its bank and keeps it.
  void SetServiceField(wire::ServiceField field, uint32_t value);
  void LoadSheets(uint32_t count);
  void SetReady(bool ready);
  void InjectHardwareError(uint16_t code, uint32_t diagnostic);
  void SetBusy(uint8_t bits);
  // The next command other than REQUEST SENSE ends in CHECK CONDITION with this sense.
  void InjectSense(const wire::SenseData& sense);
  // What READ of the colour-mode result answers for the two sides of the current page.
  void SetColorResult(bool front, bool back);
  // What READ of the size detection (data type 0x80) answers.
  void SetSizeResult(const SizeResult& result);
  // The gamma table last sent for a channel identification (identity until one is sent).
  std::array<uint8_t, 256> GammaTable(uint16_t identification);
  // The scan settings as the device holds them: a scan-mode page by its code, a window by its
  // identifier, the adjust page; nothing until one is received.
  std::optional<std::array<uint8_t, wire::kScanModePageSize>> ScanModePage(uint8_t code);
  std::optional<std::array<uint8_t, wire::kWindowPageSize>> Window(uint8_t identifier);
  std::optional<std::array<uint8_t, wire::kAdjustPageSize>> AdjustPage();
  // The position function of the last OBJECT POSITION; the STOP BATCH requests received.
  std::optional<uint8_t> LastObjectPosition();
  // The white plate lies in the paper path (fed by OBJECT POSITION, not yet ejected).
  bool PlateInPath();
  // A person puts the white plate into the path by hand, or takes it out.
  void SetPlateInPath(bool inPath);
  uint32_t StopBatchRequests();
  // The window identifiers of the last SCAN; empty until one is received.
  std::vector<uint8_t> LastScanWindows();
  // Whether a batch runs (GET SCANNER STATUS tells it).
  void SetBatchRunning(bool running);
  // The light curve in the flash (sensor/LightCurveMemory.h) under a new time stamp, its values
  // kept (0xFFFFFFFF: the region erased, no curve).
  void SetLightCurveStamp(uint32_t stamp);
  // ---- sensor (simulator/sensor/) ----
  // A physical sensor for calibration (nothing: the ideal sensor, pages as rendered).
  void SetSensorProfile(std::optional<sensor::SensorProfile> profile);
  // The value of every light-curve entry (its scale, 1024, corrects nothing): the curve in the
  // flash is rewritten with it, and the next curve a stamp makes gets it.
  void SetLightCurveValue(uint32_t value);
  // What wears on a physical sensor; the next calibration measures it.
  void SetSensorFaults(const sensor::SensorFaults& faults);
  // Columns of a physical sensor that no longer answer their LED (nothing: every column answers).
  void SetDeadColumns(std::optional<sensor::DeadColumns> dead);
  sensor::SensorState SensorState();
  // Device memory reads (3B) of the light curve received so far.
  uint32_t LightCurveReads();
  // ---- Device memory, 3B and 3C (DeviceMemory.cpp) ----
  static constexpr uint32_t kWorkRamAddress = 0x00001000;
  static constexpr uint32_t kWorkRamSize = 0x1000;
  static constexpr uint32_t kFlashWindowAddress = 0x10000000;
  static constexpr uint32_t kFlashWindowSize = 0x01000000;
  std::array<uint8_t, kWorkRamSize> WorkRamContents();
  DeviceStatus Status();
  // The newest kReceivedLogMax commands received since the last clearing; `dropped`: how many
  // older ones the log no longer holds.
  std::vector<ReceivedCommand> Received(uint32_t* dropped = nullptr);

  // ---- Colour lattice and CHECK SCAN SIZE (Lattice.cpp) ----
  // The lattice point (i, j, k), 0..8 each: 0x00BBGGRR as the sensor reports it.
  static uint32_t LatticePoint(int i, int j, int k);
  // The bytes of the last cell list sent for a side and colour type (29 drop-out, 60 emphasis).
  std::optional<std::vector<uint8_t>> LatticeList(bool back, uint8_t colorType);
  // Whether each side's next size check finds a mismatch.
  void SetScanSizeMismatch(bool front, bool back);
  void ClearReceived();

  // ---- The service tool's vendor sub-codes (Vendor.cpp) ----
  void SetFirmwareModules(std::vector<FirmwareModule> modules);
  // What the imprinter status (0xD6) reports: whether a head is fitted and its 16 V is on.
  void SetImprinter(bool head, bool power);
  // The discharge modes (0xCC) received, oldest first.
  std::vector<uint8_t> ImprinterDischarges();
  // The feeder's and the imprinter's registration pairs as kept (0x47/0x48).
  std::array<uint16_t, 2> Registration(bool imprinter);

  // ---- scanning (simulator/scan/Feeder.h) ----
  // Puts a sheet into the tray behind those already there.
  void LoadSheet(const scan::Sheet& sheet);
  void ClearTray();
  size_t SheetsInTray();
  // Faults of the next batches.
  void SetScanScript(const scan::ScanScript& script);
  // Sheets the current or last batch fed.
  uint32_t PagesFed();
  // Each sheet a batch feeds takes this long on the process clock (0: at once).
  void SetFeedPace(uint32_t ms);

  // ---- The paper path (Mechanics.cpp) ----
  PaperPathState Mechanics();
  // Opened or closed now; either way an opening that was due is called off.
  void SetCoverOpen(bool open);
  // A person holds a key, switch or sensor of the status word for forMs milliseconds of the
  // device's clock from now (0 lets it go).
  void HoldInput(HeldInput input, uint32_t forMs);
  // The cover opens at the `reads`-th status read from now that finds a motor running (while the
  // sheet moves, not before); 0 calls it off.
  void OpenCoverAfterMotorReads(uint32_t reads);
  // Every sheet stops at `step` of the paper path (PaperPath::kJam...); -1: no jam.
  void SetPaperJam(int step);

  // ---- The service tool's scan set-up (ToolScanSetup.cpp) ----
  std::array<uint8_t, kToolAdjustDataSize> ToolAdjustDataBlock();
  // The imprinter page 0x34 last defined, and the imprint text it carried.
  std::optional<std::array<uint8_t, kToolImprinterPageSize>> ToolImprinterScanMode();
  std::string ImprintText();
  // The light-adjustment block last written (zeros before).
  std::array<uint8_t, kLightAdjustmentSize> LightAdjustmentBlock();
  // ---- Scripted captures (CaptureScript.cpp) and the front end's registers (FrontEnd.cpp) ----
  // From now on every calibration SCAN takes the next capture of the script.
  void SetCaptureScript(CaptureScript script);
  // The script's captures taken so far.
  uint32_t CannedCapturesTaken();
  // ---- The paper path's calibration values (PaperPathValues.cpp) ----
  std::array<uint8_t, kDoubleFeedBlockSize> DoubleFeedBlock();
  uint16_t FeedSensorReference();
  uint8_t DoubleFeedEmitter();
  bool DoubleFeedAdjustMode();
  // ---- The analog sensor block, 0x29 (Analog.cpp) ----
  // A steady level, or with forMs a level held for that long of the device's clock from now.
  void SetAnalogValue(AnalogValue which, uint8_t value, std::optional<uint32_t> forMs = std::nullopt);

 private:
  struct Request {
    Session& session;
    std::span<const uint8_t> cdb;
    std::span<const uint8_t> dataOut;
    // Where data in may go in place, and how much went there (ScsiOutcome::placed).
    std::span<uint8_t> room = {};
    size_t* placed = nullptr;
  };
  using Result = std::optional<wire::SenseData>;  // nothing: GOOD
  using Handler = Result (Device::*)(const Request&, std::vector<uint8_t>& dataIn);

  struct CommandSpec {
    uint8_t opcode;
    const char* name;
    uint8_t cdbLength;
    bool answeredWhenNotReady;  // also exempt from an injected hardware error
    Handler handler;
  };
  static const CommandSpec* FindCommand(uint8_t opcode);

  Result TestUnitReady(const Request&, std::vector<uint8_t>&);
  Result RequestSense(const Request&, std::vector<uint8_t>&);
  Result Inquiry(const Request&, std::vector<uint8_t>&);
  Result ModeSelect(const Request&, std::vector<uint8_t>&);
  Result ReserveUnit(const Request&, std::vector<uint8_t>&);
  Result ReleaseUnit(const Request&, std::vector<uint8_t>&);
  Result ReceiveDiagnosticResults(const Request&, std::vector<uint8_t>&);
  Result Read10(const Request&, std::vector<uint8_t>&);
  Result Send10(const Request&, std::vector<uint8_t>&);
  Result GetScanMode(const Request&, std::vector<uint8_t>&);
  Result DefineScanMode(const Request&, std::vector<uint8_t>&);
  Result SetWindow(const Request&, std::vector<uint8_t>&);
  Result SetAdjustData(const Request&, std::vector<uint8_t>&);
  Result ObjectPosition(const Request&, std::vector<uint8_t>&);
  Result StopBatch(const Request&, std::vector<uint8_t>&);
  Result Scan(const Request&, std::vector<uint8_t>&);
  Result GetScannerStatus(const Request&, std::vector<uint8_t>&);
  // Device memory (DeviceMemory.cpp).
  using WorkRam = std::array<uint8_t, kWorkRamSize>;
  static WorkRam FreshWorkRam();
  Result ReadDeviceMemory(const Request&, std::vector<uint8_t>&);
  Result WriteDeviceMemory(const Request&, std::vector<uint8_t>&);
  Result ReadFlashWindow(const Request&, std::vector<uint8_t>&);
  Result Service(const Request&, std::vector<uint8_t>&);
  // LOCK KEY (0xE2) and UNLOCK KEY (0xE3): a 2-byte key mask out.
  Result KeyLock(const Request&, std::vector<uint8_t>&);
  // Data type 3 with a lattice colour type in byte 4 (Lattice.cpp).
  static bool IsLatticeRequest(std::span<const uint8_t> cdb);
  Result ReadLattice(const Request&, std::vector<uint8_t>&);
  Result SendLattice(const Request&, std::vector<uint8_t>&);
  Result CheckScanSize(const Request&, std::vector<uint8_t>&);
  // The service tool's vendor sub-codes; nothing for the others (Vendor.cpp).
  std::optional<Result> ToolService(const Request& r, std::vector<uint8_t>& dataIn);
  // ---- Flash and boot loader (FlashCommands.cpp) ----
  Result EraseFlash(const Request&, std::vector<uint8_t>&);
  Result WriteFlash(const Request&, std::vector<uint8_t>&);
  Result ReadFlash(const Request&, std::vector<uint8_t>&);
  // FF 65, 66, B2 and B3; nothing for the other service codes.
  std::optional<Result> FlashService(const Request& r, std::vector<uint8_t>& dataIn);
  // The boot loader takes only its own commands, the firmware none of the flash commands: the
  // refusal, or nothing when the command may run.
  Result RefusedInThisMode(std::span<const uint8_t> cdb) const;
  // What the paper path answers a command that moves paper or asks whether it may (TEST UNIT READY,
  // SCAN, READ of image data): the cover open, or a sheet a scan fed stuck at the jam; nothing
  // otherwise, and nothing for any other command (the service tool's mechanics see the cover in
  // the status word).
  Result PaperPathRefusal(std::span<const uint8_t> cdb) const;
  // A scan's read that would feed the next sheet while a jam is set: the sheet stops at the jam and
  // stays in the tray (the operator clears it and lays it back).
  Result JamAtFeed();
  // Power-up (made, plugged in, back from a reset): RAM starts again, and the firmware header (or a
  // revision set from outside) decides what runs.
  void PowerUp();
  // The firmware header (or a revision set from outside) decides what runs.
  void ChooseFirmware();
  // The flash was changed: a revision set from outside no longer stands.
  void FlashChanged();
  // The device restarts and enumerates again: open handles die.
  void Reenumerate();

  // The device's commands the model has nothing to do for: GOOD, nothing stored.
  Result Benign(const Request&, std::vector<uint8_t>&);
  // ---- The service tool's scan set-up (ToolScanSetup.cpp); nothing: not the tool's block ----
  // E0 and E1: the tool's 40-byte block, else the 32-byte page.
  Result AdjustData(const Request&, std::vector<uint8_t>&);
  std::optional<Result> ToolAdjustData(const Request& r, std::vector<uint8_t>& dataIn);
  std::optional<Result> ToolImprinterPage(std::span<const uint8_t> page);
  std::optional<Result> ToolLightAdjustment(const Request& r, std::vector<uint8_t>& dataIn);
  // The tool's adjust block drives the front end's registers (FrontEnd.cpp).
  void ApplyToolAdjustData();
  // FF 10, the front end's registers; the two words of its port and bypass in device memory.
  std::optional<Result> FrontEndService(const Request& r, std::vector<uint8_t>& dataIn);
  std::optional<Result> FrontEndMemory(const Request& r, std::vector<uint8_t>& dataIn);
  // FF 20/21, 4D/4E, 55, 80 (0x50/0x51) and C9; nothing for the others.
  std::optional<Result> PaperPathService(const Request& r, std::vector<uint8_t>& dataIn);
  std::vector<uint8_t> PaperPathValue(const char* name, size_t size, uint8_t factory) const;
  void KeepPaperPathValue(const char* name, std::span<const uint8_t> bytes);
  // What READ 0x99 answers: from the target last written into the double-feed block.
  uint16_t DoubleFeedValue() const;
  std::optional<Result> MechanicsService(const Request& r, std::vector<uint8_t>& dataIn);
  // 0x29; nothing for the other sub-codes.
  std::optional<Result> AnalogService(const Request& r, std::vector<uint8_t>& dataIn);
  // The next canned capture as the calibration lines; false without a script.
  bool RenderCannedCapture(const scan::RawGeometry& geometry);
  // The white reference seen through the white plate while it lies in the paper path.
  bool RenderPlateCapture(const scan::RawGeometry& geometry);
  // The scan set-up (windows, scan-mode pages, the tool's blocks) into the state file when it
  // changed, and back from it at power-on.
  void KeepScanSetup();
  void RestoreScanSetup();

  // ---- scanning ----
  // A READ of the data types the feeder answers (image, readiness, size and paper-size results);
  // nothing for the others.
  std::optional<Result> ReadScanData(const Request& r, std::vector<uint8_t>& dataIn);
  void StartFeeder(uint8_t windowIdentifier);
  // A calibration scan (dark or light) over the device's windows: its raw lines, read by READ.
  void StartCalibrationScan(bool lampsOn);
  std::optional<Result> ReadCalibrationLines(uint32_t length, std::vector<uint8_t>& dataIn);

  EscapeResult ScsiEscape(Session& session, std::span<const uint8_t> in, std::span<uint8_t> out);
  uint32_t StatusWord() const;
  void Log(std::span<const uint8_t> cdb, wire::StiDirection direction, uint32_t dataLength,
           std::span<const uint8_t> dataOut, const ScsiOutcome& outcome);
  void Persist();

  const DeviceOptions m_Options;
  std::string m_Revision;  // guarded by m_Lock; what INQUIRY reports
  std::optional<std::string> m_RevisionOverride;  // set from outside; see SetRevision
  bool m_BootLoader = false;
  std::mutex m_Lock;
  StateStore m_Store;
  std::string m_StateProblem;
  std::unique_ptr<SimFlash> m_Flash;
  FlashFault m_FlashFault;
  uint32_t m_FlashWrites = 0;  // since the fault was set
  std::optional<std::pair<uint32_t, uint32_t>> m_ChecksumRange;
  PersistentState m_State;
  Panel m_Panel;
  uint32_t m_Sheets = 0;
  bool m_Ready = true;
  bool m_Plugged = true;
  uint32_t m_PlugGeneration = 0;
  // Re-enumeration: off the list until this time of the process clock (m_Lock held).
  void LeaveForReenumeration();
  // A device whose time off the list is over powers up.
  void ReturnIfDue();
  bool PresentLocked();
  uint32_t m_ReenumerateMs = kDefaultReenumerateMs;
  uint32_t m_FeedPaceMs = 0;
  std::optional<uint64_t> m_ReturnAtMs;
  std::optional<uint16_t> m_HardwareError;
  std::optional<wire::SenseData> m_InjectedSense;
  std::map<uint16_t, std::array<uint8_t, 256>> m_Gamma;
  bool m_ColorFront = false;
  bool m_ColorBack = false;
  SizeResult m_SizeResult;
  uint32_t m_Diagnostic = 0;
  uint16_t m_UnitsDivisor = 0;
  std::optional<uint32_t> m_ReservedBy;
  // Power-up: the first GET SCAN MODE reports the reset.
  bool m_ResetPending = true;
  std::map<uint8_t, std::array<uint8_t, wire::kScanModePageSize>> m_ScanModePages;
  std::map<uint8_t, std::array<uint8_t, wire::kWindowPageSize>> m_Windows;
  std::optional<std::array<uint8_t, wire::kAdjustPageSize>> m_AdjustPage;
  std::optional<uint8_t> m_ObjectPosition;
  uint32_t m_StopBatchRequests = 0;
  std::vector<uint8_t> m_ScanWindows;
  bool m_BatchRunning = false;
  sensor::SensorModel m_Sensor;
  uint32_t m_CurveValue = sensor::kLightCurveScale;  // for the curves the controls write
  uint32_t m_LightCurveReads = 0;
  WorkRam m_WorkRam = FreshWorkRam();
  std::vector<uint8_t> m_CalibrationLines;  // the raw stream of the last calibration scan
  size_t m_CalibrationPosition = 0;
  bool m_CalibrationPending = false;
  std::optional<CaptureScript> m_CaptureScript;
  size_t m_CaptureNext = 0;
  bool m_PlateInPath = false;
  uint32_t m_NextSession = 1;
  // The data-in memory of closed sessions, for the next ones: a client that opens the device for
  // each batch does not fault its large reads' memory in again.
  std::vector<std::vector<uint8_t>> m_SpareDataIn;
  uint32_t m_Commands = 0;
  std::deque<ReceivedCommand> m_Received;
  uint32_t m_ReceivedDropped = 0;
  scan::Feeder m_Feeder;
  PaperPath m_PaperPath;
  // A sheet a scan fed stopped at the jam; cleared with the jam.
  bool m_ScanSheetJammed = false;
  HeldInputs m_HeldInputs;

  // The service tool's blocks.
  std::array<uint8_t, kToolAdjustDataSize> m_ToolAdjustData{};
  std::array<uint8_t, kToolImprinterPageSize> m_ToolImprinterPage{};
  std::string m_ImprintText;
  std::array<uint8_t, kLightAdjustmentSize> m_LightAdjustment{};
  bool m_LightAdjustmentWritten = false;
  bool m_ToolAdjustDataWritten = false;
  // The last adjust data came from the service tool (its 40-byte form), not the virtual scanner's
  // calibration: the batch that follows is the tool's.
  bool m_ToolAdjustedLast = false;

  // Colour lattice lists by (back side, colour type); the sides' size-check answers.
  std::map<std::pair<bool, uint8_t>, std::vector<uint8_t>> m_LatticeLists;
  bool m_ScanSizeMismatch[2] = {};

  // The service tool's vendor sub-codes.
  std::vector<FirmwareModule> m_Modules;
  bool m_ImprinterHead = false;
  bool m_ImprinterPower = false;
  std::vector<uint8_t> m_Discharges;
  bool m_DoubleFeedAdjustMode = false;
  AnalogBlock m_Analog;
};

}  // namespace m470sim
