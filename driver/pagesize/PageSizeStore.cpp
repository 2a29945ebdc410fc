/*
 * Keeps the user's page sizes in the registry under HKEY_CURRENT_USER, one subkey for each size.
 * Reading turns a key's raw values into an EntryC, with defaults for what is missing or malformed;
 * writing builds the same set of values again through ValuesOf. The Index value gives the order,
 * so replacing or deleting an entry moves the later ones down by one to close the gap. Two entries
 * can name each other as twins, and removing one has to clear the name held by the other.
 * Renumbering and twin clearing are gathered into one batch of changes.
 */
#include "driver/pagesize/PageSizeStore.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "driver/pagesize/UserStoreKey.h"
#include "platform/registry/Registry.h"
#include "platform/text/NoCase.h"

using namespace platform;
using userstore::KeyC;

namespace pagesize {

namespace {

// The bytes are laid out lowest first whatever the machine's own order: 300 becomes 2C 01 00 00.
// DwordOf reads them back the same way.
registry::NamedValue Dword(const char* name, uint32_t value) {
  const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
  return {name, REG_DWORD, std::string(bytes, 4)};
}

registry::NamedValue Byte(const char* name, uint8_t value) { return {name, REG_BINARY, std::string(1, char(value))}; }

// Written without the terminating zero, as the store has always kept it.
registry::NamedValue Twin(const char* twin) { return {"VsPageSize", REG_SZ, twin}; }

// The twin must not be null here; SetTwinName turns null into a deletion instead. The length
// passed leaves out the terminating zero, in line with Twin.
LONG SetTwin(HKEY key, const char* twin) {
  return RegSetValueExA(key, "VsPageSize", 0, REG_SZ, reinterpret_cast<const BYTE*>(twin),
                        static_cast<DWORD>(std::char_traits<char>::length(twin)));
}

// An empty name would give the store's own path with a backslash at its end, which is why the
// public methods refuse empty names.
std::string SubPath(const std::string& path, const std::string& name) { return path + "\\" + name; }

// Letter case is ignored, as the registry does for value names. The pointer is into the vector and
// holds only while that is unchanged.
const registry::NamedValue* Find(const std::vector<registry::NamedValue>& values, const char* name) {
  for (const registry::NamedValue& value : values) {
    if (text::EqualsNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

// A 4-byte REG_DWORD; nullopt when missing or of another type or size.
std::optional<uint32_t> DwordOf(const std::vector<registry::NamedValue>& values, const char* name) {
  const registry::NamedValue* v = Find(values, name);
  if (!v || v->type != REG_DWORD || v->bytes.size() != 4) return std::nullopt;
  uint32_t value = 0;
  // Starts from the highest byte: 2C 01 00 00 is taken as 00, 00, 01, 2C and gives 300. The cast
  // to unsigned keeps bytes above 127 from spreading their sign into the result.
  for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<uint8_t>(v->bytes[size_t(k)]);
  return value;
}

// A one-byte REG_BINARY (its first byte when longer).
std::optional<uint8_t> ByteOf(const std::vector<registry::NamedValue>& values, const char* name) {
  const registry::NamedValue* v = Find(values, name);
  if (!v || v->type != REG_BINARY || v->bytes.empty()) return std::nullopt;
  return static_cast<uint8_t>(v->bytes[0]);
}

// A REG_SZ up to its first zero.
std::optional<std::string> TextOf(const std::vector<registry::NamedValue>& values, const char* name) {
  const registry::NamedValue* v = Find(values, name);
  if (!v || v->type != REG_SZ) return std::nullopt;
  // Without a zero, find returns npos and substr takes the whole text, so values stored with and
  // without a terminator read alike.
  return v->bytes.substr(0, v->bytes.find('\0'));
}

// Damaged values never fail the read; they fall back to defaults. A width or length of 0 makes
// Read drop the entry, and an index of -1 makes it give up sorting.
EntryC EntryOf(const std::string& name, const std::vector<registry::NamedValue>& values) {
  EntryC e;
  e.name = name;
  e.width = DwordOf(values, "Width").value_or(0);
  e.length = DwordOf(values, "Length").value_or(0);
  e.record.units = DwordOf(values, "Units").value_or(0);
  e.record.custom = ByteOf(values, "Custom").value_or(0);
  e.record.rotation = ByteOf(values, "Rotation").value_or(0);
  const auto index = DwordOf(values, "Index");
  e.index = index ? static_cast<int32_t>(*index) : -1;
  e.twin = TextOf(values, "VsPageSize").value_or("");
  return e;
}

EntryC ReadValues(HKEY key, const std::string& name) {
  std::vector<registry::NamedValue> values;
  // The result is not looked at: values that could not be read simply take the defaults of
  // EntryOf.
  registry::GetValues(key, "", values);
  return EntryOf(name, values);
}

// The values in the store's order; a twin only when there is one.
std::vector<registry::NamedValue> ValuesOf(const char* twin, uint32_t width, uint32_t length, const RecordC& r,
                                           int32_t index) {
  std::vector<registry::NamedValue> values = {
      Dword("Width", width),       Dword("Length", length), Dword("Units", r.units), Byte("Custom", r.custom),
      Dword("Index", static_cast<uint32_t>(index)), Byte("Rotation", r.rotation)};
  if (twin) values.push_back(Twin(twin));
  return values;
}

// One change of the store: all of them are written or none.
LONG WriteValues(HKEY key, const std::string& subKey, const char* twin, uint32_t width, uint32_t length,
                 const RecordC& r, int32_t index) {
  // With an empty subKey the values go into `key` itself, as ReplaceEntry does with an entry it
  // holds open. A null twin only leaves VsPageSize out of the write, so a caller replacing an
  // entry has to delete the old one itself.
  return registry::SetValues(key, subKey, ValuesOf(twin, width, length, r, index));
}

// Why a value does not read as `wanted`; empty when it does.
std::string DwordFault(const std::vector<registry::NamedValue>& values, const char* name, uint32_t wanted) {
  // Tells apart a missing value, one of the wrong type or size, and a wrong number, for example:
  // "Units" is 1, not 2.
  const registry::NamedValue* v = Find(values, name);
  const std::string quoted = std::string("\"") + name + "\"";
  if (!v) return "no " + quoted;
  const auto value = DwordOf(values, name);
  if (!value) return quoted + " is not a 4-byte REG_DWORD";
  if (*value == wanted) return {};
  return quoted + (*value == 0 ? std::string(" is 0") : " is " + std::to_string(*value)) + ", not " +
         std::to_string(wanted);
}

std::string ByteFault(const std::vector<registry::NamedValue>& values, const char* name, uint8_t wanted) {
  const registry::NamedValue* v = Find(values, name);
  const std::string quoted = std::string("\"") + name + "\"";
  if (!v) return "no " + quoted;
  const auto value = ByteOf(values, name);
  if (!value) return quoted + " is not a REG_BINARY byte";
  if (*value == wanted) return {};
  return quoted + " is " + std::to_string(*value) + ", not " + std::to_string(wanted);
}

// The changes that move every entry whose Index is above `above` by `delta`, but `except`, from one
// read of the store; an entry deleted earlier in the same batch is passed over.
void AddRenumbering(const std::string& path, int32_t above, const std::string& except, int32_t delta,
                    std::vector<registry::Change>& changes) {
  // A store that cannot be read adds no changes, and the caller's batch goes on without
  // renumbering.
  std::vector<registry::KeyValues> keys;
  if (registry::GetSubkeysWithValues(HKEY_CURRENT_USER, path, keys) != ERROR_SUCCESS) return;
  for (const registry::KeyValues& key : keys) {
    if (key.name.size() > kMaxNameLength) continue;
    if (!except.empty() && strcasecmp(key.name.c_str(), except.c_str()) == 0) continue;
    const auto index = DwordOf(key.values, "Index");
    // Only indexes strictly above the limit move: with `above` 2 and `delta` -1, 3 becomes 2 and 4
    // becomes 3, while 2 stays. Entries without an index are left as they are.
    if (!index || static_cast<int32_t>(*index) <= above) continue;
    changes.push_back({registry::Change::Kind::kSetValue, key.name,
                       Dword("Index", static_cast<uint32_t>(static_cast<int32_t>(*index) + delta))});
  }
}

// The type and bytes are mere fillers, since the deletion goes by the value's name.
registry::Change NoTwin(const std::string& name) {
  return {registry::Change::Kind::kDeleteValue, name, {"VsPageSize", REG_NONE, {}}};
}

}  // namespace

std::vector<EntryC> PageSizeStoreC::Read() const {
  std::vector<EntryC> entries;
  std::vector<registry::KeyValues> keys;
  // An unreadable store gives an empty list, which the caller cannot tell from an empty store.
  if (registry::GetSubkeysWithValues(HKEY_CURRENT_USER, m_Path, keys) != ERROR_SUCCESS) return entries;
  bool sorted = true;
  for (const registry::KeyValues& key : keys) {
    if (key.name.size() > kMaxNameLength) continue;
    EntryC e = EntryOf(key.name, key.values);
    if (e.width == 0 || e.length == 0) continue;
    // One kept entry without an index is enough to leave the whole list in the order the registry
    // returned, as a partial sort would have no place for it. Entries skipped above have no say in
    // this.
    if (e.index < 0) sorted = false;
    entries.push_back(std::move(e));
  }
  if (sorted) {
    // Built-in sizes come before custom ones whatever their indexes: a built-in with index 7
    // precedes a custom one with index 3. Within each group the index decides, and equal indexes
    // keep their order because the sort is stable.
    std::stable_sort(entries.begin(), entries.end(), [](const EntryC& a, const EntryC& b) {
      if ((a.record.custom != 0) != (b.record.custom != 0)) return a.record.custom == 0;
      return a.index < b.index;
    });
  }
  return entries;
}

// Compares what is stored with what was meant to be written. The result runs parallel to
// `entries`, with an empty string for an entry that matches and several faults joined by "; ". The
// twin's name is not compared.
std::vector<std::string> PageSizeStoreC::Faults(const std::vector<EntryC>& entries) const {
  std::vector<registry::KeyValues> keys;
  registry::GetSubkeysWithValues(HKEY_CURRENT_USER, m_Path, keys);
  std::vector<std::string> faults;
  faults.reserve(entries.size());
  for (const EntryC& e : entries) {
    const auto stored = std::find_if(keys.begin(), keys.end(),
                                     [&](const registry::KeyValues& key) { return text::EqualsNoCase(key.name, e.name); });
    if (stored == keys.end()) {
      faults.emplace_back("missing");
      continue;
    }
    std::string fault;
    const auto note = [&](std::string what) {
      if (what.empty()) return;
      if (!fault.empty()) fault += "; ";
      fault += what;
    };
    note(DwordFault(stored->values, "Width", e.width));
    note(DwordFault(stored->values, "Length", e.length));
    note(DwordFault(stored->values, "Units", e.record.units));
    note(ByteFault(stored->values, "Custom", e.record.custom));
    // The index is compared as the unsigned number it is stored as, so an expected -1 would appear
    // in the text as 4294967295.
    note(DwordFault(stored->values, "Index", static_cast<uint32_t>(e.index)));
    note(ByteFault(stored->values, "Rotation", e.record.rotation));
    faults.push_back(std::move(fault));
  }
  return faults;
}

LONG PageSizeStoreC::WriteEntries(const std::vector<EntryC>& entries) {
  std::vector<registry::KeyValues> keys;
  keys.reserve(entries.size());
  for (const EntryC& e : entries) {
    // An empty name refuses the whole list before anything is written.
    if (e.name.empty()) return ERROR_INVALID_PARAMETER;
    keys.push_back({e.name, ValuesOf(e.twin.empty() ? nullptr : e.twin.c_str(), e.width, e.length, e.record, e.index)});
  }
  return registry::SetSubkeysWithValues(HKEY_CURRENT_USER, m_Path, keys);
}

// Also serves as the test for existence, with null for both outputs. On false the outputs are not
// touched; on true a missing Index gives -1 and a missing twin an empty string.
bool PageSizeStoreC::ReadEntry(const std::string& name, int32_t* index, std::string* twin) const {
  std::vector<registry::NamedValue> values;
  if (name.empty() || registry::GetValues(HKEY_CURRENT_USER, SubPath(m_Path, name), values) != ERROR_SUCCESS) {
    return false;
  }
  const auto stored = DwordOf(values, "Index");
  if (index) *index = stored ? static_cast<int32_t>(*stored) : -1;
  if (twin) *twin = TextOf(values, "VsPageSize").value_or("");
  return true;
}

// Gives the spelling under which an entry is stored, so that "card" finds "Card"; empty when there
// is none or the store cannot be opened.
std::string PageSizeStoreC::StoredName(const std::string& name) const {
  KeyC store;
  if (name.empty() || store.Open(m_Path, KEY_READ) != ERROR_SUCCESS) return {};
  for (const std::string& stored : userstore::SubkeyNames(store.Get(), kMaxNameLength)) {
    if (strcasecmp(stored.c_str(), name.c_str()) == 0) return stored;
  }
  return {};
}

// Counts subkeys, including those Read would drop for a zero extent or an overlong name; 0 when
// the store cannot be opened.
uint32_t PageSizeStoreC::Count() const {
  KeyC store;
  DWORD count = 0;
  if (store.Open(m_Path, KEY_READ) != ERROR_SUCCESS) return 0;
  RegQueryInfoKeyA(store.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  return count;
}

LONG PageSizeStoreC::WriteEntry(const std::string& name, const char* twin, uint32_t width, uint32_t length,
                                const RecordC& record, int32_t index) {
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  // An index of -1 means at the end: with five entries numbered 0 to 4 the new one gets 5.
  if (index == -1) index = static_cast<int32_t>(Count());
  return WriteValues(HKEY_CURRENT_USER, SubPath(m_Path, name), twin, width, length, record, index);
}

// Writes a size under a name that may already exist in any letter case. The replaced entry moves
// to the end: with indexes 0 to 4, replacing number 2 gives the new entry 4, while 3 and 4 become
// 2 and 3.
LONG PageSizeStoreC::ReplaceEntry(const std::string& name, uint32_t width, uint32_t length, const RecordC& record) {
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  const std::string stored = StoredName(name);
  if (stored.empty()) return WriteEntry(name, nullptr, width, length, record, -1);
  KeyC old;
  LONG error = old.Open(SubPath(m_Path, stored), KEY_READ | KEY_WRITE);
  if (error != ERROR_SUCCESS) return error;
  const EntryC before = ReadValues(old.Get(), stored);
  // Taken while the old key still exists, so the count includes it and the last place is one less.
  const int32_t last = static_cast<int32_t>(Count()) - 1;
  if (stored == name) {
    // Same spelling: the values are replaced in place, or stay as they were on an error.
    error = WriteValues(old.Get(), "", nullptr, width, length, record, last);
    if (error != ERROR_SUCCESS) return error;
    // The write above leaves an old twin name in place, and the replaced entry has no twin any
    // more.
    if (!before.twin.empty()) RegDeleteValueA(old.Get(), "VsPageSize");
  } else {
    // Another letter case: the key is made again under the new spelling, and put back as it
    // was when that fails.
    old.Close();
    // The old entry is already read into `before`, which is all that the way back below has to
    // work with.
    error = RegDeleteKeyA(HKEY_CURRENT_USER, SubPath(m_Path, stored).c_str());
    if (error != ERROR_SUCCESS) return error;
    error = WriteEntry(name, nullptr, width, length, record, last);
    if (error != ERROR_SUCCESS) {
      // Clears whatever the failed write may have left before the old entry is written again. The
      // first error is returned, whatever becomes of these two steps.
      RegDeleteKeyA(HKEY_CURRENT_USER, SubPath(m_Path, name).c_str());
      WriteEntry(stored, before.twin.empty() ? nullptr : before.twin.c_str(), before.width, before.length,
                 before.record, before.index);
      return error;
    }
  }
  // The later entries move up and the twin forgets the old entry in one write; that write failing
  // leaves the new entry written, as each of its parts failing alone would.
  std::vector<registry::Change> after;
  // The new entry is excepted because it already holds the last index and would otherwise be moved
  // down too. An old entry without an index left no gap to close.
  if (before.index >= 0) AddRenumbering(m_Path, before.index, name, -1, after);
  if (!before.twin.empty()) after.push_back(NoTwin(before.twin));
  registry::ApplyChanges(HKEY_CURRENT_USER, m_Path, after);
  return ERROR_SUCCESS;
}

LONG PageSizeStoreC::Delete(const std::string& name, int32_t* deletedIndex) {
  int32_t index = -1;
  std::string twin;
  // A missing entry and one without an index are both treated as index 0, which is also what
  // *deletedIndex receives. It is set even when the deletion then fails.
  if (!ReadEntry(name, &index, &twin)) index = 0;
  if (index < 0) index = 0;
  if (deletedIndex) *deletedIndex = index;
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  // One write: a reader never sees the entry gone and the later ones not yet moved up.
  std::vector<registry::Change> changes = {{registry::Change::Kind::kDeleteKey, name, {}}};
  AddRenumbering(m_Path, index, std::string(), -1, changes);
  if (!twin.empty()) changes.push_back(NoTwin(twin));
  return registry::ApplyChanges(HKEY_CURRENT_USER, m_Path, changes);
}

LONG PageSizeStoreC::Reset() {
  // The store is deleted from its parent: for "A\B\C" the key "A\B" is opened and the tree "C"
  // removed. The path must therefore contain a backslash.
  const size_t cut = m_Path.rfind('\\');
  KeyC parent;
  LONG error = parent.Open(m_Path.substr(0, cut), KEY_READ | KEY_WRITE);
  // A store that does not exist counts as reset, whether the parent or the store itself is absent.
  if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) return error;
  error = userstore::DeleteTree(parent.Get(), m_Path.substr(cut + 1));
  return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

// Null deletes the twin's name, and the registry's error comes back when there was none to delete.
LONG PageSizeStoreC::SetTwinName(const std::string& name, const char* twin) {
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  KeyC key;
  const LONG error = key.Open(SubPath(m_Path, name), KEY_READ | KEY_WRITE);
  if (error != ERROR_SUCCESS) return error;
  return twin ? SetTwin(key.Get(), twin) : RegDeleteValueA(key.Get(), "VsPageSize");
}

uint32_t BuiltInUnits(const std::string& name) {
  // The letter must be a capital and a digit must follow: "A4" gives 2, while "Auto" and "Letter"
  // give 1. The cast is needed because isdigit is undefined for negative char values.
  const bool metric = name.size() >= 2 && (name[0] == 'A' || name[0] == 'B' || name[0] == 'C') &&
                      std::isdigit(static_cast<unsigned char>(name[1]));
  return metric ? 2 : 1;
}

// Languages 1033 and 4105 get Letter, every other number A4. The result is a string literal, so
// the caller never frees it.
const char* LanguageDefaultPageSize(int32_t language) {
  return language == 1033 || language == 4105 ? "Letter - 8.5 x 11 in" : "A4 - 210 x 297 mm";
}

}  // namespace pagesize
