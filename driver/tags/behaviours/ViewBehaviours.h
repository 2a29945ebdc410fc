#pragma once
// Views the catalogue itself specifies: the gamma factor in tenths, the margin as one number, and
// the front and back views of a per-window tag.

#include "driver/tags/TagBehaviourC.h"

// GammaFactorLong: GammaFactor times ten, truncated; a write sets GammaFactor to value/10.
class FactorTenthsBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// MarginLengthEx: 0 while Margin is off, else Marginmm; writing 0 turns Margin off, any other
// value turns it on and becomes Marginmm.
// Its choices read as Marginmm's, in the user's unit.
class MarginLengthBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong | kChoiceText; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};

// The value of a per-window tag at the front window (|Window|, 1 while Window is 0) or at the
// back window (-|Window|, -1), read without moving Window; a view that sets its side writes the
// value into every window of that side (the current one alone while Window selects one).
class SideViewBehaviourC final : public TagBehaviourC {
 public:
  SideViewBehaviourC(const char* viewed, bool back, bool setsSide = false)
      : m_Viewed(viewed), m_Back(back), m_SetsSide(setsSide) {}
  uint32_t Slots() const override { return m_SetsSide ? kGetLong | kSetLong : kGetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;

 private:
  const char* m_Viewed;
  bool m_Back;
  bool m_SetsSide;
};
