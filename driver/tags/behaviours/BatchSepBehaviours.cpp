/*
 * Controls batch separation: which ways of separating are possible, how the partition tags and
 * DetectJobSep follow each other, and how a request for the separation dialog is taken.
 * TagBatchPartition holds the choice, and TagBatchPartitionEx reads and writes its low 16 bits.
 * Setting the partition writes DetectJobSep raw, while setting DetectJobSep checks the extended
 * partition and falls back to 0 without one. The dialog tag works differently: its value is
 * checked against an address left in the member block, and the request found there is kept for
 * LastRequest before the dialog opens.
 */
#include "driver/tags/behaviours/BatchSepBehaviours.h"

#include <cstring>
#include <vector>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/tags/behaviours/SourceBehaviours.h"
#include "driver/tags/behaviours/SourceFeedCommon.h"
#include "platform/ui/Window.h"

using namespace sourcefeed;

namespace {

constexpr int32_t kPartitionNone = 0;
constexpr int32_t kPartitionAuto = 1;
constexpr int32_t kPartitionPanel = 2;
constexpr int32_t kJobSepPatchCode = 2;
constexpr int32_t kPartitionMask = 0xFFFF;
// The scan-panel flag that gives the panel its separation key.
constexpr uint32_t kScanPanelSeparation = 1u << 2;

struct PartitionLabelC {
  int32_t value;
  const char* text;
};

constexpr PartitionLabelC kPartitionLabels[] = {
    {.value = 0, .text = "None"},
    {.value = 1, .text = "Auto"},
    {.value = 2, .text = "Panel"},
    {.value = 0x10000, .text = "Patchcode"},
    {.value = 0x10001, .text = "Auto and Patchcode"},
    {.value = 0x10002, .text = "Panel and Patchcode"},
};

struct SeparationC {
  bool panel = false;
  bool patch = false;
};

SeparationC PossibleSeparation(const CatalogueTagI& tag) {
  const DriverMembersC& m = tag.Members();
  SeparationC s;
  // Panel separation needs device support plus one of two signs: PanelMode being available, or bit
  // 2 of the panel flags. Patch separation is ruled out by a flatbed document place or by
  // NotSeparateButton being 1.
  s.panel = m.m_PanelSeparationSupported != 0 &&
            (TagAvailable(tag, "PanelMode") || (m.m_ScanPanelFlags & kScanPanelSeparation) != 0);
  s.patch = m.m_PatchSeparationSupported != 0 && tag.LongOf("NotSeparateButton") != 1 &&
            tag.LongOf("DocumentPlace") != kPlaceFlatbed;
  return s;
}

// DetectJobSep is never offered to an application: its class's own value is written and read.
SDKTagBaseC* JobSep(const CatalogueTagI& tag) { return tag.Find("DetectJobSep"); }

SDKTagBaseC* Partition(const CatalogueTagI& tag) { return tag.Find("TagBatchPartition"); }

}  // namespace

// ---- DetectJobSep ----

SDKChoicePtrC DetectJobSepBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  if (ScanTypeBehaviourC::GetEffectiveScanType(tag.Driver()) == kScanTypeFlatbed) return ListOf(tag, {0});
  return ListOf(tag, {0, kJobSepPatchCode});
}

void DetectJobSepBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  const int32_t before = tag.BaseGetLong(i);
  tag.RuleSetLong(i, value);
  // Job separation runs only with a batch partition: without one (the extended partition reads 0,
  // and this family has no patch-code partition to choose) the value returns to 0.
  SDKTagBaseC* const extended = tag.Find("TagBatchPartitionEx");
  // Tested after the write, so a refused value is stored briefly and then replaced. Setting 2 from
  // 0 without a partition ends at 0 and sends no notice, because the comparison below sees only
  // the net change. If the extended tag is not found, the value stays.
  if (value != 0 && extended && extended->GetLong(0) == 0) {
    WriteTraceLog("DetectJobSep: no batch partition, job separation stays off");
    tag.BaseSetLong(i, 0);
  }
  if (tag.BaseGetLong(i) != before) NoticeB(tag);
}

// ---- TagScanWaitDlg ----

bool TagScanWaitDlgBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  return sourcefeed::TagAvailable(tag, "TagScanWait") && tag.LongOf("DocumentPlace") != kPlaceFlatbed;
}

// ---- TagBatchPartition ----

bool TagBatchPartitionBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  const SeparationC s = PossibleSeparation(tag);
  if (!s.panel && !s.patch) return false;
  return tag.LongOf("ManualFeedEx") != 0;
}

SDKChoicePtrC TagBatchPartitionBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const SeparationC s = PossibleSeparation(tag);
  // None is always present, so the list is never empty. Panel separation alone gives 0 and 2, and
  // both kinds give 0, 1 and 2.
  std::vector<SDKLongC> values{kPartitionNone};
  if (s.patch) values.push_back(kPartitionAuto);
  if (s.panel) values.push_back(kPartitionPanel);
  return ListOf(tag, values);
}

void TagBatchPartitionBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  tag.RuleSetLong(i, value);
  // DetectJobSep is written raw because its own SetLong would read the partition back and could
  // undo the value. A job separation that is already nonzero is left alone; 0 becomes 2 when a
  // partition is chosen.
  if (SDKTagBaseC* const jobSep = JobSep(tag)) {
    if (value == kPartitionNone) {
      jobSep->SetLongRaw(0, 0);
    } else if ((value == kPartitionAuto || value == kPartitionPanel) && jobSep->GetLongRaw(0) == 0) {
      jobSep->SetLongRaw(0, kJobSepPatchCode);
    }
  }
  NoticeB(tag);
}

// ---- TagBatchPartitionEx ----

bool TagBatchPartitionExBehaviourC::IsAvailable(const CatalogueTagI& tag) const {
  SDKTagBaseC* const partition = Partition(tag);
  return partition && partition->IsAvailable();
}

SDKChoicePtrC TagBatchPartitionExBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  SDKTagBaseC* const partition = Partition(tag);
  return partition ? partition->GetChoices() : ListOf(tag, {0});
}

int32_t TagBatchPartitionExBehaviourC::GetLong(const CatalogueTagI& tag, int32_t) const {
  // The mask drops the patch-code bit: 0x10002 reads as 2, and 0x10000 reads as 0, which
  // DetectJobSep takes as no partition.
  return tag.LongOf("TagBatchPartition") & kPartitionMask;
}

void TagBatchPartitionExBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // Goes through the partition's ordinary SetLong, so DetectJobSep is adjusted as for a direct
  // set.
  if (SDKTagBaseC* const partition = Partition(tag)) partition->SetLong(0, value & kPartitionMask);
}

const char* TagBatchPartitionExBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t mask) const {
  if (mask != 0) return tag.BaseChoiceText(k, mask);
  const SDKChoicePtrC choices = tag.Tag().GetChoices();
  // Without a choice list the value is -1, which matches no label and gives "unknown". Labels are
  // matched on the whole value, so 1 and 0x10001 have different texts.
  const int32_t value = choices ? SDKStdChoiceLong(choices.Get(), k) : -1;
  for (const PartitionLabelC& label : kPartitionLabels) {
    if (label.value == value) return SDKStdTranslate(&tag.Driver(), label.text);
  }
  return SDKStdTranslate(&tag.Driver(), "unknown");
}

// ---- TwainBatchsepDlg ----

void TwainBatchsepDlgBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // The tag's value holds 32 bits; the request's whole address came with the message.
  const uintptr_t pending = tag.Members().m_PendingBatchSepRequest.exchange(0);
  // The exchange empties the slot, so an address is used at most once, even when this test rejects
  // it. Only the low 32 bits can be compared: a pending 0x100002000 matches a value of 0x2000.
  if (pending == 0 || static_cast<int32_t>(pending) != value) return;
  const auto* const request = reinterpret_cast<const ExtendedBatchSepRequest*>(pending);
  // The size is checked before other fields are read. A mismatch leaves the previously kept
  // request in place.
  if (request->size != kRequestSize) {
    WriteTraceLogF("TwainBatchsepDlg: request of size %u ignored", request->size);
    return;
  }
  m_HasRequest = true;
  m_Owner = platform::ui::IsWindow(request->owner) ? request->owner : platform::ui::GetActiveWindow();
  m_Title.clear();
  if (request->title) {
    // Looking one character past the limit tells a title that just fits from one that is too long.
    // The longer one is left empty, not cut. The text is copied, so m_Title does not depend on the
    // caller's memory.
    const size_t length = strnlen(request->title, kMaxTitle + 1);
    if (length <= kMaxTitle) m_Title.assign(request->title, length);
  }
  WriteTraceLog("TwainBatchsepDlg: EXTENDEDBATCHSEPDIALOG requested");
  // The dialog's own failures are shown to the person in its error box; the request was taken.
  tag.Driver().DoDialog(m_Owner, kDialogName, 0);
}

bool TwainBatchsepDlgBehaviourC::LastRequest(platform::ui::HWND* owner, std::string* title) const {
  // Without a request the outputs are left untouched. Either pointer may be null if the caller
  // does not want that part.
  if (!m_HasRequest) return false;
  if (owner) *owner = m_Owner;
  if (title) *title = m_Title;
  return true;
}

TwainBatchsepDlgBehaviourC* TwainBatchsepDlgBehaviourC::Of(OxaDriverC& driver) {
  auto* const tag = dynamic_cast<CatalogueTagI*>(driver.Tags().Find("TwainBatchsepDlg"));
  return tag ? dynamic_cast<TwainBatchsepDlgBehaviourC*>(tag->Behaviour()) : nullptr;
}
