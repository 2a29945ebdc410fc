#pragma once
// The device's counters: the operator panel's counter and the total counter of the service data.
// A read that fails answers 0; a write goes to the device and its failure is ignored.

#include "driver/tags/TagBehaviourC.h"

class CounterBehaviourC final : public TagBehaviourC {
 public:
  enum class Kind { kPanel, kTotal };
  explicit CounterBehaviourC(Kind kind) : m_Kind(kind) {}
  uint32_t Slots() const override { return kGetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  // The application's new counter value into the device.
  void WriteCounter(CatalogueTagI& tag, int32_t value);

 private:
  Kind m_Kind;
};
