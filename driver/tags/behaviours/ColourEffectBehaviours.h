#pragma once
// The colour-effect list of the settings dialogs: one value, colour << 16 | the number of the tag
// it sets (DropOut 1410, ColorEmphasis 1823, EmbossEnhance 1886; 0 none), over three settings
// that exclude each other. A custom colour chosen while a settings dialog is open asks for the
// colour in the maker's colour dialog first; the dialog is shown once per choice, whatever the
// number of windows the choice reaches.

#include <cstdint>

#include "driver/tags/TagBehaviourC.h"

namespace coloureffect {
inline constexpr int32_t kDropOut = 1410;
inline constexpr int32_t kColorEmphasis = 1823;
inline constexpr int32_t kEmboss = 1886;
inline constexpr int32_t kCustomColour = 4;
// The windows a write reaches (the driver's all-windows setter's scopes).
inline constexpr int32_t kCurrentWindows = 0;
inline constexpr int32_t kFrontWindows = 1;
inline constexpr int32_t kBackWindows = 2;

// The colour the dialog gave for a custom choice, kept while a repeated request could not open
// the dialog again: a choice written window by window asks once and every window takes the answer.
struct DialogAnswerC {
  int32_t value = 0;
  int32_t colour = 0;
  int32_t range = 0;
  int64_t atMs = -1;  // clock milliseconds of the answer; -1: none
};

// ColorEffect's value of the three settings in the current window.
int32_t ValueOf(const CatalogueTagI& tag);
// Sets the three settings (and, after the colour dialog, the custom colour and range) for the
// windows of the scope. A dialog that fails or is cancelled throws its code; nothing is set then.
void Apply(CatalogueTagI& tag, int32_t value, int32_t scope, DialogAnswerC& answer);
}  // namespace coloureffect

// ColorEffect: choices merged from the three settings, each setting's own off value left out.
class ColorEffectBehaviourC final : public TagBehaviourC {
 public:
  static constexpr int32_t kMaxChoices = 16;
  uint32_t Slots() const override { return kAvailable | kChoices | kGetLong | kSetLong | kChoiceText; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
  // The text of a value ("unknown" for none of the list's).
  static const char* TextOf(const CatalogueTagI& tag, int32_t value);

 private:
  coloureffect::DialogAnswerC m_Answer;
};

// ColorEffectFront and ColorEffectBack: ColorEffect of the side's first window; a write reaches
// every window of the side.
class ColorEffectSideBehaviourC final : public TagBehaviourC {
 public:
  explicit ColorEffectSideBehaviourC(bool back) : m_Back(back) {}
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;

 private:
  bool m_Back;
  coloureffect::DialogAnswerC m_Answer;
};

// DropOutRange: a range the colour dialog hands back lands on the tag's step inside its limits.
class DropOutRangeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  // The value on the range's step nearest to `value`, inside the range.
  static int32_t Snapped(const CatalogueTagI& tag, int32_t value);
};

// CustomDropoutDialogFrontEnabled and CustomDropoutDialogBackEnabled: the "Setting..." button of a
// side is offered while that side drops out or emphasises the custom colour.
class CustomDropoutDialogEnabledBehaviourC final : public TagBehaviourC {
 public:
  explicit CustomDropoutDialogEnabledBehaviourC(bool back) : m_Back(back) {}
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;

 private:
  bool m_Back;
};
