#pragma once
// The driver that DivOrod builds until the maker's driver exists: the framework with a few tags
// of the kinds the real driver has (per-window values, lists with labels, ranges, rationals,
// texts, an unavailable tag), so that an ISIS application can open it, read, set, list and save
// its settings. It has no device: a page start answers that the feeder is empty.

#include "driver/standin/StandInTags.h"
#include "framework/driver/SDKDriverBaseC.h"

class StandInDriverC final : public SDKDriverBaseC {
 public:
  StandInDriverC();
  ~StandInDriverC() override;

  const char* GetStringResource(uint32_t id) const override;

 private:
  StandInTextTagC m_ScannerId;
  StandInLongTagC m_Window;
  StandInLongTagC m_ScanType;
  StandInLongTagC m_Brightness;
  StandInLongTagC m_Contrast;
  StandInLongTagC m_TextEnhanceBrightness;
  StandInRatTagC m_XResolution;
  StandInTextTagC m_PageSize;
  StandInLongTagC m_JobSepDetected;
  StandInLongTagC m_UseOldAffects;
};
