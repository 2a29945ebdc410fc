/*
 * Reads and writes one of two device counters, as the kind chosen at construction says. Panel
 * calls signal failure by throwing an int, which is caught here; the service data read signals it
 * by its result.
 */
#include "driver/tags/behaviours/CounterBehaviours.h"

#include "driver/core/OxaDriverC.h"
#include "driver/tags/CatalogueTagC.h"

namespace {

constexpr uint32_t kPanelItemCounter = 0x1000000;

}  // namespace

int32_t CounterBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  OxaDriverC& driver = tag.Driver();
  if (m_Kind == Kind::kPanel) {
    try {
      return driver.GetReadPanel().PanelCounter;
    } catch (int) {
      return 0;
    }
  }
  ServiceInfo info;
  return driver.GetServiceData(&info) ? info.PaperSupply : 0;
}

void CounterBehaviourC::WriteCounter(CatalogueTagI& tag, int32_t value) {
  OxaDriverC& driver = tag.Driver();
  if (m_Kind == Kind::kPanel) {
    try {
      driver.SetPanelSetting(kPanelItemCounter, 0, value);
    } catch (int) {
    }
    return;
  }
  ServiceInfo info;
  // The whole record is read first, so its other fields go back as they came.
  if (!driver.GetServiceData(&info)) return;
  info.PaperSupply = value;
  driver.SetServiceData(&info);
}
