#pragma once
// Behaviours of batch separation: TagBatchPartition (none, automatic, panel) with its extended
// view, the ISIS job separation it switches (DetectJobSep, never offered on its own), the scan-wait
// dialog's availability and the TWAIN batch-separation request.
//
// The request (TwainBatchsepDlg, 2171) is an application's record passed by address:
//   {uint32 size = 16; HWND owner; const char* title; uint32 unused}
// Its whole address comes with the set message (the tag's value holds 32 bits); a null address or
// another size is ignored, and the title is taken only when it ends within 1024 characters. The
// driver does not probe the application's memory: the record is its contract with the application.

#include <cstdint>
#include <string>

#include "driver/tags/TagBehaviourC.h"
#include "platform/ui/WindowHandle.h"

class OxaDriverC;

// DetectJobSep (1447): 0 or 2 (patch code), set by TagBatchPartition.
class DetectJobSepBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetLong | kDisabled; }
  bool IsAvailable(const CatalogueTagI&) const override { return false; }
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 0; }
};

// TagScanWaitDlg: TagScanWait for the dialogs, not with the flatbed.
class TagScanWaitDlgBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
};

// TagBatchPartition (1803): 0 none, 1 automatic, 2 panel.
class TagBatchPartitionBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kSetLong | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 0; }
};

// TagBatchPartitionEx: TagBatchPartition in the low 16 bits (the patch-code values above them are
// never offered on this family).
class TagBatchPartitionExBehaviourC final : public TagBehaviourC {
 public:
  uint32_t Slots() const override { return kAvailable | kChoices | kGetLong | kSetLong | kChoiceText | kDisabled; }
  bool IsAvailable(const CatalogueTagI& tag) const override;
  SDKChoicePtrC GetChoices(const CatalogueTagI& tag) const override;
  int32_t GetLong(const CatalogueTagI& tag, int32_t i) const override;
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;
  const char* GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const override;
  int32_t GetDisabledValue(const CatalogueTagI&) const override { return 0; }
};

// The application's batch-separation request, as it lays it out.
struct ExtendedBatchSepRequest {
  uint32_t size;
  platform::ui::HWND owner;
  const char* title;
  uint32_t unused;
};

// TwainBatchsepDlg (2171): an application's request for the batch-separation dialog, shown at once
// (OK keeps what it set, Cancel takes it back).
class TwainBatchsepDlgBehaviourC final : public TagBehaviourC {
 public:
  static constexpr uint32_t kRequestSize = 16;
  static constexpr size_t kMaxTitle = 1024;
  // The dialog a request shows, modal over its owner.
  static constexpr const char* kDialogName = "EXTENDEDBATCHSEPDIALOG";

  uint32_t Slots() const override { return kSetLong; }
  void SetLong(CatalogueTagI& tag, int32_t i, int32_t value) override;

  // The last accepted request: its owner (the application's window, else the active one) and its
  // title (empty without one). False when none was accepted.
  bool LastRequest(platform::ui::HWND* owner, std::string* title) const;
  static TwainBatchsepDlgBehaviourC* Of(OxaDriverC& driver);

 private:
  bool m_HasRequest = false;
  platform::ui::HWND m_Owner{};
  std::string m_Title;
};
