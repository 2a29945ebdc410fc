#include "driver/tags/behaviours/TextEnhanceBehaviours.h"

#include "driver/core/DriverMembersC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/behaviours/BrightnessBehaviours.h"

namespace {
// "Text Enhanced": the driver's own binariser, the mode a switch turned on starts from.
constexpr int32_t kDefaultTextEnhanceMode = 0;
constexpr int32_t kHighSpeedMode = 2;
constexpr int32_t kAdvancedIIMode = 3;
constexpr int32_t kHardAdvancedIIMode = 4;
}  // namespace

bool IsTextEnhancedModeDone(int32_t mode) { return mode >= 0 && mode <= kHardAdvancedIIMode && mode != kHighSpeedMode; }

int32_t FilterTextEnhancedModeBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  const int32_t mode = tag.BaseGetLong(i);
  return mode == kHardAdvancedIIMode && tag.Members().m_TextEnhanceMode4 == 0 ? kAdvancedIIMode : mode;
}

bool FilterTextEnhancedBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return tag.Members().m_TextEnhanceSupported != 0 && brightness::IsAvailable(tag, "FilterTextEnhancedEx");
}

int32_t FilterTextEnhancedBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  return tag.LongOf("FilterTextEnhancedEx") != 0 && tag.LongOf("FilterTextEnhancedMode") != kHighSpeedMode ? 1 : 0;
}

void FilterTextEnhancedBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (value != 0 && GetLong(tag, i) == 0) brightness::SetValidated(tag, "FilterTextEnhancedMode", kDefaultTextEnhanceMode);
  brightness::SetValidated(tag, "FilterTextEnhancedEx", value);
}
