/*
 * Keeps a calibration page together with a snapshot of the window settings it was measured under,
 * and hands it back while the current settings give an equal snapshot. Age and conditions are
 * separate questions: Restore does not look at the time, so a caller has to ask IsExpired as well.
 */
#include "virtualscan/calibration/AdjustCache.h"

#include "platform/time/Clock.h"
#include "virtualscan/settings/OxaSetting.h"

namespace {

constexpr uint64_t kMsPerSecond = 1000;

}  // namespace

uint32_t COxaAdjustCache::SidesInUse() const { return m_Setting.IsDuplex() ? kSideCount : 1; }

const COxaAdjustCache::Half& COxaAdjustCache::Current() const { return m_Halves[m_Setting.IsPlaten() ? 1 : 0]; }

COxaAdjustCache::SideConditions COxaAdjustCache::Record(uint32_t side) const {
  const COxaWindowData& w = m_Setting.Window(SCANNER, side);
  // A unit of 0 is replaced by 1 to avoid dividing by zero.
  const uint64_t mud = m_Setting.GetMUD() != 0 ? m_Setting.GetMUD() : 1;
  SideConditions c;
  c.valid = true;
  const uint64_t xres = w.GetDataContent(WindowField::XResolution);
  c.width = static_cast<uint32_t>(w.GetDataContent(WindowField::Width) * xres / mud);
  c.ulx = static_cast<uint32_t>(w.GetDataContent(WindowField::ULX) * xres / mud);
  c.xres = static_cast<uint32_t>(xres);
  c.yres = w.GetDataContent(WindowField::YResolution);
  c.spp = w.GetDataContent(WindowField::ImageComposition) == COxaWindowData::kCompositionColor ? 3 : 1;
  if (c.spp == 1) {
    c.dropout = m_Setting.GetDropOutColor(SCANNER, side != 0);
    c.emphasis = m_Setting.GetEmphasisColor(SCANNER, side != 0);
  }
  return c;
}

bool COxaAdjustCache::IsExpired(uint32_t spanSeconds) const {
  const Half& half = Current();
  if (!half.stored) return true;
  const uint64_t age = platform::GetClock().NowMs() - half.timeMs;
  return age >= uint64_t{spanSeconds} * kMsPerSecond;
}

bool COxaAdjustCache::Restore(COxaAdjustData& data) const {
  const Half& half = Current();
  // After a simplex calibration the back record is invalid, so a duplex scan is refused here.
  for (uint32_t side = 0; side < SidesInUse(); ++side) {
    if (!half.sides[side].valid || !(half.sides[side] == Record(side))) return false;
  }
  return data.Copy(half.data.Data(), half.data.GetSize());
}

void COxaAdjustCache::Store(const COxaAdjustData& data) {
  for (Half& h : m_Halves) {
    // Wiping the records first keeps an old back side from surviving a simplex store.
    h.sides = {};
    h.stored = false;
  }
  Half& half = m_Halves[m_Setting.IsPlaten() ? 1 : 0];
  half.data.Copy(data.Data(), data.GetSize());
  for (uint32_t side = 0; side < SidesInUse(); ++side) half.sides[side] = Record(side);
  half.timeMs = platform::GetClock().NowMs();
  half.stored = true;
}
