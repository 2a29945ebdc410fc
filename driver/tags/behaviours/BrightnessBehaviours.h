#pragma once
// Behaviours of the brightness tags: BrightnessAuto is offered and ranged by the automatic-
// brightness record of the image type in use.

#include "driver/tags/TagBehaviourC.h"

class BrightnessAutoBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 0; }
};
