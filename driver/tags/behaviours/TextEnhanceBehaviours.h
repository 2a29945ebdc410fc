#pragma once
// The application's text-enhancement switch: a view of FilterTextEnhancedEx that leaves out the
// high-speed mode, which only changes how the device reads.

#include <cstdint>
#include <vector>

#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;
struct DriverMembersC;

// FilterTextEnhancedEx: the text-enhancement switch. A model with automatic exposure, or whose
// start found automatic brightness among the device's capabilities, keeps the switch as a value of
// its own; otherwise the switch is BrightnessAuto under another name. It is offered where the start
// found automatic brightness or the device reads in the high-speed mode, and not outside black and
// white while a basic dialog is open. A change clears the preference selection; every set tells the
// scan panel of brightness and contrast, whose sources follow the switch.
class FilterTextEnhancedExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kGetLong | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  // Text enhancement on in the high-speed mode; on in a mode from high-speed to the hardest.
  static bool IsEnhanceMode2(const OxaDriverC& driver);
  static bool IsEnhanceMode2To4(const OxaDriverC& driver);
};

class FilterTextEnhancedBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kGetLong | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// The modes a model offers, in the order the lists show them: its default mode, high-speed,
// advanced II, the hardest; with none of them, the default mode alone.
std::vector<int32_t> TextEnhancedModes(const DriverMembersC& m);

// The text-enhancement mode: one of the modes the model offers (a set to any other is refused).
// The hardest mode reads as the advanced one on a device that cannot tell them apart.
class FilterTextEnhancedModeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kGetLong; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
};

// Whether the page pass has a binariser for a text-enhancement mode: the high-speed mode only
// changes how some devices read, and this model has no such reading.
bool IsTextEnhancedModeDone(int32_t mode);

// Whether FilterTextEnhancedMode offers a value: a set to another is refused.
bool IsTextEnhancedModeOffered(const OxaDriverC& driver, int32_t mode);

// FilterTextEnhancedModeDlg: the dialogs' text-enhancement list, "None" (-1) before the default
// mode, advanced II and high-speed where the model offers them; a mode chosen switches text
// enhancement on, "None" switches it off.
class FilterTextEnhancedModeDlgBehaviourC final : public TagBehaviourC {
 public:
  static constexpr int32_t kNone = -1;
  uint32_t Slots() const override { return kChoices | kGetLong | kSetLong | kChoiceText; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};
