/*
 * Looks up numbers and texts in a flat table that marker entries divide into numbered sets. The
 * lookups share one scan, Walk, which decides what belongs to the set, while its caller supplies
 * the test that picks an entry. The getters turn a failed search into the caller's default.
 */
#include "framework/caps/SDKCapsC.h"

namespace {

// Calls visit(entry) for every entry of `set` until it answers true; returns that entry.
template <class Entry, class Visit>
Entry* Walk(Entry* table, int32_t set, Visit visit) noexcept {
  if (!table) return nullptr;
  int32_t current = SDK_CAPS_SET;  // no set before the first set entry
  // Without this flag, asking for set -1 would match the starting value of current and accept
  // entries ahead of the first set.
  bool inSet = false;
  for (Entry* e = table; e->id != SDK_CAPS_END; ++e) {
    if (e->id == SDK_CAPS_SET) {
      current = e->value;
      inSet = true;
      continue;
    }
    if (inSet && current == set && visit(*e)) return e;
  }
  return nullptr;
}

}  // namespace

const SDKCapsEntry* SDKCapsC::Find(const SDKCapsEntry* table, int32_t set, int32_t key) noexcept {
  return Walk(table, set, [key](const SDKCapsEntry& e) { return e.id == key; });
}

SDKCapsEntry* SDKCapsC::Find(SDKCapsEntry* table, int32_t set, int32_t key, bool claim) noexcept {
  if (SDKCapsEntry* found = Walk(table, set, [key](const SDKCapsEntry& e) { return e.id == key; })) return found;
  // Storing 0 as an id would end the table early, and -1 would open a new set.
  if (!claim || key == SDK_CAPS_END || key == SDK_CAPS_SET || key == SDK_CAPS_FREE) return nullptr;
  SDKCapsEntry* free = Walk(table, set, [](const SDKCapsEntry& e) { return e.id == SDK_CAPS_FREE; });
  if (free) *free = {key, 0, nullptr};
  return free;
}

int32_t SDKCapsC::GetLong(int32_t id, int32_t defaultValue) const noexcept {
  const SDKCapsEntry* e = Find(m_Table, m_Set, id);
  return e ? e->value : defaultValue;
}

const char* SDKCapsC::GetString(int32_t id, const char* defaultText) const noexcept {
  const int32_t key = SDKCapTextId(id);
  const SDKCapsEntry* e = Find(m_Table, m_Set, key);
  return e && e->text ? e->text : defaultText;
}
