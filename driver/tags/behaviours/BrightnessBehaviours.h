#pragma once
// Behaviours of the brightness tags. One setting seen from several sides: the automatic switch and
// the manual level (with a copy per side), the ISIS, dialog and TWAIN views over them, the
// automatic-exposure adjustment and the text-enhancement levels. The classes keep the views
// consistent and mirror brightness to the device's operator panel.
//
// Re-entry guards and the back switch's running answer belong to the behaviour object, which is
// the tag's own and so one per driver: two drivers never see each other's guards.

#include <atomic>
#include <thread>

#include "driver/tags/TagBehaviourC.h"

// Shared by the brightness and contrast behaviours.
namespace brightness {
// The current Window value.
int32_t Window(const CatalogueTagI& tag);
// The user-preference change notice, and the same followed by a panel push (reason 23).
void Notice(const CatalogueTagI& tag);
void NoticePush(const CatalogueTagI& tag, uint16_t setting);
// Whether another tag is available (false when the driver has none).
bool IsAvailable(const CatalogueTagI& tag, const char* name);
// Another tag set as an application sets it (nothing when the driver has none).
void SetValidated(const CatalogueTagI& tag, const char* name, int32_t value);
// `value`'s own text, or the translated "Auto".
const char* AutoText(const CatalogueTagI& tag);
// A panel-page item written to the device; a device error is traced and dropped.
void SetPanelItem(const CatalogueTagI& tag, uint32_t item, int32_t value);
// The driver's level v on the panel's scale.
int32_t PanelScaled(const CatalogueTagI& tag, int32_t v);
// The position of Dither's current text among its choices, -1 when it is none of them.
int32_t DitherIndex(const CatalogueTagI& tag);
}  // namespace brightness

// BrightnessAuto: offered and ranged by the automatic-brightness record of the image type in use;
// a set copies the side's value and mirrors the switch to the panel.
class BrightnessAutoBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kDisabled | kSetLong | kRestore; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 0; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;
  // The panel's automatic-brightness item, AE level and brightness level for the switch's value.
  static void UpdateDevicePanel(const CatalogueTagI& tag, int32_t value);
};

// BrightnessManual: offered while gamma and automatic brightness are off; a back window reads the
// back level while the back side has its own.
class BrightnessManualBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kGetLong | kSetLong | kRestore; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;

 private:
  void PanelUpdate(CatalogueTagI& tag, int32_t before, int32_t after);
  std::atomic<bool> m_Setting{false};
  std::atomic<bool> m_Restoring{false};
};

// Brightness: "Auto" while the manual level is not offered; its reads are traced.
class BrightnessBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kGetText; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  const char* GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const override;
};

// BrightnessFront and BrightnessBack: -3 for automatic, else the side's manual level.
class BrightnessSideBehaviourC final : public TagBehaviourC {
 public:
  explicit BrightnessSideBehaviourC(bool back) : m_Back(back) {}
  uint32_t Slots() const override { return kGetLong | kSetLong | kGetText; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const override;

 private:
  bool m_Back;
};

// BrightnessBackEnabled: the back side may have its own brightness.
class BrightnessBackEnabledBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;

 private:
  bool Evaluate(const CatalogueTagI& tag) const;
  // The evaluation's running answer, which a call nested in it on the same thread reads.
  mutable std::atomic<bool> m_Result{false};
  mutable std::atomic<std::thread::id> m_Evaluating{};
};

// BrightnessManualBack: unavailable, it reads the text-enhancement level or the front level.
class BrightnessManualBackBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kDisabled; }
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
};

// AEAdjustment: mirrored to the panel's AE item where the panel has automatic brightness.
class AEAdjustmentBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetLong | kRestore; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;

 private:
  std::atomic<bool> m_Restoring{false};
};

// TextEnhanceBrightness and TextEnhanceContrast: offered in the text-enhancement modes that use
// them, 1..255 around 128.
class TextEnhanceLevelBehaviourC final : public TagBehaviourC {
 public:
  explicit TextEnhanceLevelBehaviourC(int32_t firstMode) : m_FirstMode(firstMode) {}
  uint32_t Slots() const override { return kAvailable | kChoices | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 128; }
  // TextEnhanceBrightness as the device takes it: mode 1 maps 0..255 onto 50..-50.
  static int32_t GetDeviceValue(int32_t value, int32_t mode);

 private:
  int32_t m_FirstMode;
};

// FilterAsc: the black-and-white automatic brightness of the ASC filter, a view of BrightnessAuto.
class FilterAscBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kGetLong | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// TwainBrightness: a rational view of BrightnessManual for black and white.
class TwainBrightnessBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kGetRat | kSetRat; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKRatC GetRat(const CatalogueTagI& tag, int32_t i) const override;
  void SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) override;
};
