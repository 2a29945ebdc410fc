#pragma once
// Behaviours of the tags that say where the paper comes from and which sides are read. The internal
// DocumentPlace and ScanningSide hold the state; ScanType (ISIS), TagReadPage and ScanSide (the
// maker's dialogs and panel) and the TWAIN views translate it, and setting any of them rewrites the
// others. Each offers only what the device's document sources allow (OxaDriverC::GetDocumentSources),
// and a value outside its choices changes nothing, so that what a tag reads is what was set.
//
// ScanType also keeps its own value: the framework's restore stores it, and ScanningSide is not
// saved, so a restore of ScanType writes DocumentPlace and ScanningSide again from the restored
// value (a ScanType only read back from them would lose duplex on every restore).
//
// Until the device's capability set is chosen, nothing is known of its sources: the rows' own
// rules (and the standard class's, for ScanType) stand, and the start settles the values.

#include "driver/tags/TagBehaviourC.h"

class OxaDriverC;

// DocumentPlace: 0 automatic, 1 flatbed, 2 feeder.
class DocumentPlaceBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kSetLong | kRestore; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;
};

// ScanningSide: 0 simplex, 1 duplex.
class ScanningSideBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetLong | kRestore; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  void RestoreValue(CatalogueTagI& tag) override;
};

// ScanType (1300): 0 automatic, 2 flatbed, 3 feeder, 4 feeder duplex. Its first value is the view;
// further values an application gives it are kept as they are.
class ScanTypeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override {
    return kAvailable | kChoices | kGetLong | kSetLong | kDisabled | kRestore | kPanelAvailable;
  }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 3; }
  void RestoreValue(CatalogueTagI& tag) override;
  bool IsPanelAvailable(const CatalogueTagI& tag) const override;

  // The scan type the scan works with: automatic and flatbed read as feeder while a manual or
  // panel feeding is chosen.
  static int32_t GetEffectiveScanType(const OxaDriverC& driver);
  // An application's set that keeps manual feeding: while automatic or flatbed is read with a
  // feeding other than standard, 3 changes nothing and 2 first returns to standard feeding.
  static void SetLongKeepManual(OxaDriverC& driver, int32_t i, int32_t value);
  // After a settings file stored ScanType's value directly: DocumentPlace and ScanningSide follow it.
  static void FollowStoredValue(OxaDriverC& driver);
};

// TwainScanTypeAuto (2175): 1 while DocumentPlace is automatic on a device with both sources.
class TwainScanTypeAutoBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kGetLong | kSetLong | kResetAll; }
  // A view keeps no value: its reset leaves DocumentPlace to its own.
  bool ResetAllToDefault(CatalogueTagI& tag) override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// TwainDocumentPlace (2177): DocumentPlace, with the automatic place named by the one source.
class TwainDocumentPlaceBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kGetLong | kSetLong | kResetAll; }
  // A view keeps no value: its reset leaves DocumentPlace to its own.
  bool ResetAllToDefault(CatalogueTagI& tag) override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// TagReadPage (the read-page selector, 2122 to the panel): bit 0 back first, bit 1 duplex, bit 2
// blank-page skip, 16 flatbed, 32 automatic; a view of ScanType, ReverseScanType and TagBlankSkip.
// A back-first value is offered only while ReverseScanType can say so.
class TagReadPageBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override {
    return kAvailable | kChoices | kGetLong | kSetLong | kChoiceText | kDisabled | kPanelAvailable | kResetAll;
  }
  // A view keeps no value: its reset leaves ScanType and the others to their own.
  bool ResetAllToDefault(CatalogueTagI& tag) override;
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
  bool IsPanelAvailable(const CatalogueTagI& tag) const override;
};

// ScanSide: 0 simplex, 2 duplex, 4 and 6 blank-page skip, 8 folio, 16 flatbed, 32 automatic; a
// view of ScanType, TagSpreadSize and TagBlankSkip.
class ScanSideBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override {
    return kAvailable | kChoices | kGetLong | kSetLong | kChoiceText | kDisabled | kRestore | kPanelAvailable | kResetAll;
  }
  // A view keeps no value: its reset leaves ScanType and the others to their own.
  bool ResetAllToDefault(CatalogueTagI& tag) override;
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
  int32_t GetDisabledValue(const CatalogueTagI& tag) const override;
  void RestoreValue(CatalogueTagI& tag) override;
  bool IsPanelAvailable(const CatalogueTagI& tag) const override;
};
