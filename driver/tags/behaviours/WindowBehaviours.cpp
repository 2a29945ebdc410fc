// The window tags' behaviours, the ExtendedTag request's entry and DisableTags.
#include "driver/tags/behaviours/WindowBehaviours.h"

#include <algorithm>
#include <vector>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/tags/CatalogueTagC.h"
#include "driver/tags/ExtendedTagRequest.h"
#include "framework/choices/SDKChoiceOneC.h"
#include "framework/choices/SDKChoiceRangeC.h"
#include "framework/stdtags/SDKStdTagC.h"

namespace {
// Capability 11100, the driver's numeric capability word; bit 7 offers several windows.
constexpr int32_t kCapsDriverWord = 11100;
// This is bit 7, so a capability word of 0x2080 passes the test while 0x2000 does not.
constexpr int32_t kCapsSeveralWindows = 0x80;
}  // namespace

// Window 0 is the default and stands for both sides. With two back and two front windows the range
// runs -2, -1, 0, 1, 2.
SDKChoicePtrC WindowBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  const DriverMembersC& m = tag.Members();
  // Either sign is enough: the capability bit, or a member block that already names more than one
  // front window.
  if ((tag.Driver().GetCapsLong(kCapsDriverWord, 0) & kCapsSeveralWindows) != 0 || m.m_MaxFrontWindows > 1) {
    return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(-m.m_MaxBackWindows), SDKRatC(m.m_MaxFrontWindows),
                                                SDKRatC(1), SDKRatC(0), 1, tag.ChoiceManager());
  }
  // A device with one window still gets a set with one choice, 0, so callers need no case for an
  // empty set.
  return SDKChoicePtrC::Make<SDKChoiceOneLongC>(0);
}

// The name is found through the choice's value, not its index, because the index of a given window
// moves with the number of back windows. In a range of -2 to 2, index 0 is "Back Window 2", index
// 2 is "Both" and index 4 is "Front Window 2".
const char* WindowBehaviourC::GetChoiceText(const CatalogueTagI& tag, int32_t k, int32_t) const {
  SDKChoicePtrC choices = GetChoices(tag);
  SDKDriverBaseC* driver = &tag.Driver();
  // The names the framework's own Window tag gives; its one window is the front.
  if (choices->GetCount() <= 1) return SDKStdTranslate(driver, "Front");
  // An index outside the set reads as value 0 and so is named "Both".
  const int32_t value = choices->GetCount() > k && k >= 0 ? choices->GetLong(k) : 0;
  // The buffer must outlive the call because its text is handed back. There is one per thread, and
  // the next numbered name on the same thread overwrites it.
  static thread_local char text[64];
  switch (value) {
    case -1:
      return SDKStdTranslate(driver, "Back");
    case 0:
      return SDKStdTranslate(driver, "Both");
    case 1:
      return SDKStdTranslate(driver, "Front");
    default:
      break;
  }
  // The sign is dropped for display, so -3 is shown as "Back Window 3".
  if (value < -1) return SDKStdFillNumbers(text, sizeof text, SDKStdTranslate(driver, "Back Window %d"), {-long(value)});
  return SDKStdFillNumbers(text, sizeof text, SDKStdTranslate(driver, "Front Window %d"), {long(value)});
}

int32_t WindowCountBehaviourC::Largest(const CatalogueTagI& tag) const {
  return m_Back ? tag.Members().m_MaxBackWindows : tag.Members().m_MaxFrontWindows;
}

SDKChoicePtrC WindowCountBehaviourC::GetChoices(const CatalogueTagI& tag) const {
  return SDKChoicePtrC::Make<SDKChoiceRangeC>(SDKRatC(1), SDKRatC(Largest(tag)), SDKRatC(1), SDKRatC(1), 1,
                                              tag.ChoiceManager());
}

// While DetectPageType is on, the answer is 2 whatever is stored. The stored count stays untouched
// and is read again once detection is off; Limit reads it directly for that reason.
int32_t WindowCountBehaviourC::GetLong(const CatalogueTagI& tag, int32_t i) const {
  if (tag.LongOf("DetectPageType") != 0) return 2;
  return tag.BaseGetLong(i);
}

void WindowCountBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  WriteTraceLogF(m_Back ? "WindowCountBack.SetLong(%d)" : "WindowCountFront.SetLong(%d)", value);
  tag.BaseSetLong(i, value);
}

bool WindowCountBehaviourC::ResetAllToDefault(CatalogueTagI& tag) { return tag.BaseResetAll(); }

void WindowCountBehaviourC::SetLongWithLimit(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (tag.Members().m_SingleWindow) return;
  SetLong(tag, i, value);
}

// The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when its upper
// bound is below the lower one. A side with no windows therefore has a limit of 1.
int32_t WindowCountBehaviourC::Limit(const CatalogueTagI& tag) const {
  return std::clamp(tag.BaseGetLong(0), 1, std::max(1, Largest(tag)));
}

// Selects each window of the side in turn through the Window tag and reads DetectPageType for it,
// so Window moves during the call and must be put back on each way out.
int32_t WindowCountBehaviourC::CountUsedWindows(CatalogueTagI& tag) {
  if (tag.Members().m_SingleWindow) return 1;
  SDKTagBaseC* const window = tag.Driver().GetWindowTag();
  SDKTagBaseC* const pageType = tag.Find("DetectPageType");
  if (!window || !pageType) return 1;
  const int32_t saved = window->GetLong(0);
  int32_t count = 0;
  bool pageTypeCounted = false;
  const int32_t n = Largest(tag);
  try {
    for (int32_t k = 1; k <= n; ++k) {
      window->SetLong(0, m_Back ? -k : k);
      if (pageType->GetLong(0) == 1) {
        // Windows that detect the page type share one place in the count. Page types 0, 1, 1, 0
        // over four windows give 3, which a stored count of 2 then cuts to 2.
        if (pageTypeCounted) continue;
        pageTypeCounted = true;
      }
      ++count;
    }
  } catch (...) {
    // An exception from either tag must not leave Window on the one being probed, so the selection
    // is restored before it travels on.
    window->SetLong(0, saved);
    throw;
  }
  window->SetLong(0, saved);
  return std::min(count, Limit(tag));
}

// Once Build has run, outside writes are dropped without an error. Build itself writes through the
// Base calls, which this test does not touch.
void WindowIndexedTagsBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (!m_Built) tag.BaseSetLong(i, value);
}

void WindowIndexedTagsBehaviourC::SetValueCount(CatalogueTagI& tag, int32_t n) {
  if (!m_Built) tag.BaseSetValueCount(n);
}

void WindowIndexedTagsBehaviourC::Build(CatalogueTagI& tag) {
  if (m_Built) return;
  OxaDriverC& driver = tag.Driver();
  // The first call, with no array, just counts; the second fills an array of that size, so both
  // must see the same set of tags.
  const int32_t count = driver.CollectWindowTags(nullptr, true);
  if (count <= 0) {
    // With nothing to list, the tag holds a single 0.
    tag.BaseSetValueCount(1);
    tag.BaseSetLong(0, 0);
  } else {
    std::vector<SDKTagBaseC*> tags(static_cast<size_t>(count));
    driver.CollectWindowTags(tags.data(), true);
    tag.BaseSetValueCount(count);
    for (int32_t k = 0; k < count; ++k) tag.BaseSetLong(k, tags[static_cast<size_t>(k)]->GetNumber());
  }
  // Set last, so that an exception during the build leaves the list open to another attempt.
  m_Built = true;
}

void ExtendedTagBehaviourC::SetLong(CatalogueTagI& tag, int32_t, int32_t value) {
  // The tag's value holds 32 bits; the request's whole address came with the message.
  const uintptr_t pending = tag.Members().m_PendingExtendedRequest.exchange(0);
  // The exchange has already emptied the pending slot, so a request runs at most once and a
  // mismatch discards it. The comparison uses the low 32 bits: address 0x120000010 matches value
  // 0x20000010.
  if (pending == 0 || static_cast<int32_t>(pending) != value) return;
  tag.Driver().HandleExtendedTagRequest(reinterpret_cast<ExtendedTagRequest*>(pending));
}

void DisableTagsBehaviourC::SetLong(CatalogueTagI& tag, int32_t i, int32_t value) {
  if (tag.Driver().IsDialogOpen()) return;
  tag.BaseSetLong(i, value);
}

// Goes from the tag's name to its catalogue entry and on to its behaviour; if one of them is
// missing or of another type, nothing is built.
void OxaDriverC::BuildWindowIndexedTags() {
  SDKTagBaseC* const tag = m_Tags.Find("WindowIndexedTags");
  auto* const entry = tag ? dynamic_cast<CatalogueTagI*>(tag) : nullptr;
  auto* const behaviour = entry ? dynamic_cast<WindowIndexedTagsBehaviourC*>(entry->Behaviour()) : nullptr;
  if (behaviour) behaviour->Build(*entry);
}
