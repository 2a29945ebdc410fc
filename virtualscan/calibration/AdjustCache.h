#pragma once
// COxaAdjustCache: the last calibration result and the scan conditions it was made for, one half
// for feeder scans and one for platen scans. A result is reused while it is younger than the span
// and every side in use still has the same window width, left edge, resolutions and samples per
// pixel (and, in one-sample scans, the same drop-out and emphasis colours). Storing one half
// clears the other.
//
// The age is measured on the monotonic clock (platform/time/Clock.h): a change of the wall clock or
// of daylight saving time neither keeps a stale result nor throws away a fresh one.

#include <array>
#include <cstdint>

#include "virtualscan/cdb/AdjustPages.h"

class COxaSetting;

class COxaAdjustCache {
 public:
  explicit COxaAdjustCache(const COxaSetting& setting) : m_Setting(setting) {}

  // The half of the current Platen setting is empty or at least spanSeconds old.
  bool IsExpired(uint32_t spanSeconds) const;
  // The stored page into data when every side in use matches; false at the first mismatch.
  bool Restore(COxaAdjustData& data) const;
  void Store(const COxaAdjustData& data);

 private:
  struct SideConditions {
    bool valid = false;
    uint32_t width = 0, ulx = 0, xres = 0, yres = 0, spp = 0, dropout = 0, emphasis = 0;
    bool operator==(const SideConditions&) const = default;
  };
  struct Half {
    std::array<SideConditions, 2> sides{};
    COxaAdjustData data;
    bool stored = false;
    uint64_t timeMs = 0;
  };
  SideConditions Record(uint32_t side) const;
  uint32_t SidesInUse() const;
  const Half& Current() const;

  const COxaSetting& m_Setting;
  std::array<Half, 2> m_Halves;  // feeder, platen
};
