#pragma once
// Behaviours of the tags that place and size the scan area and give its resolution: the inch tags
// of the area and their pixel twins, the margin texts in the user's unit, the margin switch, the
// device's option units, the resolutions, and the scan orientation of the maker's dialogs.
//
// The area is kept in inches in 16-bit rationals (what the device's window takes); values that
// depend on the page size go through the page-size conversions (PageSizeServiceI). A change of a
// value the user set clears the preference selection; a changed resolution also reaches the scan
// panel and tells the page size to recompute.

#include <cstdint>

#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;

// The page-size tag's conversions between the stored inch values and the device's values, and its
// recompute after a resolution change. The page-size selector gives its own; the standard one
// stores what the device uses and has nothing to recompute.
class PageSizeServiceI {
 public:
  virtual ~PageSizeServiceI() = default;
  virtual SDKRatC ToDevice(const SDKRatC& stored) const { return stored; }
  virtual SDKRatC FromDevice(const SDKRatC& device) const { return device; }
  virtual void Recompute() {}
};
PageSizeServiceI& PageSizeService(OxaDriverC& driver);

// A rational brought into 16 bits: both parts halved together (integer division) while either lies
// outside -32768..32767, then normalised.
SDKRatC FitRational16(const SDKRatC& value);

enum class AreaPart { kXPosition, kYPosition, kWidth, kLength };

// XPositionInch, YPositionInch, ImageWidthInch, ImageLengthInch.
class AreaInchBehaviourC final : public TagBehaviourC {
 public:
  explicit AreaInchBehaviourC(AreaPart part) : m_Part(part) {}
  uint32_t Slots() const override { return kAvailable | kChoices | kSetRat | kRestore | kText; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) override;
  void RestoreValue(CatalogueTagI& tag) override;
  const char* GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const override;
  void SetTextAt(CatalogueTagI& tag, int32_t i, const char* text, int32_t mask) override;

 private:
  AreaPart m_Part;
};

// XPosition, YPosition, ImageWidth, ImageLength: the standard pixels while the inch tag is
// available; otherwise the position offers 0 and the size the inch value in pixels.
class AreaPixelBehaviourC final : public TagBehaviourC {
 public:
  explicit AreaPixelBehaviourC(AreaPart part) : m_Part(part) {}
  uint32_t Slots() const override { return kChoices; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;

 private:
  AreaPart m_Part;
};

// The device's value of an area part, and the part set from one (pixels at the part's resolution).
SDKRatC GetAreaDeviceValue(OxaDriverC& driver, AreaPart part, int32_t i);
void SetAreaDeviceValue(OxaDriverC& driver, AreaPart part, int32_t i, const SDKRatC& device);
int32_t GetAreaDevicePixels(OxaDriverC& driver, AreaPart part, int32_t i);
void SetAreaDevicePixels(OxaDriverC& driver, AreaPart part, int32_t i, int32_t pixels);

// Marginmm, BorderMarginMM: a choice in millimetres shown in the user's unit.
class MarginTextBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoiceText; }
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};

// A millimetre value in the unit Units selects (0 pixels at XResolution, 1 inches, 2 centimetres,
// 3 points, else millimetres), in the calling thread's rotating label buffers.
const char* MarginText(const CatalogueTagI& tag, int32_t millimetres);

// Margin: offered on models with the margin feature while the device does not deskew.
class MarginBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

// OptionUnit: the device's four option units as bits 0-3, read-only.
class OptionUnitBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong | kRestore; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI&, int32_t, int32_t) override {}
  void RestoreValue(CatalogueTagI& tag) override;
};

// XResolution and YResolution.
class ResolutionBehaviourC final : public TagBehaviourC {
 public:
  explicit ResolutionBehaviourC(bool y) : m_Y(y) {}
  uint32_t Slots() const override {
    return m_Y ? kChoices | kSetRat | kRestore : kChoices | kSetRat | kRestore | kChoiceText | kText;
  }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetRat(CatalogueTagI& tag, int32_t i, const SDKRatC& value) override;
  void RestoreValue(CatalogueTagI& tag) override;
  // The choices read "%d dpi"; the value's own text stays the number applications read.
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
  const char* GetText(const CatalogueTagI& tag, int32_t i, int32_t mask) const override;
  void SetTextAt(CatalogueTagI& tag, int32_t i, const char* text, int32_t mask) override;
  // What follows a changed resolution: the page size recomputes, and an image type whose X and Y
  // must be equal has YResolution follow.
  void ResolutionChanged(CatalogueTagI& tag);

 private:
  bool m_Y;
};

// OxaScanOrientation: DataOrientation as an orientation code (1 upright, 2 a quarter right, 3 half,
// 4 a quarter left); the page is turned clockwise by that many quarters.
class OxaScanOrientationBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};
