#pragma once
// The paper path as the service tool's mechanics commands drive it: the feed (main), pick and
// flatbed motors, the jog motor, the solenoid byte, the sensor LEDs, the cover, and one sheet on
// its way from the tray past the registration sensor and the sensor to the exit. The sheet moves
// one step for every status read while a motor drives it, so the tool's busy loops see the same
// sequence on every machine.

#include <cstdint>

#include "simulator/scan/Feeder.h"

namespace m470sim {

struct MotorState {
  uint16_t speed = 0;  // 0: stopped
  uint8_t mode = 0;    // 0x02 reverse, 0x01 the option
  bool Forward() const { return speed != 0 && (mode & 0x02) == 0; }
  bool operator==(const MotorState&) const = default;
};

struct PaperPathState {
  MotorState main;
  MotorState pick;
  bool flatbed = false;
  uint8_t flatbedMode = 0;
  uint16_t jogSpeed = 0;  // 0: the jog motor stands
  uint8_t switches = 0;   // 0x04 flapper, 0x02 shutter, 0x01 clutch
  uint8_t leds = 0;       // byte 0 of the LED command
  uint8_t ledExtra = 0;   // byte 2
  bool coverOpen = false;
  int sheet = -1;         // steps since the sheet left the tray; -1: no sheet in the path
  int jamAt = -1;         // a jam: every sheet stops at this step until it is cleared; -1: none
  uint32_t coverOpensIn = 0;  // status reads with a motor running until the cover opens; 0: none due
  bool operator==(const PaperPathState&) const = default;
};

class PaperPath {
 public:
  // Steps of the sheet: it clears the feed sensor, reaches the registration sensor and the sensor
  // and leaves the path at these positions; each sensor sees it for kSheetSteps.
  static constexpr int kFeedSensorClear = 3;
  static constexpr int kRegistrationAt = 5;
  static constexpr int kSensorAt = 10;
  static constexpr int kSheetSteps = 40;
  static constexpr int kExitAt = kSensorAt + kSheetSteps + 10;
  // Where a jam holds the sheet: short of the registration sensor (past the feed sensor), or over
  // the sensor.
  static constexpr int kJamBeforeRegistration = kRegistrationAt - 1;
  static constexpr int kJamAtSensor = kSensorAt;

  // Status bytes s0..s3 as one word, s0 the most significant.
  static constexpr uint32_t kStartKey = 0x80000000;     // s0 0x80: a start press waits
  static constexpr uint32_t kStopKey = 0x40000000;      // s0 0x40: a stop press waits
  static constexpr uint32_t kPaperPresent = 0x01000000;  // s0 0x01: paper over the feed sensor
  static constexpr uint32_t kRegistration = 0x02000000;  // s0 0x02
  // The cover's own bit, the one a cover held open shows (HeldInputs.h); s0 0x04 is the door.
  static constexpr uint32_t kCoverOpenS0 = 0x08000000;   // s0 0x08
  static constexpr uint32_t kPowerSwitch = 0x00800000;   // s1 0x80: the on/off switch held (HeldInputs.h)
  static constexpr uint32_t kSheetAtSensor = 0x00000100; // s2 0x01
  static constexpr uint32_t kCoverOpenS3 = 0x00000004;   // s3 0x04

  // One status read: a cover due to open opens, the sheet moves (the pick motor takes the top sheet
  // of the tray into an empty path; a jam holds it), then the word is what the sensors see (the
  // keys and switches a person holds come on top, HeldInputs.h).
  uint32_t ReadStatus(scan::Feeder& tray);

  PaperPathState& State() { return m_State; }
  const PaperPathState& State() const { return m_State; }

 private:
  void Step(scan::Feeder& tray);

  PaperPathState m_State;
};

}  // namespace m470sim
