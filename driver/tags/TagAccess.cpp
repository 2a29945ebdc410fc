// The driver's tag access: the extended tag table, the all-windows setters, the window indexes,
// the exchange of two windows' values and the side brightness copies.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagRegistryC.h"

namespace {

using Entry = DriverMembersC::ExtendedTagEntry;

// Puts Window back to a value on leaving the scope, whatever way it is left.
class WindowRestoreC {
 public:
  // The caller reads the value to restore before constructing this. A null window is allowed and
  // turns the destructor into a no-op.
  WindowRestoreC(SDKTagBaseC* window, int32_t value) : m_Window(window), m_Value(value) {}
  ~WindowRestoreC() {
    if (!m_Window) return;
    // An exception leaving a destructor would end the program, so the write goes through
    // IsisGuard.
    IsisGuard([this] { m_Window->SetLong(0, m_Value); });
  }
  // A copy would write Window a second time, at the end of its own scope.
  WindowRestoreC(const WindowRestoreC&) = delete;
  WindowRestoreC& operator=(const WindowRestoreC&) = delete;

 private:
  SDKTagBaseC* m_Window;
  int32_t m_Value;
};

}  // namespace

// ---- Extended tag table ----

void OxaDriverC::AddExtendedTag(SDKTagBaseC* tag, uint32_t id) {
  // Only the low 16 bits of an id count: 0x10005 is stored as 5, and 0x10000 becomes 0 and is
  // ignored. The lookup cuts its id the same way, so both sides agree.
  const auto shortId = static_cast<uint16_t>(id);
  if (shortId == 0 || !tag) return;
  DriverMembersC& m = *pM;
  // A tag enters once: its value set is built again on every start.
  for (int32_t k = 0; k < m.m_ExtendedTagCount; ++k) {
    // Tag and id are compared as a pair, so one tag may stand under several ids.
    if (m.m_ExtendedTags[k].m_Tag == tag && m.m_ExtendedTags[k].m_Id == shortId) return;
  }
  if (m.m_ExtendedTagCount >= m.m_ExtendedTagCapacity) {
    const int32_t capacity = m.m_ExtendedTagCount + 10;
    std::unique_ptr<Entry[]> grown(new (std::nothrow) Entry[static_cast<size_t>(capacity)]);
    // The allocation is checked before any member changes, so a failure leaves the old table, its
    // count and its capacity as they were.
    if (!grown) IsisThrow(ZIZ_ERR_NOMEM);
    for (int32_t k = 0; k < m.m_ExtendedTagCount; ++k) grown[k] = m.m_ExtendedTags[k];
    // The entries must be copied before this move, which frees the old array. With 10 entries in
    // 10 places the new table has 20.
    m.m_ExtendedTags = std::move(grown);
    m.m_ExtendedTagCapacity = capacity;
  }
  m.m_ExtendedTags[m.m_ExtendedTagCount++] = {.m_Tag = tag, .m_Id = shortId};
}

SDKTagBaseC* OxaDriverC::FindExtendedTag(uint32_t id) const {
  const DriverMembersC& m = *pM;
  const auto shortId = static_cast<uint16_t>(id);
  for (int32_t k = 0; k < m.m_ExtendedTagCount; ++k) {
    // The first entry added under an id wins; a different tag added later under the same id is
    // stored but not found here.
    if (m.m_ExtendedTags[k].m_Id == shortId) return m.m_ExtendedTags[k].m_Tag;
  }
  return nullptr;
}

SDKTagBaseC* OxaDriverC::GetExtendedTag(uint32_t id) const {
  SDKTagBaseC* const tag = FindExtendedTag(id);
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  return tag;
}

SDKTagBaseC* OxaDriverC::FindExtendedTagByName(const char* name) const {
  if (!name) return nullptr;
  const DriverMembersC& m = *pM;
  for (int32_t k = 0; k < m.m_ExtendedTagCount; ++k) {
    // The whole name must match, upper and lower case included. Entries hold non-null tags because
    // AddExtendedTag refuses null.
    if (std::string_view(m.m_ExtendedTags[k].m_Tag->GetName()) == name) return m.m_ExtendedTags[k].m_Tag;
  }
  return nullptr;
}

SDKTagBaseC* OxaDriverC::GetExtendedTagByName(const char* name) const {
  SDKTagBaseC* const tag = FindExtendedTagByName(name);
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  return tag;
}

// ---- Windows ----

bool OxaDriverC::IsMultiWindow() const { return pM->m_MaxFrontWindows > 1 || pM->m_MaxBackWindows > 1; }

namespace {

// Runs `set` for the windows of a scope; see SetLongForWindows. Window ends at 0 on every path: a
// failed setter leaves no window selected that later operations would silently address.
template <class F>
void ForWindows(OxaDriverC& driver, SDKTagBaseC* tag, int32_t scope, F&& set) {
  SDKTagBaseC* const window = driver.GetWindowTag();
  // A single plain call suffices when the tag does not vary by window, when there is no Window
  // tag, or when a window is already selected. In that last case the scope is ignored and just the
  // selected window is written.
  if (!window || !tag->HasWindowDimension() || window->GetLong(0) != 0) {
    set();
    return;
  }
  const int32_t front = driver.Members()->m_MaxFrontWindows;
  const int32_t back = driver.Members()->m_MaxBackWindows;
  // Window is known to be 0 here, so 0 is also the value it had on entry.
  WindowRestoreC restore(window, 0);
  const auto visit = [&](int32_t first, int32_t last) {
    for (int32_t w = first; w <= last; ++w) {
      // The range from -back to front crosses 0, which is no numbered window. With back 2 and
      // front 3 the visits are -2, -1, 1, 2, 3.
      if (w == 0) continue;
      window->SetLong(0, w);
      set();
    }
  };
  switch (scope) {
    // Scope 0 writes with Window at 0 first and then every numbered window; an unlisted scope
    // visits the same windows without that first write. Scope 1 takes the positive windows and
    // scope 2 the negative ones.
    case 0:
      set();
      visit(-back, front);
      break;
    case 1:
      visit(1, front);
      break;
    case 2:
      visit(-back, -1);
      break;
    default:
      visit(-back, front);
      break;
  }
}

}  // namespace

void OxaDriverC::SetLongForWindows(SDKTagBaseC* tag, int32_t index, int32_t value, int32_t scope) {
  ForWindows(*this, tag, scope, [&] { tag->SetValidLong(index, value); });
}

void OxaDriverC::SetLongForWindowsRaw(SDKTagBaseC* tag, int32_t index, int32_t value, int32_t scope) {
  ForWindows(*this, tag, scope, [&] { tag->SetLongRaw(index, value); });
}

void OxaDriverC::SetRatForWindows(SDKTagBaseC* tag, int32_t index, const SDKRatC& value, int32_t scope) {
  ForWindows(*this, tag, scope, [&] { tag->SetValidRat(index, value); });
}

void OxaDriverC::SetRatForWindowsRaw(SDKTagBaseC* tag, int32_t index, const SDKRatC& value, int32_t scope) {
  ForWindows(*this, tag, scope, [&] { tag->SetRatRaw(index, value); });
}

void OxaDriverC::SetAsciiForWindows(SDKTagBaseC* tag, const char* text, int32_t scope) {
  // The text may be the tag's own: keep a copy while windows change.
  const std::string copy(text ? text : "");
  ForWindows(*this, tag, scope, [&] { tag->SetValidAscii(copy.c_str()); });
}

int32_t OxaDriverC::GetFrontWindowOf(SDKTagBaseC* tag) {
  if (!tag || !tag->HasWindowDimension()) return 0;
  SDKTagBaseC* const window = GetWindowTag();
  const int32_t w = window ? window->GetLong(0) : 0;
  // With no window selected the answer is window 1; otherwise the sign is dropped, so a selected
  // -3 gives 3. The 0 returned above means the tag has no window dimension.
  return w == 0 ? 1 : std::abs(w);
}

int32_t OxaDriverC::GetBackWindowOf(SDKTagBaseC* tag) {
  if (!tag || !tag->HasWindowDimension()) return 0;
  SDKTagBaseC* const window = GetWindowTag();
  const int32_t w = window ? window->GetLong(0) : 0;
  // The mirror of GetFrontWindowOf: nothing selected gives -1, and both 3 and -3 give -3.
  return w == 0 ? -1 : -std::abs(w);
}

namespace {

// One tag's value in one window.
struct WindowValueC {
  // The tag still belongs to the registry. m_Type tells which one of the value fields below was
  // filled; the others keep their defaults.
  SDKTagBaseC* m_Tag = nullptr;
  int32_t m_Type = 0;
  int32_t m_Long = 0;
  SDKRatC m_Rat;
  std::string m_Text;
};

// Reads whatever window is selected at the time, so the caller must set Window first. Tags without
// a window dimension are left out, as they hold nothing to exchange.
std::vector<WindowValueC> Snapshot(SDKTagRegistryC& registry) {
  std::vector<WindowValueC> values;
  for (int32_t k = 0; k < registry.GetTagCount(); ++k) {
    SDKTagBaseC* const tag = registry.GetTagEntry(k).m_Tag;
    if (!tag->HasWindowDimension()) continue;
    WindowValueC value;
    value.m_Tag = tag;
    value.m_Type = tag->GetType();
    if (value.m_Type == SDK_TYPE_ASCII) value.m_Text = tag->GetAscii();
    if (value.m_Type == SDK_TYPE_LONG) value.m_Long = tag->GetLong(0);
    if (value.m_Type == SDK_TYPE_RATIONAL) value.m_Rat = tag->GetRat(0);
    values.push_back(std::move(value));
  }
  return values;
}

void TraceSnapshot(int32_t window, const std::vector<WindowValueC>& values) {
  WriteTraceLogF("Tag values of Window %d are", window);
  for (const WindowValueC& v : values) {
    const char* const name = v.m_Tag->GetName();
    if (v.m_Type == SDK_TYPE_LONG) WriteTraceLogF("  %s=%d", name, v.m_Long);
    if (v.m_Type == SDK_TYPE_RATIONAL) WriteTraceLogF("  %s=%d/%d", name, v.m_Rat.m_Num, v.m_Rat.m_Den);
    if (v.m_Type == SDK_TYPE_ASCII) WriteTraceLogF("  %s=\"%s\"", name, v.m_Text.c_str());
  }
}

// Writes into the window selected now, which need not be the one the values were read from;
// SwapWindows relies on this. Tags are written in registry order.
void WriteBack(const std::vector<WindowValueC>& values) {
  for (const WindowValueC& v : values) {
    if (v.m_Type == SDK_TYPE_ASCII) v.m_Tag->SetAscii(v.m_Text.c_str());
    if (v.m_Type == SDK_TYPE_LONG) v.m_Tag->SetLong(0, v.m_Long);
    if (v.m_Type == SDK_TYPE_RATIONAL) v.m_Tag->SetRat(0, v.m_Rat);
  }
}

}  // namespace

int32_t OxaDriverC::SwapWindows(int32_t a, int32_t b) {
  if (!IsMultiWindow()) return 0;
  SDKTagBaseC* const window = GetWindowTag();
  if (!window) return 0;
  WriteTraceLogF("SwapWindows(%d, %d)", a, b);
  {
    // The availability flag and Window are put back however the exchange ends.
    SDKTagBusyScopeC ignoreAvailability(this);
    // Declared after the busy scope and so destroyed before it: Window is put back while that
    // scope is still in force.
    WindowRestoreC restore(window, window->GetLong(0));
    window->SetLong(0, a);
    const std::vector<WindowValueC> first = Snapshot(*this);
    window->SetLong(0, b);
    // Both snapshots must be complete before the first write, or the second would pick up values
    // already exchanged.
    const std::vector<WindowValueC> second = Snapshot(*this);
    TraceSnapshot(a, first);
    TraceSnapshot(b, second);
    // Window still stands at b, so the values of a land there. If a held 100 and b held 150, b now
    // takes 100, and a takes 150 once it is selected below.
    WriteBack(first);
    window->SetLong(0, a);
    WriteBack(second);
  }
  WriteTraceLog("SwapWindows end");
  return 0;
}

int32_t OxaDriverC::CollectWindowTags(SDKTagBaseC** tags, bool listedOnly) {
  int32_t count = 0;
  for (int32_t k = 0; k < GetTagCount(); ++k) {
    SDKTagBaseC* const tag = GetTagEntry(k).m_Tag;
    if (listedOnly && !tag->IsShown()) continue;
    if (!tag->HasWindowDimension()) continue;
    // With a null array the tags are merely counted, so a caller can ask for the size first.
    // Otherwise the array must have room for every match, as no bound is checked.
    if (tags) tags[count] = tag;
    ++count;
  }
  return count;
}

void OxaDriverC::ApplySideBrightnessToWindows() {
  SDKTagBaseC* const manualFront = m_Tags.Find("BrightnessManualFront");
  SDKTagBaseC* const backEnabled = m_Tags.Find("BrightnessBackEnabled");
  SDKTagBaseC* const manualBack = m_Tags.Find("BrightnessManualBack");
  SDKTagBaseC* const contrastManualUser = m_Tags.Find("ContrastManualUser");
  SDKTagBaseC* const contrastAutoUser = m_Tags.Find("ContrastAutoUser");
  SDKTagBaseC* const brightnessManual = m_Tags.Find("BrightnessManual");
  SDKTagBaseC* const contrastManual = m_Tags.Find("ContrastManual");
  SDKTagBaseC* const contrastAuto = m_Tags.Find("ContrastAuto");
  SDKTagBaseC* const window = GetWindowTag();
  if (!manualFront || !backEnabled || !manualBack || !contrastManualUser || !contrastAutoUser || !brightnessManual ||
      !contrastManual || !contrastAuto || !window) {
    IsisThrow(ERR_TAG_NOT_FOUND);
  }
  const int32_t front = manualFront->GetLongRaw(0);
  // Unless the back has its own setting enabled, the back windows receive the front's brightness.
  const int32_t back = backEnabled->GetLongRaw(0) != 0 ? manualBack->GetLongRaw(0) : front;
  const int32_t contrast = contrastManualUser->GetLongRaw(0);
  const int32_t autoContrast = contrastAutoUser->GetLongRaw(0);
  // The largest choice a tag offers serves as the window limit, or 1 when the tag or its choices
  // are missing.
  const auto largest = [this](const char* name) {
    SDKTagBaseC* const tag = m_Tags.Find(name);
    if (!tag) return 1;
    const SDKChoicePtrC choices = tag->GetChoices();
    return choices ? choices->GetLong(SDK_CHOICE_LAST) : 1;
  };
  const int32_t backLimit = largest("WindowCountBack");
  const int32_t frontLimit = largest("WindowCountFront");
  WindowRestoreC restore(window, window->GetLong(0));
  // Window 0 is included here, unlike in ForWindows, and takes the front value. With both limits
  // at 1, window -1 gets the back brightness and windows 0 and 1 the front one.
  for (int32_t w = -backLimit; w <= frontLimit; ++w) {
    window->SetLong(0, w);
    brightnessManual->SetLongRaw(0, w < 0 ? back : front);
    contrastManual->SetLongRaw(0, contrast);
    contrastAuto->SetLongRaw(0, autoContrast);
  }
}

void OxaDriverC::ReadSideBrightnessFromWindows() {
  // The stored value of window 1, as it is; Window is put back.
  SDKTagBaseC* const window = GetWindowTag();
  const auto windowOne = [window](SDKTagBaseC* tag) {
    if (!window || !tag->HasWindowDimension()) return tag->GetLongRaw(0);
    WindowRestoreC restore(window, window->GetLong(0));
    window->SetLong(0, 1);
    // The value is read before the restoring destructor runs, so it comes from window 1 even
    // though Window is already back when the caller receives it.
    return tag->GetLongRaw(0);
  };
  SDKTagBaseC* const manualFront = m_Tags.Find("BrightnessManualFront");
  SDKTagBaseC* const brightnessManual = m_Tags.Find("BrightnessManual");
  SDKTagBaseC* const contrastManualUser = m_Tags.Find("ContrastManualUser");
  SDKTagBaseC* const contrastManual = m_Tags.Find("ContrastManual");
  // All four tags are checked before the first write, so a missing one leaves the side values
  // unchanged.
  if (!manualFront || !brightnessManual || !contrastManualUser || !contrastManual) IsisThrow(ERR_TAG_NOT_FOUND);
  manualFront->SetLongRaw(0, windowOne(brightnessManual));
  contrastManualUser->SetLongRaw(0, windowOne(contrastManual));
}

// ---- Modes ----

bool OxaDriverC::IsTwainMode() const { return pM->m_TwainBridge.load(); }

void OxaDriverC::EnterTwainMode() {
  // Does nothing while there is no member block, whereas IsTwainMode reads through pM unchecked
  // and needs one.
  if (pM) pM->m_TwainBridge.store(true);
}

bool OxaDriverC::IsAutomaticFeeding() {
  SDKTagBaseC* const feed = m_Tags.Find("ManualFeedEx");
  // A missing tag counts as not automatic.
  return feed && feed->GetLong(0) == 3;
}
