#pragma once
// The simulator's controls, one row per verb: its command-line option, its request on the socket
// and its handler on the device. The program's command line, the socket server and the client
// (Control) all go through this table; a new verb is a new row and a new request number.
//
// A row's encoder turns the option's value into the request payload; its handler reads the
// payload, acts on the device and writes the reply, which begins with an ok byte (a refusal may
// follow it with its reason as a text); a query's printer shows the rest of the reply to a person.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/Protocol.h"

namespace m470sim {

class Device;
class Simulator;

// Socket requests of the verbs (the still-image messages are below proto::kFirstVerb).
enum class VerbRequest : uint8_t {
  PressButton = 16,          // u8 key
  SetJobDigit = 17,          // u8 digit
  LoadSheets = 18,           // u32 count
  SetReady = 19,             // u8 ready
  InjectHardwareError = 20,  // u16 code, u32 diagnostic
  SetBusy = 21,              // u8 bits
  Status = 22,               // -> status fields
  Received = 23,             // -> u32 count, count x command, u32 older commands not kept
  ClearReceived = 24,
  Stop = 25,                 // the simulator program stops after the reply
  InjectSense = 26,          // u8 key, u16 ASC/ASCQ, u8 ILI, u32 information (residue)
  SetColorResult = 27,       // u8 front, u8 back
  SetBatchRunning = 28,      // u8 running
  SetLightCurveStamp = 29,   // u32 stamp
  SetSizeResult = 30,        // 3 x (i32 x, y, width, length): detected, reference, margins; u32 polls
  // ---- The scan size check ----
  SetScanSizeMismatch = 40,  // u8 front, u8 back
  // ---- Operator panel ----
  SetJobKeys = 41,           // u8 bits
  SetPlugged = 42,           // u8 plugged
  SetServiceData = 43,       // u8 count, count x (text field name, u32 value)
  SetRevision = 44,          // text revision
  SetSecondDevice = 45,      // u8 attached
  // ---- The service tool's vendor sub-codes (VendorVerbs.cpp) ----
  SetFirmwareModules = 80,   // text "NAME:VERSION,..."
  SetImprinter = 81,         // u8 head, u8 16 V
  // The tray.
  LoadTray = 48,             // text description (simulator/scan/TraySheets.h) -> u32 sheets in the tray
  LoadSamples = 49,          // -> u32 sheets in the tray
  ClearTray = 50,            // -> u32 sheets in the tray
  SetScanFaults = 51,        // u32 jam page, u32 bytes before the jam, u32 double-feed page, u32 never-ready page,
                             // u32 hardware-error page, u32 not-ready page
  // ---- The sensor ----
  SetSensor = 65,            // u8 physical, u32 seed
  SetSensorFaults = 66,      // u8 parts (1 lamp, 2 dark, 4 gain), u32 lamp %, i32 dark, u32 gain %
  SetLightCurveValue = 67,   // u32 value
  SensorState = 68,          // -> u8 physical, u32 seed, faults, u32 stamp, u32 value, 2 x registers
  SetCaptureScript = 69,     // text script (CaptureScript.h)
  // ---- Flash ----
  SetFlashFault = 90,        // u8 kind (0 none, 1 unplug, 2 error, 3 drop), u32 the Nth flash write
  // ---- Restarts ----
  SetReenumerateMs = 82,     // u32 milliseconds off the list after a reset
  // ---- The paper path (Mechanics.cpp) ----
  SetCover = 83,             // u8 open
  // ---- Scanning's pace ----
  SetFeedPace = 96,          // u32 milliseconds of the device's clock each sheet takes to feed
  // ---- What the sensors read over time (InputVerbs.cpp) ----
  SetAnalog = 110,           // u8 value (AnalogValue), u8 level, u8 held, u32 milliseconds held
  HoldInput = 111,           // u8 input (HeldInput), u32 milliseconds held
  SetPaperJam = 86,          // u8 place (0 none, 1 before the registration sensor, 2 at the sensor)
  SetCmosFault = 112,        // u8 set, u8 side, u8 colour, u32 first column, u32 count
};

// What a handler acts on: the device, and whether a server serves it. A handler asks the server
// to stop through `stop`; the server stops once the reply is sent.
struct VerbTarget {
  Device& device;
  Simulator* simulator = nullptr;  // the devices beside `device`; null: none can be attached
  bool served = false;
  bool stop = false;
};

enum class VerbValue : uint8_t { None, Optional, Required };
// Setting: also given to a simulator that is about to serve. Running: only to a running one.
enum class VerbScope : uint8_t { Setting, Running };

struct Verb {
  std::string_view option;  // "--job-digit"
  VerbValue value;
  VerbScope scope;
  VerbRequest request;  // rows that share a request share its handler
  std::string_view argument;  // for the help: "=D"
  std::string_view help;      // what it does; lines apart by '\n'
  // The option's value as a payload; false when the value is not valid.
  bool (*encode)(std::optional<std::string_view> value, proto::Writer& payload);
  // Carries the request out; false when the payload does not parse (the request is refused).
  bool (*handle)(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);
  // Shows a query's reply after its ok byte; false when it does not parse. Null: nothing to show.
  bool (*print)(proto::Reader& reply, std::string& text);
};

std::span<const Verb> Verbs();
const Verb* FindVerb(std::string_view option);
const Verb* FindVerb(uint8_t request);

// Runs one verb request on the device: the reply payload, or nothing when the request is unknown
// or does not parse.
std::optional<std::vector<uint8_t>> RunVerb(VerbTarget& target, uint8_t request, std::span<const uint8_t> payload);

// Whether a reply says the verb was carried out (its ok byte is 1).
bool VerbDone(const std::optional<std::vector<uint8_t>>& reply);
// Why a refused verb was refused, when its reply says (a text after the ok byte 0); else "".
std::string VerbRefusal(const std::optional<std::vector<uint8_t>>& reply);

}  // namespace m470sim
