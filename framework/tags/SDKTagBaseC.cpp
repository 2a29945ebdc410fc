// The bodies every tag shares.
#include "framework/tags/SDKTagBaseC.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "framework/tags/SDKTagIteratorC.h"

SDKTagBaseC::SDKTagBaseC(SDKTagRegistryC* registry) : m_Registry(registry) {
  if (m_Registry) m_Registry->AddTag(this);
}

SDKTagBaseC::~SDKTagBaseC() {
  if (m_Registry) m_Registry->RemoveTag(this);
}

void SDKTagBaseC::InitValues() {}
void SDKTagBaseC::MakeScanCopy() {}
void SDKTagBaseC::FreeScanCopy() {}
int32_t SDKTagBaseC::GetType() const { return SDK_TYPE_LONG; }
uint16_t SDKTagBaseC::GetNumber() const { return 0; }
uint32_t SDKTagBaseC::GetNumberEx() const { return GetNumber(); }
bool SDKTagBaseC::IsSaved() const { return GetNumber() != 0; }
bool SDKTagBaseC::AcceptsScanValue() const { return true; }
bool SDKTagBaseC::IsAvailable() const { return true; }
bool SDKTagBaseC::IsCachedInScan() const { return false; }
bool SDKTagBaseC::IsShown() const { return true; }

bool SDKTagBaseC::ReadsWindowOne() const {
  if (!m_HasWindowDimension) return false;
  const SDKTagBaseC* const window = WindowTag();
  return window && window->GetLong(0) == 0;
}

bool SDKTagBaseC::IsLockedForWindow() const {
  if (m_HasWindowDimension) return false;
  const SDKTagBaseC* const window = WindowTag();
  if (!window) return false;
  // Before a device is connected the Window tag holds no values (the device-selection dialog asks
  // this of its own tags then): no window is selected, so nothing is locked.
  try {
    return window->GetLong(0) != 0;
  } catch (int) {
    return false;
  }
}

SDKChoicePtrC SDKTagBaseC::GetChoices() const { return SDKChoicePtrC(); }
SDKChoicePtrC SDKTagBaseC::GetDisabledChoices() const { return SDKChoicePtrC(); }

int32_t SDKTagBaseC::GetLong(int32_t) const { return 1; }
void SDKTagBaseC::SetLong(int32_t, int32_t) {}
int32_t SDKTagBaseC::GetValidLong(int32_t, bool) { return 1; }
void SDKTagBaseC::SetValidLong(int32_t, int32_t) {}
int32_t SDKTagBaseC::GetDisabledLong() const { return 0; }

int32_t SDKTagBaseC::GetLongDefault(int32_t i) const {
  const SDKChoicePtrC choices = GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  return choices->GetLongDefault(i);
}

void SDKTagBaseC::SetLongRaw(int32_t i, int32_t value) { SetLong(i, value); }
int32_t SDKTagBaseC::GetLongRaw(int32_t i) const { return GetLong(i); }
int32_t SDKTagBaseC::GetScanLong(int32_t) { return 0; }

const char* SDKTagBaseC::GetAscii() const { return "bad"; }
void SDKTagBaseC::SetAscii(const char*) {}
const char* SDKTagBaseC::GetValidAscii(bool) { return "bad"; }
void SDKTagBaseC::SetValidAscii(const char*) {}
const char* SDKTagBaseC::GetDisabledAscii() const { return "bad; called SDKTagBaseC::GetDisabledAscii"; }

std::string SDKTagBaseC::GetAsciiDefault(int32_t) const {
  const SDKChoicePtrC choices = GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  return choices->GetAsciiDefault();
}

void SDKTagBaseC::SetAsciiRaw(const char*) {}
const char* SDKTagBaseC::GetAsciiRaw() const { return "bad"; }
const char* SDKTagBaseC::GetScanAscii() { return "bad"; }

SDKRatC SDKTagBaseC::GetRat(int32_t) const { return SDKRatC::Raw(1, 1); }
void SDKTagBaseC::SetRat(int32_t, const SDKRatC&) {}
SDKRatC SDKTagBaseC::GetValidRat(int32_t, bool) { return SDKRatC::Raw(1, 1); }
void SDKTagBaseC::SetValidRat(int32_t, const SDKRatC&) {}
SDKRatC SDKTagBaseC::GetDisabledRat() const { return SDKRatC::Raw(0, 1); }

SDKRatC SDKTagBaseC::GetRatDefault(int32_t i) const {
  const SDKChoicePtrC choices = GetChoices();
  if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
  return choices->GetRatDefault(i);
}

void SDKTagBaseC::SetRatRaw(int32_t, const SDKRatC&) {}
SDKRatC SDKTagBaseC::GetRatRaw(int32_t) const { return SDKRatC::Raw(0, 1); }
SDKRatC SDKTagBaseC::GetScanRat(int32_t) { return SDKRatC::Raw(0, 1); }

void SDKTagBaseC::ResetToDefault() {}

int32_t SDKTagBaseC::GetShownLong(int32_t i) {
  if (!TagBusy() && !IsAvailable()) return GetDisabledLong();
  return ShownLongWhenAvailable(i);
}

SDKRatC SDKTagBaseC::GetShownRat(int32_t i) {
  if (!TagBusy() && !IsAvailable()) return GetDisabledRat();
  return ShownRatWhenAvailable(i);
}

const char* SDKTagBaseC::GetShownAscii() {
  if (!TagBusy() && !IsAvailable()) return GetDisabledAscii();
  return ShownAsciiWhenAvailable();
}

int32_t SDKTagBaseC::ShownLongWhenAvailable(int32_t i) {
  return ReadsWindowOne() ? WithWindow(1, [&] { return GetLongRaw(i); }) : GetLongRaw(i);
}

SDKRatC SDKTagBaseC::ShownRatWhenAvailable(int32_t i) {
  return ReadsWindowOne() ? WithWindow(1, [&] { return GetRatRaw(i); }) : GetRatRaw(i);
}

const char* SDKTagBaseC::ShownAsciiWhenAvailable() {
  const char* t = ReadsWindowOne() ? WithWindow(1, [&] { return GetAscii(); }) : GetAsciiRaw();
  return t ? t : "";
}

namespace {
// The tag whose choices this thread is asking for right after finding it available. Its gate is the
// first thing the choices do, so nothing between the two can have moved the window or a value.
thread_local const SDKTagBaseC* t_KnownAvailable = nullptr;
}  // namespace

SDKChoicePtrC SDKTagBaseC::ChoicesWhenAvailable() const {
  struct Forget {
    ~Forget() { t_KnownAvailable = nullptr; }
  } forget;
  t_KnownAvailable = this;
  return GetChoices();
}

bool SDKTagBaseC::TakeKnownAvailable(const SDKTagBaseC* tag) noexcept {
  return std::exchange(t_KnownAvailable, nullptr) == tag;
}

bool SDKTagBaseC::ResetAllToDefault() {
  const bool previous = m_Registry ? m_Registry->IsTagBusy() : false;
  SDKTagBusyScopeC busy(m_Registry);
  try {
    AllElements().ForEach();
  } catch (int) {
    // One element refusing its default ends the walk; the others keep what they hold.
  }
  return previous;
}

int32_t SDKTagBaseC::GetDefaultCount() const {
  const SDKChoicePtrC choices = GetChoices();
  return choices ? choices->GetDefaultCount() : 1;
}

const char* SDKTagBaseC::GetName() const { return "bad; from SDKTagBaseC\n"; }

void SDKTagBaseC::SetText(const char* text, int32_t mask) { SetTextAt(0, text, mask); }

int32_t SDKTagBaseC::GetTwainCapNumber() const { return 0; }
void SDKTagBaseC::SaveValue() {}
void SDKTagBaseC::RestoreValue() {}
void SDKTagBaseC::FlushValue() {}
int32_t SDKTagBaseC::GetValueCount() const { return 1; }
void SDKTagBaseC::SetValueCount(int32_t) {}

SDKTagDimensionC* SDKTagBaseC::GetDimensions(int32_t* count) {
  if (count) *count = 0;
  return nullptr;
}

int32_t SDKTagBaseC::GetElementIndex() const {
  int32_t index = 0;
  int32_t stride = 1;
  for (int32_t k = 0; k < m_DimensionCount; ++k) {
    const SDKDimensionEntryC& dimension = m_DimensionTable[k];
    const int64_t offset = int64_t{dimension.m_Tag->GetLong(0)} - dimension.m_First;
    if (offset < 0 || offset >= dimension.m_Span) IsisThrow(ERR_BAD_ARGUMENT);
    index += static_cast<int32_t>(offset) * stride;
    stride *= dimension.m_Span;
  }
  return index;
}

uint32_t SDKTagBaseC::GetControlTextColor() const { return SDK_NO_COLOR; }
uint32_t SDKTagBaseC::GetControlBackColor() const { return SDK_NO_COLOR; }
int32_t SDKTagBaseC::GetCompanionControl(int32_t) const { return 0; }
void SDKTagBaseC::OnControlUpdate(void*) {}
bool SDKTagBaseC::CanRefreshControl() const { return true; }

// ---- Plain operations ----

void SDKTagBaseC::SetAllRat(const SDKRatC& value) {
  const int32_t count = GetValueCount();
  for (int32_t i = 0; i < count; ++i) SetRat(i, value);
}

SDKTagIteratorC SDKTagBaseC::AllElements() { return SDKTagIteratorC(this, SDKTagIteratorC::kWalkAll); }

SDKTagIteratorC SDKTagBaseC::At(int32_t w) {
  const int32_t pinned[1] = {w};
  return SDKTagIteratorC(this, -1, 1, pinned, m_Registry);
}

void SDKTagBaseC::EnableCache() noexcept { m_CacheEnabled.store(true, std::memory_order_relaxed); }

void SDKTagBaseC::DisableCache() noexcept { m_CacheEnabled.store(false, std::memory_order_relaxed); }

// ---- Helpers of the typed classes ----

void SDKTagBaseC::BuildDimensions() {
  m_HasWindowDimension = false;
  m_SubWindowTag = nullptr;
  int32_t count = 0;
  SDKTagDimensionC* const list = GetDimensions(&count);
  if (count < 0 || count > kMaxDimensions || (count > 0 && !list)) {
    IsisThrow(ERR_BAD_ARGUMENT);
  }
  auto table = count > 0 ? std::make_unique<SDKDimensionEntryC[]>(count) : nullptr;
  SDKTagBaseC* subWindow = nullptr;
  bool hasWindow = false;
  int64_t elements = 1;
  for (int32_t k = 0; k < count; ++k) {
    if (!m_Registry) IsisThrow(ERR_TAG_NOT_FOUND);
    SDKTagBaseC* const tag = m_Registry->GetTagByName(list[k].m_Name);
    if (list[k].m_Name && strcasecmp(list[k].m_Name, "Window") == 0) {
      subWindow = m_Registry->GetSubWindowTag();
    }
    list[k].m_Tag = tag;
    const SDKChoicePtrC choices = tag->GetChoices();
    if (!choices) IsisThrow(ERR_BAD_ARGUMENT);
    SDKDimensionEntryC& entry = table[k];
    entry.m_Tag = tag;
    entry.m_First = choices->GetLong(SDK_CHOICE_FIRST);
    entry.m_ChoiceCount = choices->GetCount();
    const int64_t span = int64_t{choices->GetLong(SDK_CHOICE_LAST)} - entry.m_First + 1;
    // Each element holds a value list: a dimension is bounded like any table.
    if (span < 1 || span > kMaxElements || entry.m_ChoiceCount < 1) IsisThrow(ERR_BAD_ARGUMENT);
    entry.m_Span = static_cast<int32_t>(span);
    elements *= span;
    if (elements > kMaxElements) IsisThrow(ERR_BAD_ARGUMENT);
    if (tag->GetNumber() == SDK_TAG_WINDOW) hasWindow = true;
  }
  m_DimensionTable = std::move(table);
  m_DimensionCount = count;
  m_ElementCount = static_cast<int32_t>(elements);
  m_HasWindowDimension = hasWindow;
  m_SubWindowTag = subWindow;
}

namespace {
// The tags whose scan value this thread is computing. Scan values that read each other (bits per
// sample and samples per pixel do, through their choices) would otherwise recurse for ever: the
// inner read of a tag already being computed answers its shown value. Each entry keeps the depth
// the cached computations inside it start at.
struct ScanValueInProgress {
  const SDKTagBaseC* m_Tag;
  int32_t m_InnerDepth;
};
thread_local std::vector<ScanValueInProgress> t_ScanValuesInProgress;

// The cached computations open on this thread and, from t_TaintedFrom on, those that read what a
// cached value cannot stand for (a tag that is not cached, a tag half computed): they are not kept.
// A computation opened after such a read has not read it: it starts untainted, and what it taints
// below itself stays tainted when it closes.
constexpr int32_t kNoTaint = INT32_MAX;
thread_local int32_t t_CachedDepth = 0;
thread_local int32_t t_TaintedFrom = kNoTaint;
// The long tags read by the open cached computations, each computation's from where it started.
thread_local std::vector<const SDKTagBaseC*> t_Reads;

void TaintFrom(int32_t depth) noexcept {
  if (depth < t_CachedDepth) t_TaintedFrom = std::min(t_TaintedFrom, depth);
}

void NoteRead(const SDKTagBaseC* tag) {
  if (t_CachedDepth > 0) t_Reads.push_back(tag);
}

bool InProgress(const SDKTagBaseC* tag) noexcept {
  for (const ScanValueInProgress& entry : t_ScanValuesInProgress) {
    if (entry.m_Tag == tag) return true;
  }
  return false;
}

// Pops the entry a computation pushed, on every path.
struct PopInProgress {
  ~PopInProgress() { t_ScanValuesInProgress.pop_back(); }
};

// A cached value's key: the owner's value generation and the Window and SubWindow values it was
// computed at. Moving the window changes no value a tag follows, it only picks the element read
// (Changed leaves the generation as it is for these two); so what was worked out at each window
// stays good while the window moves away and back.
constexpr int kWindowKeyBits = 16;
// Each element keeps a value for this many windows at once (a window's place is its value's low
// bits: front and back windows 1 and -1 and both (0) each have their own).
constexpr int32_t kWindowWays = 4;

struct WindowPlace {
  int32_t window = 0;
  int32_t subWindow = 0;
  bool operator==(const WindowPlace&) const = default;
};

uint64_t SlotKey(uint64_t generation, const WindowPlace& place) noexcept {
  return (generation << kWindowKeyBits) | static_cast<uint8_t>(place.window) |
         uint64_t{static_cast<uint8_t>(place.subWindow)} << 8;
}

// The window the calling thread reads (0 for a tag the driver lacks); nothing when it cannot be
// read or does not fit a key, and then no value is kept.
std::optional<WindowPlace> CurrentWindowPlace(SDKTagRegistryC& registry) noexcept {
  WindowPlace place;
  try {
    if (const SDKTagBaseC* const window = registry.GetWindowTag()) place.window = window->GetLongRaw(0);
    if (const SDKTagBaseC* const sub = registry.GetSubWindowTag()) place.subWindow = sub->GetLongRaw(0);
  } catch (...) {
    return std::nullopt;
  }
  const auto fits = [](int32_t v) { return v >= INT8_MIN && v <= INT8_MAX; };
  if (!fits(place.window) || !fits(place.subWindow)) return std::nullopt;
  return place;
}

std::atomic<uint64_t> g_ScanValuesMade{0};
}  // namespace

SDKTagBaseC::CachedValue::CachedValue() noexcept { g_ScanValuesMade.fetch_add(1, std::memory_order_relaxed); }

uint64_t SDKTagBaseC::ScanValuesMade() noexcept { return g_ScanValuesMade.load(std::memory_order_relaxed); }

bool SDKTagBaseC::KeepsScanValue(int32_t i) const {
  return IsCachedInScan() && m_CacheEnabled.load(std::memory_order_relaxed) && m_Registry && i >= 0 &&
         i < kCachedValues;
}

SDKTagBaseC::CachedValue& SDKTagBaseC::CachedSlot(int32_t i, int32_t window) {
  if (!m_Cached) m_Cached = std::make_unique<std::unique_ptr<CachedValue>[]>(size_t{kCachedValues} * kWindowWays);
  std::unique_ptr<CachedValue>& slot =
      m_Cached[static_cast<size_t>(i) * kWindowWays + (static_cast<uint32_t>(window) & (kWindowWays - 1))];
  if (!slot) slot = std::make_unique<CachedValue>();
  return *slot;
}

template <class Compute>
SDKRatC SDKTagBaseC::Cached(int32_t i, bool guarded, Compute&& compute) {
  const std::optional<WindowPlace> place = KeepsScanValue(i) ? CurrentWindowPlace(*m_Registry) : std::nullopt;
  CachedValue* const slot = place ? &CachedSlot(i, place->window) : nullptr;
  if (!slot) {
    // Whatever reads this tag's value cannot keep it.
    TaintFrom(0);
    if (!guarded) return compute();
    t_ScanValuesInProgress.push_back({this, t_CachedDepth});
    PopInProgress pop;
    return compute();
  }
  const uint64_t generation = SlotKey(m_Registry->ValueGeneration(), *place);
  if (slot->m_Generation == generation && slot->m_ReadCount <= kCachedReads) {
    bool free = true;
    for (int32_t k = 0; k < slot->m_ReadCount && free; ++k) free = !InProgress(slot->m_Reads[k]);
    if (free) {
      if (t_CachedDepth > 0) t_Reads.insert(t_Reads.end(), slot->m_Reads, slot->m_Reads + slot->m_ReadCount);
      return SDKRatC::Raw(slot->m_Value.m_Num, slot->m_Value.m_Den);
    }
  } else if (slot->m_Generation == generation && t_ScanValuesInProgress.empty() && t_CachedDepth == 0) {
    // Too many reads to keep: good where nothing is under way.
    return SDKRatC::Raw(slot->m_Value.m_Num, slot->m_Value.m_Den);
  }

  const int32_t depth = t_CachedDepth;
  const size_t readsFrom = t_Reads.size();
  if (guarded) t_ScanValuesInProgress.push_back({this, depth + 1});
  struct Close {
    int32_t depth;
    size_t readsFrom;
    bool guarded;
    int32_t outerTaint;
    ~Close() {
      t_CachedDepth = depth;
      // A taint of this computation (or inside it) ends with it; one of the computations around it
      // stays.
      t_TaintedFrom = std::min(outerTaint, t_TaintedFrom < depth ? t_TaintedFrom : kNoTaint);
      if (depth == 0) t_Reads.clear();
      if (guarded) t_ScanValuesInProgress.pop_back();
    }
  } close{depth, readsFrom, guarded, t_TaintedFrom};
  t_TaintedFrom = kNoTaint;
  t_CachedDepth = depth + 1;
  SDKRatC value = compute();
  // A computation that left Window elsewhere (another thread moved it) is not kept for either.
  if (t_TaintedFrom > depth && CurrentWindowPlace(*m_Registry) == place) {
    // What it read, once each: the reads of the tags it read are in the list as well.
    int32_t count = 0;
    for (size_t k = readsFrom; k < t_Reads.size() && count <= kCachedReads; ++k) {
      const SDKTagBaseC* const tag = t_Reads[k];
      if (std::find(slot->m_Reads, slot->m_Reads + std::min(count, kCachedReads), tag) !=
          slot->m_Reads + std::min(count, kCachedReads)) {
        continue;
      }
      if (count < kCachedReads) slot->m_Reads[count] = tag;
      ++count;
    }
    slot->m_ReadCount = count;
    value.CopyTo(slot->m_Value);
    slot->m_Generation = generation;
  }
  return value;
}

int32_t SDKTagBaseC::CachedScanLong(int32_t i) {
  NoteRead(this);
  for (const ScanValueInProgress& entry : t_ScanValuesInProgress) {
    if (entry.m_Tag == this) {
      // The shown value stands in for the one being computed: whatever reads it depends on that.
      TaintFrom(entry.m_InnerDepth);
      return GetShownLong(i);
    }
  }
  return Cached(i, true, [&] { return SDKRatC::Raw(GetScanLong(i), 1); }).m_Num;
}

SDKRatC SDKTagBaseC::CachedScanRat(int32_t i) {
  return Cached(i, false, [&] { return GetScanRat(i); });
}

void SDKTagBaseC::NoteUncachedRead() noexcept { TaintFrom(0); }

void SDKTagBaseC::Changed() noexcept {
  // The window keys the cached values instead (Cached).
  if (!m_Registry) return;
  try {
    if (m_Registry->GetWindowTag() == this || m_Registry->GetSubWindowTag() == this) return;
  } catch (...) {
    // Counted as a change like any other.
  }
  m_Registry->NoteValueChange();
}

bool SDKTagBaseC::OnScanThread() const noexcept { return m_Registry && m_Registry->IsScanThread(); }

bool SDKTagBaseC::TagBusy() const noexcept { return m_Registry && m_Registry->IsTagBusy(); }

SDKTagBaseC* SDKTagBaseC::WindowTag() const noexcept {
  if (!m_Registry) return nullptr;
  try {
    return m_Registry->GetWindowTag();
  } catch (...) {
    return nullptr;
  }
}
