#pragma once
// Reads one set of a capability table. A missing table, set or entry gives the caller's default.
// Lookups walk the table from its start.

#include <cstdint>

#include "framework/caps/SDKCapsTable.h"

class SDKCapsC {
 public:
  SDKCapsC(int32_t set, const SDKCapsEntry* table) noexcept : m_Set(set), m_Table(table) {}

  int32_t GetSet() const noexcept { return m_Set; }
  int32_t GetLong(int32_t id, int32_t defaultValue) const noexcept;
  // The text of capability id (looked up as id | 0x80000000); a null text counts as missing.
  const char* GetString(int32_t id, const char* defaultText) const noexcept;
  bool Has(int32_t id) const noexcept { return Find(m_Table, m_Set, id) != nullptr; }

  // The first entry of `set` whose id is `key`, or null.
  static const SDKCapsEntry* Find(const SDKCapsEntry* table, int32_t set, int32_t key) noexcept;
  // The same in a table a writer owns; when none is found and `claim` is set, the first free
  // entry of the set becomes `key` (value 0, no text) and is returned.
  static SDKCapsEntry* Find(SDKCapsEntry* table, int32_t set, int32_t key, bool claim) noexcept;

 private:
  int32_t m_Set;
  const SDKCapsEntry* m_Table;
};
