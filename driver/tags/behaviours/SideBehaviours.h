#pragma once
// Behaviours of the side and page-type tags: FrontBack, DuplexOrientation and the reversed display
// views of the page-type amount and threshold.

#include "driver/tags/TagBehaviourC.h"

struct DriverMembersC;

// FrontBack: a write sets the front and not-reversed flags of the member block, not the tag; a
// read derives the page flow's front and back flags from TagReadPage and answers the front one.
class FrontBackBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// DuplexOrientation (1843): where the model has it, while the direction is not recognised.
class DuplexOrientationBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

// A display value that runs opposite to the stored one: display d stores M - d + 1.
class ReversedViewBehaviourC final : public TagBehaviourC {
 public:
  struct Limits {
    const char* viewed;
    int32_t DriverMembersC::*minimum;
    int32_t DriverMembersC::*maximum;
    int32_t DriverMembersC::*step;
    int32_t DriverMembersC::*def;
    int32_t DriverMembersC::*count;
  };
  explicit ReversedViewBehaviourC(const Limits& limits) : m_Limits(limits) {}
  uint32_t Slots() const override { return kChoices | kGetLong | kSetLong; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;

 private:
  const Limits& m_Limits;
};

extern const ReversedViewBehaviourC::Limits kPageTypeAmountView;
extern const ReversedViewBehaviourC::Limits kPageTypeThresholdView;
