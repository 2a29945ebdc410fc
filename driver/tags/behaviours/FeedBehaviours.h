#pragma once
// Behaviours of the feeding tags: scan-ahead, the feeding kind (ManualFeedEx over the internal
// FeedOption and NotSeparateButton), the feeder and its alignment, reverse scanning and the TWAIN
// scan mode. NotSeparateButton also writes the operator panel's MF key and the device's scan mode
// (page 0x32) under the panel lock; its key read is kept for a second per device.

#include <cstdint>

#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;

// ScanAhead (1293).
class ScanAheadBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong | kSetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// ScanAheadEx: ScanAhead's value.
class ScanAheadExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kGetLong; }
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
};

// ManualFeedEx (2140): 0 standard, 1 manual (not separated), 2 panel, 3 automatic feeding.
class ManualFeedExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override {
    return kAvailable | kChoices | kGetLong | kSetLong | kChoiceText | kDisabled | kPanelAvailable;
  }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
  bool IsPanelAvailable(const CatalogueTagI& tag) const override;
};

// ManualFeedDlg: ManualFeedEx for the dialogs, always offered.
class ManualFeedDlgBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI&) const override { return true; }
};

// FeedOption: 0 standard, 2 panel, 3 automatic feeding.
class FeedOptionBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kGetLong | kSetLong | kChoiceText; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
};

// NotSeparateButton: 1 feeds sheets one by one without separating them (the panel's MF key).
class NotSeparateButtonBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetLong | kDisabled | kRestore; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 0; }
  void RestoreValue(CatalogueTagI& tag) override;

  // Whether the operator panel's MF key is on; the panel is read at most once a second per device
  // (read errors count as off).
  static bool ReadKeyState(OxaDriverC& driver);
  // Whether the panel owns the key (the tag then follows it).
  static bool PanelOwnsKey(const OxaDriverC& driver);
};

// Feeder (1283): the standard class's first value alone.
class FeederBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
};

// ReverseScanType (1797): the back side first, on a duplex device with the feature.
class ReverseScanTypeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
};

// TwainScanMode (5363): 1 scans a single page at a time for the TWAIN bridge.
class TwainScanModeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetLong | kDisabled; }
  bool IsAvailable(const CatalogueTagI&) const override { return true; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
};

// TwainScanModeEx: 0 normal, 1 scan ahead, 2 the TWAIN scan mode; a view of ScanAhead and
// TwainScanMode.
class TwainScanModeExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kGetLong | kSetLong | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
};

// FeederAlignment (2143): the model's alignment, or centre (2) on a device that says so.
class FeederAlignmentBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
};
