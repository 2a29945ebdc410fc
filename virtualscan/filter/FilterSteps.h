#pragma once
// Helpers the filter's steps share: the settings they read, in pixels, and the guard that turns
// a failure thrown inside a chain (a setting that divides by zero, memory) into a failed step.

#include <cstdint>
#include <new>

#include "virtualscan/VsError.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/settings/OxaSetting.h"

namespace vsfilter {

inline uint32_t WindowValue(const COxaSetting& s, uint32_t direction, uint32_t side, WindowField field) {
  return s.Window(direction, side).GetDataContent(field);
}

// The window's extent in pixels: Width × XRes / MUD and Length × YRes / MUD.
inline uint32_t PixelWidth(const COxaSetting& s, uint32_t direction, uint32_t side) {
  return s.GetPixelWidth(side, direction);
}
inline uint32_t PixelLength(const COxaSetting& s, uint32_t direction, uint32_t side) {
  return s.GetPixelLength(side, direction);
}

// a × b / c in 64 bits, truncating; 0 for c = 0 (the settings refuse such pages before here).
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) { return c == 0 ? 0 : a * b / c; }

// Moire reduction the add-on page asks for: 1 high quality, 2 high speed, 0 none.
inline uint32_t ReduceMoireMode(const COxaSetting& s, uint32_t direction) {
  const COxaDefineScanModeData& page = s.AddOn(direction);
  if (page.GetDataContent(ScanModeField::HighQtyReduceMoire)) return 1;
  if (page.GetDataContent(ScanModeField::HighSpdReduceMoire)) return 2;
  return 0;
}

inline bool IsResamplingPass(VSDirection source, VSDirection destination) {
  return source == DRIVER || destination == RESAMPLING;
}

}  // namespace vsfilter

// Runs a chain; what it throws fails it, logged with its code.
template <class Body>
bool GuardedStep(Body&& body) {
  try {
    return body();
  } catch (int code) {
    COxaLog::GetInstance()->Write("Error Number: 0x%08x  Address: 0x%08x", static_cast<unsigned>(code), 0u);
  } catch (const std::bad_alloc&) {
    COxaLog::GetInstance()->Write("Error Number: 0x%08x  Address: 0x%08x", static_cast<unsigned>(kVsUnexpected), 0u);
  }
  return false;
}
