#include "driver/tags/behaviours/BrightnessBehaviours.h"

#include "driver/core/OxaDriverC.h"
#include "driver/tags/catalogue/CatalogueHelpers.h"

namespace {

constexpr int32_t kBlackAndWhite = 0;

// The record of the image type in use; null for a type without one.
const AutoBrightnessC* RecordOf(const CatalogueTagI& tag, int32_t* type) {
  *type = tag.Driver().GetImageType();
  if (*type < 0 || *type >= static_cast<int32_t>(std::size(tag.Members().m_AutoBrightness))) return nullptr;
  return &tag.Members().m_AutoBrightness[*type];
}

}  // namespace

bool BrightnessAutoBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  if (!tag.BaseAvailable()) return false;
  int32_t type = 0;
  const AutoBrightnessC* const record = RecordOf(tag, &type);
  if (!record) return true;
  if (!record->Enabled) return false;
  if (type == kBlackAndWhite && tag.Members().m_AscSupported) {
    SDKTagBaseC* const asc = tag.Find("FilterAsc");
    return asc && asc->IsAvailable();
  }
  return true;
}

SDKChoicePtrC BrightnessAutoBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  int32_t type = 0;
  const AutoBrightnessC* const record = RecordOf(tag, &type);
  if (!record || !record->Enabled) return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
  return tagrow::RangeSet(tag, record->Minimum, record->Maximum, 1, record->Default);
}
