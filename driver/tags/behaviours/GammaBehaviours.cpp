#include "driver/tags/behaviours/GammaBehaviours.h"

#include "driver/tags/CatalogueTagC.h"

bool GammaTableBehaviourC::ResetAllToDefault(CatalogueTagI& tag) {
  const bool result = tag.BaseResetAll();
  SDKTagBaseC& table = tag.Tag();
  const int32_t entries = table.GetValueCount();
  for (int32_t i = 0; i < entries; ++i) table.SetLong(i, i);
  return result;
}
