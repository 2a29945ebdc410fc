// The tag array of a driver, its lookups and walks, its scan-time state and the tags' scan
// copies and caches.
#include <algorithm>
#include <memory>
#include <new>
#include <strings.h>

#include "framework/SDKErrors.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagRegistryC.h"

namespace {
// Lookups by name come with the same few names over and over (the page start's literals): each
// thread keeps the tags it found last, by the address of the name. A kept tag is used only while
// no registry has added or removed a tag since, and only when its name still matches the text.
std::atomic<uint64_t> g_TagSetChanges{1};
struct NameLookup {
  const SDKTagRegistryC* registry = nullptr;
  const char* name = nullptr;
  uint64_t changes = 0;
  SDKTagBaseC* tag = nullptr;
};
constexpr size_t kNameLookups = 64;
// Made at the thread's first lookup, not in the thread-local block every thread clears at its
// start. A thread that cannot have it looks every name up.
thread_local std::unique_ptr<NameLookup[]> t_NameLookups;

NameLookup* LookupSlot(const SDKTagRegistryC* registry, const char* name) noexcept {
  if (!t_NameLookups) {
    t_NameLookups.reset(new (std::nothrow) NameLookup[kNameLookups]);
    if (!t_NameLookups) return nullptr;
  }
  const auto key = reinterpret_cast<uintptr_t>(name) ^ (reinterpret_cast<uintptr_t>(registry) >> 4);
  return &t_NameLookups[(key ^ (key >> 7)) % kNameLookups];
}

// A registry's address may come back for the next one; its number does not.
std::atomic<uint64_t> g_Owners{0};
}  // namespace

SDKTagRegistryC::SDKTagRegistryC() : m_Owner(g_Owners.fetch_add(1) + 1) {}

void SDKTagRegistryC::AddTag(SDKTagBaseC* tag) {
  if (!tag) IsisThrow(ERR_BAD_ARGUMENT);
  g_TagSetChanges.fetch_add(1);
  m_Tags.push_back({tag, 0});
  ForgetFrequentTags();
}

void SDKTagRegistryC::RemoveTag(const SDKTagBaseC* tag) noexcept {
  const auto it = std::find_if(m_Tags.begin(), m_Tags.end(),
                               [tag](const TagEntry& entry) { return entry.m_Tag == tag; });
  if (it == m_Tags.end()) return;
  g_TagSetChanges.fetch_add(1);
  m_Tags.erase(it);
  m_LastTagIndex.store(0, std::memory_order_relaxed);
  ForgetFrequentTags();
}

void SDKTagRegistryC::NumberTags() {
  for (TagEntry& entry : m_Tags) entry.m_Number = entry.m_Tag->GetNumber();
  ForgetFrequentTags();
}

void SDKTagRegistryC::NumberTag(int32_t index) {
  if (index < 0 || index >= GetTagCount()) IsisThrow(ERR_BAD_ARGUMENT);
  TagEntry& entry = m_Tags[static_cast<size_t>(index)];
  entry.m_Number = entry.m_Tag->GetNumber();
  ForgetFrequentTags();
}

const SDKTagRegistryC::TagEntry& SDKTagRegistryC::GetTagEntry(int32_t index) const {
  if (index < 0 || index >= GetTagCount()) IsisThrow(ERR_BAD_ARGUMENT);
  return m_Tags[static_cast<size_t>(index)];
}

SDKTagBaseC* SDKTagRegistryC::FindEntry(uint16_t number) noexcept {
  // A tag known by its name only has no number to be found by.
  if (number == 0) return nullptr;
  const size_t count = m_Tags.size();
  const size_t last = m_LastTagIndex.load(std::memory_order_relaxed);
  if (last < count && m_Tags[last].m_Number == number) return m_Tags[last].m_Tag;
  for (size_t i = 0; i < count; ++i) {
    if (m_Tags[i].m_Number == number) {
      m_LastTagIndex.store(i, std::memory_order_relaxed);
      return m_Tags[i].m_Tag;
    }
  }
  return nullptr;
}

SDKTagBaseC* SDKTagRegistryC::FindTag(uint32_t number) { return FindEntry(static_cast<uint16_t>(number & 0xFFFF)); }

SDKTagBaseC* SDKTagRegistryC::GetTag(uint32_t number) {
  SDKTagBaseC* const tag = FindTag(number);
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  return tag;
}

SDKTagBaseC* SDKTagRegistryC::FindTagByName(const char* name) const {
  if (!name) return nullptr;
  NameLookup* const slot = LookupSlot(this, name);
  const uint64_t changes = g_TagSetChanges.load();
  if (slot && slot->registry == this && slot->name == name && slot->changes == changes) {
    const char* const tagName = slot->tag->GetName();
    if (tagName && strcasecmp(tagName, name) == 0) return slot->tag;
  }
  for (const TagEntry& entry : m_Tags) {
    const char* const tagName = entry.m_Tag->GetName();
    if (tagName && strcasecmp(tagName, name) == 0) {
      if (slot) *slot = {.registry = this, .name = name, .changes = changes, .tag = entry.m_Tag};
      return entry.m_Tag;
    }
  }
  return nullptr;
}

SDKTagBaseC* SDKTagRegistryC::GetTagByName(const char* name) const {
  SDKTagBaseC* const tag = FindTagByName(name);
  if (!tag) IsisThrow(ERR_TAG_NOT_FOUND);
  return tag;
}

int32_t SDKTagRegistryC::GetLongValueOr(uint32_t number, int32_t index, int32_t defaultValue) {
  SDKTagBaseC* const tag = FindTag(number);
  return tag ? tag->GetLong(index) : defaultValue;
}

void SDKTagRegistryC::ForgetFrequentTags() noexcept {
  m_FrequentTagsFound.store(false);
  m_WindowTag.store(nullptr);
  m_SubWindowTag.store(nullptr);
}

SDKTagBaseC* SDKTagRegistryC::GetWindowTag() const {
  if (!m_FrequentTagsFound.load()) {
    // Two threads finding them at once find the same tags.
    m_WindowTag.store(FindTagByName("Window"));
    m_SubWindowTag.store(FindTagByName("SubWindow"));
    m_FrequentTagsFound.store(true);
  }
  return m_WindowTag.load();
}

SDKTagBaseC* SDKTagRegistryC::GetSubWindowTag() const {
  GetWindowTag();
  return m_SubWindowTag.load();
}

bool SDKTagRegistryC::GetReadPoint(ReadPointC* point) const noexcept {
  point->m_Owner = m_Owner;
  point->m_Generation = ValueGeneration();
  try {
    const SDKTagBaseC* const window = GetWindowTag();
    const SDKTagBaseC* const sub = GetSubWindowTag();
    point->m_Window = window ? window->GetLongRaw(0) : 0;
    point->m_SubWindow = sub ? sub->GetLongRaw(0) : 0;
  } catch (...) {
    return false;
  }
  return true;
}

bool SDKTagRegistryC::IsScanThread() const noexcept {
  return m_ScanThreadId.load() == std::this_thread::get_id();
}

void SDKTagRegistryC::EnableTagCaches() {
  for (const TagEntry& entry : m_Tags) entry.m_Tag->EnableCache();
  m_TagCachesOn.store(true);
  NoteValueChange();
}

void SDKTagRegistryC::DisableTagCaches() {
  for (const TagEntry& entry : m_Tags) entry.m_Tag->DisableCache();
  m_TagCachesOn.store(false);
  NoteValueChange();
}

void SDKTagRegistryC::MakeScanCopyAll() {
  size_t made = 0;
  try {
    for (; made < m_Tags.size(); ++made) m_Tags[made].m_Tag->MakeScanCopy();
  } catch (...) {
    for (size_t i = 0; i < made; ++i) m_Tags[i].m_Tag->FreeScanCopy();
    throw;
  }
}

void SDKTagRegistryC::FreeScanCopyAll() noexcept {
  for (const TagEntry& entry : m_Tags) {
    try {
      entry.m_Tag->FreeScanCopy();
    } catch (...) {
      // Releasing a copy has nothing to report; the next tag's copy goes as well.
    }
  }
}

uint16_t SDKTagRegistryC::NumberedTag(int32_t i) const {
  for (const TagEntry& entry : m_Tags) {
    if (entry.m_Number != 0 && i-- == 0) return entry.m_Number;
  }
  return 0;
}

int32_t SDKTagRegistryC::NumberedTagCount() const {
  int32_t count = 0;
  for (const TagEntry& entry : m_Tags) count += entry.m_Number != 0;
  return count;
}

void SDKTagRegistryC::ResetAllTags() {
  for (const TagEntry& entry : m_Tags) entry.m_Tag->ResetAllToDefault();
}

namespace {

template <class Op>
void ForTagOrAll(SDKTagRegistryC& registry, uint32_t number, Op op) {
  if (static_cast<uint16_t>(number) != 0) {
    op(registry.GetTag(number));
    return;
  }
  for (int32_t i = 0; i < registry.GetTagCount(); ++i) {
    try {
      op(registry.GetTagEntry(i).m_Tag);
    } catch (int) {
      // One tag's empty stack does not stop the others.
    }
  }
}

}  // namespace

void SDKTagRegistryC::TagSaveValue(uint32_t number) {
  ForTagOrAll(*this, number, [](SDKTagBaseC* tag) { tag->SaveValue(); });
}

void SDKTagRegistryC::TagRestoreValue(uint32_t number) {
  ForTagOrAll(*this, number, [](SDKTagBaseC* tag) { tag->RestoreValue(); });
}

void SDKTagRegistryC::TagFlushValue(uint32_t number) {
  ForTagOrAll(*this, number, [](SDKTagBaseC* tag) { tag->FlushValue(); });
}

void SDKTagRegistryC::SaveAllTags(SDKTagWriteFunc write, void* context, intptr_t user) {
  SDKTagBusyScopeC busy(this);
  for (const TagEntry& entry : m_Tags) {
    if (entry.m_Tag->IsSaved()) SDKTagIteratorC(entry.m_Tag, -1).SaveAll(write, context, user);
  }
}

void SDKTagRegistryC::RestoreAllTags(SDKTagReadFunc read, void* context, intptr_t user) {
  SDKTagBusyScopeC busy(this);
  for (const TagEntry& entry : m_Tags) {
    if (entry.m_Tag->IsSaved()) SDKTagIteratorC(entry.m_Tag, -1).RestoreAll(read, context, user);
  }
}
