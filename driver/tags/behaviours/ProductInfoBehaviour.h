#pragma once
// ScannerProductInfo: the started device's vendor and product, as its INQUIRY data gives them.

#include <string>

#include "driver/tags/TagBehaviourC.h"

class ProductInfoBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetAscii; }
  const char* GetAscii(const CatalogueTagI& tag) const override;

 private:
  mutable std::string m_Text;
};
