#pragma once
// Behaviour of the eight gamma tables: a reset leaves the identity curve (entry i = i), so that a
// table nobody wrote changes no level.

#include "driver/tags/TagBehaviourC.h"

class GammaTableBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kResetAll; }
  bool ResetAllToDefault(CatalogueTagI& tag) override;
};
