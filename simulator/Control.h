#pragma once
// What a test or a person does to the device besides sending it commands: press a panel key, turn
// the job digit, load the feeder, take the device off line, break it; and what the device can tell
// about itself, including the commands it received.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace m470sim {

enum class PanelKey : uint8_t { Start = 0, Stop = 1 };

struct ReceivedCommand {
  std::vector<uint8_t> cdb;
  uint8_t direction = 0;  // wire::StiDirection
  uint32_t dataLength = 0;
  std::vector<uint8_t> dataOut;  // the first bytes sent with it (at most kReceivedDataMax)
  uint32_t status = 0;           // status word answered
  uint8_t senseKey = 0;          // with status 4: the condition
  uint16_t senseCode = 0;        // ASC x 256 + ASCQ
};
inline constexpr size_t kReceivedDataMax = 256;
inline constexpr size_t kReceivedLogMax = 512;

struct DeviceStatus {
  bool ready = true;
  uint32_t sheets = 0;        // in the tray: loaded, not yet fed
  uint32_t sensorSheets = 0;  // LoadSheets: seen by the paper sensor only, never fed
  uint8_t jobDigit = 0;
  uint8_t busy = 0;
  uint32_t pendingEvents = 0;
  bool startLED = false;
  bool powerLEDBlink = false;
  bool hardwareErrorPending = false;
  uint16_t unitsDivisor = 0;  // from MODE SELECT, 0 until one arrives
  bool reserved = false;
  uint32_t commands = 0;  // received since start
};

// What the device measured of the sheet it scanned, in units of its basic resolution (answered in
// the unit of the last MODE SELECT, as every position the device reports): the
// document's area (answered as not yet measured, width 0, for the first `pendingPolls` reads),
// the reference area that bounds it, and the margins around the document (left, top, right,
// bottom in the four fields).
struct PaperArea {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t length = 0;
};
struct SizeResult {
  PaperArea detected{0, 0, 5104, 8400};
  PaperArea reference{0, 0, 5104, 8400};
  PaperArea margins;
  uint32_t pendingPolls = 0;
};

// The verbs as calls. Each is one request of the verb table (Verbs.h), carried out by the
// simulator in this process or sent to the simulator program.
class Control {
 public:
  virtual ~Control() = default;

  // Each answers false (or nothing) when the request cannot be carried out: a bad argument, or
  // no simulator to carry it out.
  bool PressButton(PanelKey key);
  bool SetJobDigit(uint8_t digit);  // 0-9
  bool SetJobKeys(uint8_t bits);    // 4 MF, 2 count only, 1 new file
  // Unplugged, the device leaves the device list and its opened handles fail; plugged in again it
  // is listed anew (handles from before stay dead).
  bool SetPlugged(bool plugged);
  // Sets service-data fields by their names (wire/ServiceDataPage.h); all or none.
  bool SetServiceData(const std::vector<std::pair<std::string, uint32_t>>& fields);
  // Sheets that only the paper sensor sees, beside the tray's (they have no page and never feed):
  // the paper checks of a driver without a batch.
  bool LoadSheets(uint32_t count);
  bool SetReady(bool ready);
  // The next command other than INQUIRY, REQUEST SENSE and RECEIVE DIAGNOSTIC RESULTS ends in
  // HARDWARE ERROR with this ASC/ASCQ; RECEIVE DIAGNOSTIC RESULTS then reports `diagnostic`.
  bool InjectHardwareError(uint16_t code, uint32_t diagnostic);
  bool SetBusy(uint8_t bits);  // panel busy bits 0-3
  // The next command other than REQUEST SENSE ends in CHECK CONDITION with this sense key and
  // ASC/ASCQ (ASC x 256 + ASCQ).
  bool InjectSense(uint8_t senseKey, uint16_t code);
  // The next command other than REQUEST SENSE ends as a short transfer: ILI with the residue.
  bool InjectShortRead(uint32_t residue);
  // Which sides of the current page the colour-mode result calls colour.
  bool SetColorResult(bool front, bool back);
  // What READ of the size detection answers from now on.
  bool SetSizeResult(const SizeResult& result);
  // The sides on which CHECK SCAN SIZE finds the page other than its scan size, until changed.
  bool SetScanSizeMismatch(bool front, bool back);
  bool SetBatchRunning(bool running);
  bool SetLightCurveStamp(uint32_t stamp);
  std::optional<DeviceStatus> Status();
  std::optional<std::vector<ReceivedCommand>> Received();
  bool ClearReceived();
  // Stops the simulator program (a simulator in this process is not stopped this way).
  bool Stop();

  // One verb request and its reply payload; nothing when the request does not parse or no reply
  // comes.
  virtual std::optional<std::vector<uint8_t>> Call(uint8_t request, std::span<const uint8_t> payload) = 0;
};

}  // namespace m470sim
