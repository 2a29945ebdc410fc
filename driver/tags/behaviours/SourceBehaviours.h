#pragma once
// Behaviours of the tags that say where the paper comes from and which sides are read: the
// internal DocumentPlace and ScanningSide, the ISIS ScanType and the TWAIN views. Each offers only
// what the device's document sources allow (OxaDriverC::GetDocumentSources), and a value outside
// its choices is not stored, so that what a tag reads is what the settings file keeps.
//
// ScanType keeps its own value: the framework's restore stores it directly, and ScanningSide is
// not saved, so a ScanType read back from DocumentPlace and ScanningSide would lose duplex on every
// restore. Setting ScanType writes the two internal tags as well.
//
// Until the device's capability set is chosen, nothing is known of its sources: the rows' own
// rules (and the standard class's, for ScanType) stand, and the start settles the values.

#include "driver/tags/TagBehaviourC.h"

// DocumentPlace: 0 automatic, 1 flatbed, 2 feeder.
class DocumentPlaceBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kChoices | kSetLong; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// ScanningSide: 0 simplex, 1 duplex.
class ScanningSideBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetLong; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
};

// ScanType (1300): 0 automatic, 2 flatbed, 3 feeder, 4 feeder duplex.
class ScanTypeBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetLong | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 3; }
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
