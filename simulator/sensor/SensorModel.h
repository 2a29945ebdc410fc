#pragma once
// The M-470's contact image sensor and its analog front end, as the calibration sees them.
//
// Per side s, colour channel c and column x (12-bit levels, clamped to 0..4095):
//   raw = A(g) x (dark(x) + kOffsetStep x (offset - 128) + light)
//   A(g) = 79 / (79 - g)                       gain register g (78 at most)
//   x C(k) = (335 - g) / (335 - k)             the tool's channel gain k (0..255), a trim on
//                                              the register: unity when k = g (the tool's lamp
//                                              adjustment sends both alike) and for the virtual
//                                              scanner, whose page has no channel gain (k := g)
//   light = resp_c(x) x P_c x reflectance      colour window: the channel's own LED pair
//   light = sum over c of resp_c(x) x P_c x r  gray window: all three pairs light together, or
//                                              the pairs a drop-out or emphasis colour leaves lit
// P_c is the mean of the channel's LED and opposite LED powers; resp_c(x) varies from column to
// column (about +-15 %), as does dark(x), so shading has work to do. The offset step and the gain
// factor are the inverses of the virtual scanner's register formulas, so that one adjustment step
// lands on its target. At 600 dpi a column gets half the light of a 300 dpi column.
//
// An ideal sensor (the default) leaves page levels as the page has them: dark scans read 0 and the
// white reference reads full scale. A physical sensor is switched on for calibration tests; its
// faults (an aged lamp, a drifted dark level or amplification) make the next calibration work.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/sensor/Lamps.h"
#include "wire/ScanSettingsPages.h"

namespace m470sim::sensor {

// The sensor lights red, green and blue one after the other within each line time while the sheet
// moves on by a line, so in a colour scan channel c of a line shows the sheet kColourLagLines[c]
// lines further on than the line's start, at whatever resolution the lines are read. Gray lights
// the three together and has no lag. The virtual scanner's colour-gap correction undoes exactly
// this.
inline constexpr std::array<double, 3> kColourLagLines{0.0, 1.0 / 3, 2.0 / 3};

struct SensorProfile {
  double darkLevel = 150.0;        // mean dark level at gain 0, offset 128
  double darkSpread = 20.0;        // +- around it, column by column
  std::array<double, 3> response{1.2, 1.0, 0.9};  // levels per LED power unit at 300 dpi, r g b
  double responseSpread = 0.15;    // +- fraction, column by column
  uint32_t seed = 7;
};

// What wears or drifts on a physical sensor after its calibration: the lamps give less light than
// when new, the analog front end's dark level and amplification move. None of them touch an
// ideal sensor.
struct SensorFaults {
  uint32_t lampPercent = 100;  // light of every LED, percent of a new lamp (1..100)
  int32_t darkShift = 0;       // levels added to every column's dark level (at gain 0)
  uint32_t gainPercent = 100;  // amplification, percent of what the gain register asks (50..200)
};

// Columns of one side's one colour that do not answer their LED: they read the dark level however
// the LED lights them. Columns count across the side's line at the capture's resolution, in the
// sensor's own order (as the tool's unpacked captures lay out each side).
struct DeadColumns {
  uint32_t side = 0;    // 0 front, 1 back
  uint32_t colour = 0;  // 0 red, 1 green, 2 blue
  uint32_t first = 0;
  uint32_t count = 0;
  bool operator==(const DeadColumns&) const = default;
};

// The sensor as a person checks it: its kind, what wears on it, the registers last set and the
// light curve in memory.
struct SensorState {
  std::optional<SensorProfile> profile;
  SensorFaults faults;
  std::optional<DeadColumns> dead;
  wire::AdjustFields adjust;
  uint32_t curveStamp = 0;
  uint32_t curveValue = 0;
};

class SensorModel {
 public:
  static constexpr uint32_t kFullScale = 4095;
  // Levels one offset register step moves at gain 0.
  static constexpr double kOffsetStep = 4096.0 * (3762.0 / 25.0) / (1980.0 * 79.0);

  // Turns the physical model on (a profile) or off (nothing: the ideal sensor).
  void SetProfile(std::optional<SensorProfile> profile) { m_Profile = profile; m_Columns.clear(); }
  bool Physical() const { return m_Profile.has_value(); }
  const std::optional<SensorProfile>& Profile() const { return m_Profile; }
  void SetFaults(const SensorFaults& faults) { m_Faults = faults; }
  const SensorFaults& Faults() const { return m_Faults; }
  // A physical sensor's columns that no longer answer their LED (nothing: all answer).
  void SetDeadColumns(std::optional<DeadColumns> dead) { m_Dead = dead; }
  const std::optional<DeadColumns>& Dead() const { return m_Dead; }
  // The registers of SET ADJUST DATA; the channel gains follow the gain registers (unity trim).
  void SetAdjust(const wire::AdjustFields& fields) {
    m_Adjust = fields;
    m_ChannelGain = {fields.front.gain, fields.back.gain};
  }
  // The service tool's channel gain of each side (front, back), which its adjust block carries
  // beside the gain register.
  void SetChannelGains(const std::array<uint8_t, 2>& gains) { m_ChannelGain = gains; }
  const std::array<uint8_t, 2>& ChannelGains() const { return m_ChannelGain; }
  const wire::AdjustFields& Adjust() const { return m_Adjust; }

  // Turns one side's line of reflectance levels (planes x px values, full scale 255 for 8-bit and 4095 for 12-bit streams) into raw
  // 12-bit levels in place; lamps off reads the dark level. The ideal sensor passes the levels on,
  // or 0 with the lamps off.
  // A physical sensor's levels come out at the stream's depth (8 bits: the high 8 of 12).
  // `grayLamps` are the pairs a gray reading lights (Lamps.h).
  void Expose(uint32_t side, uint32_t planes, uint32_t px, uint32_t xres, uint32_t bits, bool lampsOn,
              uint16_t* levels, uint8_t grayLamps = kAllLamps) const;

 private:
  struct Column {
    double dark;
    std::array<double, 3> response;
  };
  const std::vector<Column>& Columns(uint32_t px) const;

  std::optional<SensorProfile> m_Profile;
  SensorFaults m_Faults;
  std::optional<DeadColumns> m_Dead;
  wire::AdjustFields m_Adjust{.front = {.gain = 0, .offset = 128, .leds = {}},
                              .back = {.gain = 0, .offset = 128, .leds = {}}};
  std::array<uint8_t, 2> m_ChannelGain{};
  // Columns of both sides for the last width asked; rebuilt when the width changes.
  mutable std::vector<Column> m_Columns;
  mutable uint32_t m_ColumnsPx = 0;
};

}  // namespace m470sim::sensor
