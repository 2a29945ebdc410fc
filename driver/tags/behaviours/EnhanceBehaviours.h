#pragma once
// Behaviours of the image-enhancement tags: edge and colour emphasis, colour dropout with its side
// views, punch holes, moire, image quality, dust and notch erasure, the median filter, enhanced
// colour, transparency and ground-colour removal, page rotation, direction recognition, the custom
// colour dialog request and the E document switch. Each decides from the member block's switches,
// the image type and the other settings whether its function is offered.

#include <array>

#include "driver/tags/TagBehaviourC.h"
#include "driver/tags/behaviours/ViewBehaviours.h"
#include "framework/values/SDKLongC.h"

class OxaDriverC;

// The driver's dialog checks: a basic settings dialog, a more-settings dialog.
bool IsBasicDialogOpen(const CatalogueTagI& tag);
// Stores the value and, when it changed, clears the preference selection.
void StoreWithNotice(CatalogueTagI& tag, int32_t i, int32_t value);

class EdgeEmphasisBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

// EdgeEmphasisEx: the intensity while EdgeEmphasis is on, else the model's off value; a write turns
// EdgeEmphasis on with that intensity.
class EdgeEmphasisExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

class ColorEmphasisBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kGetLong | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;

 private:
  // The listed colours; a set borrows them for as long as the tag lives.
  mutable std::array<SDKLongC, 8> m_Colours{};
};

// DropOut itself (side = the window's), or its front or back view.
class DropOutBehaviourC final : public TagBehaviourC {
 public:
  enum class Side { kWindow, kFront, kBack };
  explicit DropOutBehaviourC(Side side) : m_Side(side), m_View("DropOut", side == Side::kBack, true) {}
  uint32_t Slots() const override {
    return m_Side == Side::kWindow ? kAvailable | kChoices | kSetLong : kAvailable | kChoices | kGetLong | kSetLong;
  }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override { return m_View.GetLong(tag, i); }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;

 private:
  bool Back(const CatalogueTagI& tag) const;
  Side m_Side;
  SideViewBehaviourC m_View;
};

// A switch whose write clears the preference selection when it changes (TagDeleteHole).
class NoticeSwitchBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kSetLong; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override { StoreWithNotice(tag, i, value); }
};

// Offered always (MedianFilter).
class AlwaysOfferedBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
};

class MoireRemoveBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override { StoreWithNotice(tag, i, value); }
};

class ImageQualityBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override {
    return kAvailable | kChoices | kGetLong | kSetLong | kDisabled;
  }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override { StoreWithNotice(tag, i, value); }
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
};

// TagGomiErase (dust) and TagNotchErase.
class EraseBehaviourC final : public TagBehaviourC {
 public:
  explicit EraseBehaviourC(bool notch) : m_Notch(notch) {}
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;

 private:
  bool m_Notch;
};

// FilterEnhancedColor: FilterEnhancedColorFeeder, or FilterEnhancedColorFlatbed while DocumentPlace
// is 1; FilterEnhancedColorInternal: FilterEnhancedColor below 600 dpi.
class EnhancedColorBehaviourC final : public TagBehaviourC {
 public:
  enum class Kind { kSelector, kFeeder, kFlatbed, kInternal };
  explicit EnhancedColorBehaviourC(Kind kind) : m_Kind(kind) {}
  uint32_t Slots() const override {
    switch (m_Kind) {
      case Kind::kSelector:
        return kGetLong | kSetLong;
      case Kind::kInternal:
        return kAvailable | kGetLong | kSetLong;
      default:
        return kAvailable;
    }
  }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;

 private:
  const char* Target(const CatalogueTagI& tag) const;
  Kind m_Kind;
};

class GroundColorRemoveBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

class TransparencyTypeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

// The rotation of the current page-size entry: stored by PageSize, not by the tag.
class RotationPageBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

class RecognizeDirectionBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// CustomDialog: the application hands the address of a request record; the result of the last
// request reads back.
class CustomDialogBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI&, int32_t) const override { return m_Result; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;

 private:
  int32_t m_Result = 0;
};

// E_DocumentTag: the storage's own accessors.
class PlainValueBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};
