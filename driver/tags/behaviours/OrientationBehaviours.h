#pragma once
// Behaviours of the orientation tags: DataOrientation (turned for the back side while a page is
// processed), ScanOrientation (which writes PageOrientation) and PageOrientation's reading. Both
// offer their four turns only where the device has orientations (capability 13000) and the model
// switches them on; otherwise upright alone.

#include "driver/tags/TagBehaviourC.h"

// DataOrientation (276).
class DataOrientationBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kGetLong; }
  bool IsAvailable(const CatalogueTagI&) const override { return true; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
};

// ScanOrientation (275).
class ScanOrientationBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kSetLong; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;

 private:
  // Set while the setter writes PageOrientation, which writes this tag again.
  bool m_Setting = false;
};

// PageOrientation: 2 while DataOrientation is 4.
class PageOrientationBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
};
