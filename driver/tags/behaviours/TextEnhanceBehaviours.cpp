#include "driver/tags/behaviours/TextEnhanceBehaviours.h"

#include <vector>

#include "driver/core/DriverMembersC.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/behaviours/BrightnessBehaviours.h"
#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/stdtags/SDKStdTagC.h"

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

// ---- FilterTextEnhancedModeDlg ----

SDKChoicePtrC FilterTextEnhancedModeDlgBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  std::vector<SDKLongC> values{SDKLongC(kNone)};
  if (tag.Members().m_TextEnhanceSupported != 0) {
    values.emplace_back(kDefaultTextEnhanceMode);
    values.emplace_back(kAdvancedIIMode);
  }
  return SDKStdOwnedList(values, kNone, tag.ChoiceManager());
}

int32_t FilterTextEnhancedModeDlgBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  return tag.LongOf("FilterTextEnhancedEx") != 0 ? tag.LongOf("FilterTextEnhancedMode") : kNone;
}

void FilterTextEnhancedModeDlgBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  if (value < 0) {
    brightness::SetValidated(tag, "FilterTextEnhancedEx", 0);
    return;
  }
  brightness::SetValidated(tag, "FilterTextEnhancedMode", value);
  if (tag.LongOf("FilterTextEnhancedEx") == 0) brightness::SetValidated(tag, "FilterTextEnhancedEx", 1);
}

// The modes' names are FilterTextEnhancedMode's own.
const char* FilterTextEnhancedModeDlgBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k,
                                                               int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  if (!choices || k < 0 || k >= choices->GetCount()) IsisThrow(ERR_BAD_ARGUMENT);
  const int32_t value = choices->GetLong(k);
  if (value < 0) return SDKStdTranslate(&tag.Driver(), "None");
  if (const auto* const mode = dynamic_cast<const CatalogueTagI*>(tag.Find("FilterTextEnhancedMode"))) {
    const tagrow::TextRule& texts = mode->Row().texts;
    for (int32_t n = 0; n < texts.count; ++n) {
      if (texts.labels[n].value == value) return SDKStdTranslate(&tag.Driver(), texts.labels[n].text);
    }
  }
  return SDKStdTranslate(&tag.Driver(), "unknown");
}
