#pragma once
// The values of a capability table that a driver reads again and again (a tag's choices ask for
// them on every read). A driver's table does not change while it runs, so each value is looked up
// once per table and set; another table or set starts afresh. Not for a table a writer still
// claims entries in.

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "framework/caps/SDKCapsC.h"

class SDKCapsMemoC {
 public:
  // As SDKCapsC(set, table).GetLong(id, defaultValue).
  int32_t GetLong(const SDKCapsEntry* table, int32_t set, int32_t id, int32_t defaultValue) const {
    std::lock_guard g(m_Lock);
    if (table != m_Table || set != m_Set) {
      m_Values.clear();
      m_Table = table;
      m_Set = set;
    }
    const auto [at, added] = m_Values.try_emplace(id);
    if (added) {
      const SDKCapsEntry* e = SDKCapsC::Find(table, set, id);
      if (e) at->second = e->value;
    }
    return at->second.value_or(defaultValue);
  }

 private:
  mutable std::mutex m_Lock;
  mutable const SDKCapsEntry* m_Table = nullptr;
  mutable int32_t m_Set = 0;
  mutable std::unordered_map<int32_t, std::optional<int32_t>> m_Values;  // by id; empty: not in the set
};
