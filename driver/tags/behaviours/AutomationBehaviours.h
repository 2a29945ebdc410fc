#pragma once
// Behaviours of the page automation tags: blank-page skip with its threshold in three scales, the
// automatic size with its method and border mode, the folded spread size, the pre-scan, deskew,
// crop detection and page-type detection. Each keeps its views of one setting consistent and
// decides what is offered from the device's features and the other settings.
//
// The threshold's scales: BlankSkipSlice holds a ratio r; BlankSkipSliceEx and
// BlankSkipSliceCompatible show trunc(r x 1000); BlankSkipSliceNew n is n per mille up to 50 and
// 3n - 100 per mille above. The ratio and the new scale set each other under the member block's
// sync flags, so that neither set comes back to its own tag.

#include <atomic>
#include <string>

#include "driver/tags/TagBehaviourC.h"

namespace automation {
// The new scale as a ratio, and a ratio on the new scale.
SDKRatC NewScaleToRatio(int32_t n);
int32_t RatioToNewScale(const SDKRatC& r);
// Whether the settings dialog of the more settings is open (the dialog mode 2 says so too).
// Text enhancement in its second mode.
bool IsTextEnhanceMode2(const CatalogueTagI& tag);
}  // namespace automation

class TagBlankSkipBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

// BlankSkipCompatible: the older number of TagBlankSkip, with its set.
class BlankSkipCompatibleBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
};

// BlankSkipSlice: the ratio; a set gives BlankSkipSliceNew its value on the new scale.
class BlankSkipSliceBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kSetRat; }
  void SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) override;
};

// BlankSkipSliceNew: the new scale; a set gives BlankSkipSlice its ratio.
class BlankSkipSliceNewBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// BlankSkipSliceEx and BlankSkipSliceCompatible: the ratio in per mille, shown as a percentage.
class BlankSkipPerMilleBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong | kChoiceText; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};

class TagAutoSizeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kSetLong | kRestore; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;
};

// PageSizeEx: the page-size selector of the dialogs, which offers "Auto-detection" besides the page
// sizes while automatic size is available; it reads "Auto-detection" while TagAutoSize is on.
class PageSizeExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kGetAscii | kSetAscii; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  const char* GetAscii(const CatalogueTagI& tag) const override;
  void SetAscii(CatalogueTagI& tag, const char* text) override;

 private:
  mutable std::string m_Text;
};

// TagAutoSizeMedthodEx: 0 for no automatic size, else the method.
class TagAutoSizeMethodExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kGetLong | kSetLong; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// BorderModeMethod: never offered to an application; the methods the model has.
class BorderModeMethodBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices; }
  bool IsAvailable(const CatalogueTagI&) const override { return false; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
};

// BorderMode: 0 the standard page size, else automatic size with that border method.
class BorderModeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong | kChoiceText; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};

class TagSpreadSizeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kGetLong | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// TagPreScan: forced by PrescanMode, remembered as on or off.
class TagPreScanBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kGetLong | kSetLong | kRestore; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;

 private:
  std::atomic<bool> m_On{false};
};

class OxaDeskewBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kGetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
};

// DeskewEx: bit 0 AutoDeskew, bit 1 OxaDeskew.
class DeskewExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kGetLong | kSetLong; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

class CropDetectBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
};

class DetectPageTypeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

// DetectPageTypeAmount and DetectPageTypeThreshold: each choice shown as its number.
class PageTypeLevelBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoiceText; }
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};
