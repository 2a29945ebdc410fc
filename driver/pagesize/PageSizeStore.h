#pragma once
// The user's page sizes in the registry: one subkey per size, named as the list shows it, with
// "Width" and "Length" (packed rational inches, REG_DWORD), "Units" (1 inches, 2 millimetres,
// REG_DWORD), "Custom" and "Rotation" (one-byte REG_BINARY), "Index" (the place in the list,
// REG_DWORD) and "VsPageSize" (the twin turned by 90 degrees, REG_SZ without its zero).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace pagesize {

struct RecordC {
  uint32_t units = 1;
  uint8_t custom = 0;
  uint8_t rotation = 0;
};

struct EntryC {
  std::string name;
  uint32_t width = 0;   // packed rational inches
  uint32_t length = 0;
  RecordC record;
  int32_t index = -1;   // -1: no "Index" value
  std::string twin;     // empty: none
};

// Names of the store are at most this long; longer subkeys are not listed.
inline constexpr size_t kMaxNameLength = 255;

class PageSizeStoreC {
 public:
  explicit PageSizeStoreC(std::string keyPath) : m_Path(std::move(keyPath)) {}
  const std::string& Path() const noexcept { return m_Path; }

  // Every entry with a width and a length; built-in sizes before custom ones, each group by
  // Index, unless an entry has no Index: then in registry order.
  std::vector<EntryC> Read() const;
  // False when absent; index -1 without the value, twin empty without one.
  bool ReadEntry(const std::string& name, int32_t* index, std::string* twin) const;
  // The stored spelling of a name (compared ignoring case), empty when absent.
  std::string StoredName(const std::string& name) const;
  // What keeps each entry from holding exactly the values given ("no \"Width\"", "\"Width\" is 0",
  // ...; "missing" for an entry not stored), in one read of the store; empty where it holds them.
  // A stored twin is not compared.
  std::vector<std::string> Faults(const std::vector<EntryC>& entries) const;
  // Writes the entries (their twins when given) in one change of the store: all or none. 87 for
  // an empty name, else the registry's error.
  platform::LONG WriteEntries(const std::vector<EntryC>& entries);
  // Index -1 appends (the number of subkeys). 87 for an empty name, else the registry's error.
  platform::LONG WriteEntry(const std::string& name, const char* twin, uint32_t width, uint32_t length,
                            const RecordC& record, int32_t index);
  // A custom size under a name that may already be stored (in any letter case): the new values
  // are written first and take the name's spelling and the list's last place; the old entry is
  // gone only once they are. On an error the old entry stays as it was.
  platform::LONG ReplaceEntry(const std::string& name, uint32_t width, uint32_t length, const RecordC& record);
  // Removes the entry, moves the later ones up, clears its twin's back reference. *deletedIndex
  // gets its Index (0 when unreadable).
  platform::LONG Delete(const std::string& name, int32_t* deletedIndex = nullptr);
  // The whole store gone.
  platform::LONG Reset();
  // Twin null deletes "VsPageSize". 87 for an empty name.
  platform::LONG SetTwinName(const std::string& name, const char* twin);
  uint32_t Count() const;

 private:
  std::string m_Path;
};

// Units a built-in size is shown in: millimetres for "A", "B" or "C" followed by a digit.
uint32_t BuiltInUnits(const std::string& name);
// "Letter - 8.5 x 11 in" under languages 1033 and 4105, else "A4 - 210 x 297 mm".
const char* LanguageDefaultPageSize(int32_t language);

}  // namespace pagesize
