#pragma once
// The scripted sensor: instead of the sensor model, each calibration SCAN (dark, light or the
// adjustment window) is answered with the next canned capture of a script, so that a test knows
// every level the service tool's adjustments compute with. After the last capture the last one
// repeats.
//
// Script text (one item a line; '#' starts a comment; blank lines are skipped):
//   capture                        the next SCAN's lines begin
//   front|back [red|green|blue] LEVEL...
//                                  the side's levels column by column (0..4095, 12-bit), the last
//                                  one repeated to the end of the line; without a colour every
//                                  plane. A gray scan reads the red levels. Columns are the
//                                  sensor's, left to right as the side sees the sheet; every line of
//                                  the capture is the same; a side or plane not given reads 0.
// 8-bit scans read the high 8 bits of each level.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/Protocol.h"
#include "simulator/Verbs.h"

namespace m470sim {

struct CannedCapture {
  // [side][plane]: front 0, back 1; red, green, blue.
  std::array<std::array<std::vector<uint16_t>, 3>, 2> levels;
};

struct CaptureScript {
  std::vector<CannedCapture> captures;
};

// Nothing, with the line and what is wrong with it in `problem`, for a script that does not parse.
std::optional<CaptureScript> ParseCaptureScript(std::string_view text, std::string* problem = nullptr);

// The levels of plane `plane` of a side for a line of px columns, into `out`.
void CannedLevels(const CannedCapture& capture, uint32_t side, uint32_t plane, uint32_t px, uint16_t* out);

// --capture-script=FILE: the file is read where the option is given and travels as its text.
bool EncodeCaptureScript(std::optional<std::string_view> value, proto::Writer& payload);
bool SetCaptureScript(VerbTarget& target, proto::Reader& payload, proto::Writer& reply);

}  // namespace m470sim
