#pragma once
// The registry of the emulated machine: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, each persisted as
// one file in folders::RegistryDir() ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"; format in
// RegistryStore.h). Every change is a locked read-modify-write of the file, replaced atomically,
// so processes sharing the sysroot see each other's changes and lose none. A missing
// HKEY_LOCAL_MACHINE store is created with what Windows holds there (the "ProgramFilesDir" and
// "CommonFilesDir" values of "SOFTWARE\Microsoft\Windows\CurrentVersion", as native paths). Those
// two are the machine's own and follow the sysroot: a store that names another one (a sysroot that
// was copied or moved) is brought up to this one when it is read, or answered so where it cannot
// be written.
//
// Paths of subkeys use backslashes; empty parts are ignored. Names of keys and values are compared
// without regard to ASCII case and kept as first written; they are opaque strings, never parts of a
// file path. Subkeys enumerate sorted without regard to case, values in creation order. Data is
// kept byte for byte: a string counts its terminating zero when it was written with one. A null or
// empty value name is the key's default value.
//
// Results are the ERROR_* codes of WinTypes.h. Handles are opaque; a closed or unknown handle gives
// ERROR_INVALID_HANDLE, a handle whose key was deleted ERROR_KEY_DELETED. A handle only allows what
// it was opened for (querying and enumerating need KEY_QUERY_VALUE / KEY_ENUMERATE_SUB_KEYS,
// changing values KEY_SET_VALUE), else ERROR_ACCESS_DENIED. A store that cannot be written gives
// ERROR_ACCESS_DENIED (no permission) or ERROR_REGISTRY_IO_FAILED. A store file of another format
// (a newer one) is read as far as it goes and never rewritten: every change to it gives
// ERROR_REGISTRY_CORRUPT, with a line on the debug output (platform/debug/DebugOutput.h). Lines
// of our format that the reader does not understand survive every rewrite as they were.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});

// The result of a change to a store that must not be rewritten (WinTypes.h holds the others).
inline constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

// Creation options (every key persists; a volatile key is kept like the others) and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens the key, creating it and missing parents; `disposition` (optional) tells which happened.
// className and security are not kept. ERROR_INVALID_PARAMETER for a name of more than 255
// characters or a path of more than 512 levels.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className, DWORD options, REGSAM access,
                     const void* security, HKEY* result, DWORD* disposition);
// ERROR_FILE_NOT_FOUND when the key does not exist. A null or empty subKey opens a new handle.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Closing a root handle does nothing.
LONG RegCloseKey(HKEY key);
// `size` in: the buffer's bytes; out: the value's bytes. data null: only type and size.
// ERROR_MORE_DATA (with the size needed) when the buffer is too small. A string stored without its
// zero gets one behind the data when the buffer has room (not counted in the size).
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, const char* name);
// Fails with ERROR_ACCESS_DENIED when the key has subkeys (as Windows); an empty subKey deletes
// the key of the handle itself. Roots cannot be deleted.
LONG RegDeleteKeyA(HKEY key, const char* subKey);
// `nameSize` in: the buffer's characters with the zero; out: the name's length without it.
// ERROR_MORE_DATA when the name does not fit, ERROR_NO_MORE_ITEMS past the end. className,
// classSize and lastWriteTime are not kept (left untouched, classSize set to 0).
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* className,
                   DWORD* classSize, void* lastWriteTime);
// Name as in RegEnumKeyExA; type and data as in RegQueryValueExA.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize);
// Counts and longest lengths (names in characters without the zero, data in bytes); every out
// parameter may be null. Classes and security descriptors are not kept (0).
LONG RegQueryInfoKeyA(HKEY key, char* className, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                      DWORD* maxValueLen, DWORD* securityDescriptor, void* lastWriteTime);
// Every change is in the store file at once; this forces the root's file to the disk.
LONG RegFlushKey(HKEY key);

namespace registry {

struct ValueData {
  DWORD type = REG_NONE;
  std::string bytes;
};

// How many reads of values this process made (RegQueryValueExA, RegEnumValueA and the reads
// below): each one takes the store's lock and checks the store file, so a path that runs often
// (a page's pieces) reads its values once beforehand; this lets a caller check that it does.
uint64_t ValueReads();

// How often this process looked at a store file to see whether another process changed it (one
// stat and one read of its first line, or a read of the whole file).
uint64_t StoreFileChecks();

// While one lives on a thread, that thread looks at each root's store file once, at its first
// read, and then reads the store this process holds without looking again: a unit of work that
// reads many values (a command of the virtual scanner, a page's preparation) pays for one look
// instead of one per value. This process's own changes are seen at once all the same; another
// process's by the next unit (or by a read of another thread). They nest: the outermost counts.
class OneVersionReads {
 public:
  OneVersionReads();
  ~OneVersionReads();
  OneVersionReads(const OneVersionReads&) = delete;
  OneVersionReads& operator=(const OneVersionReads&) = delete;
};

// Reads a value of `subKey` below `key` (subKey may be empty), in the manner of RegGetValue.
LONG GetValue(HKEY key, std::string_view subKey, std::string_view name, ValueData& out);
struct NamedValue {
  std::string name;
  DWORD type = REG_NONE;
  std::string bytes;
};

struct KeyValues {
  std::string name;  // the subkey's name as written
  std::vector<NamedValue> values;
};

// Every value of `subKey` below `key`, in creation order, in one read of the store.
LONG GetValues(HKEY key, std::string_view subKey, std::vector<NamedValue>& out);
// The subkeys of `subKey` below `key`, in enumeration order, each with its values in creation
// order, in one read of the store.
LONG GetSubkeysWithValues(HKEY key, std::string_view subKey, std::vector<KeyValues>& out);
// Makes `subKey` below `key` as RegCreateKeyExA does (an empty subKey: the key itself, which then
// needs KEY_SET_VALUE) and sets the values in the order given, in one change of the store: all of
// them or, on an error, none. The store ends as the same calls one by one would leave it.
LONG SetValues(HKEY key, std::string_view subKey, std::span<const NamedValue> values);
// SetValues for several subkeys of `subKey` below `key` (each one level down, made when missing),
// in one change of the store: one rewrite of the file for all of them, or, on an error, none.
LONG SetSubkeysWithValues(HKEY key, std::string_view subKey, std::span<const KeyValues> keys);

// One change of a batch, at `subKey` below the batch's key (a C string: it ends at its first zero).
struct Change {
  enum class Kind { kDeleteKey, kSetValue, kDeleteValue };
  Kind kind = Kind::kSetValue;
  std::string subKey;
  NamedValue value;  // only its name for kDeleteValue; unused for kDeleteKey
};
// The changes in order, in one change of the store: one rewrite of the file for all of them, or,
// on an error, none. A key to delete must exist and have no subkeys (else ERROR_FILE_NOT_FOUND or
// ERROR_ACCESS_DENIED, as RegDeleteKeyA). A value is set or deleted only where its key (for a
// deletion, the value) exists at that point of the batch; elsewhere that change is passed over, as
// a call on a handle of a key since deleted would fail and be ignored. The store ends as the same
// calls one by one would leave it.
LONG ApplyChanges(HKEY key, std::string_view subKey, std::span<const Change> changes);

// A REG_SZ value up to its first zero; nullopt when absent or of another type.
std::optional<std::string> GetString(HKEY key, std::string_view subKey, std::string_view name);
// A REG_DWORD of 4 bytes / a REG_QWORD of 8 bytes; nullopt when absent or of another type or size.
std::optional<DWORD> GetDword(HKEY key, std::string_view subKey, std::string_view name);
std::optional<QWORD> GetQword(HKEY key, std::string_view subKey, std::string_view name);

// Writers on an open key: a string is stored with its terminating zero.
LONG SetString(HKEY key, std::string_view name, std::string_view value, DWORD type = REG_SZ);
LONG SetDword(HKEY key, std::string_view name, DWORD value);
LONG SetQword(HKEY key, std::string_view name, QWORD value);

// Whether the root's store is a regular file of this user that nobody else may read or write (the
// user's store is made so); false when it does not exist yet.
bool IsStorePrivate(HKEY root);

// Makes a root refuse every change with ERROR_ACCESS_DENIED in this process, as for a user
// without the right to write there (tests run as any user, root included).
void SetRootReadOnly(HKEY root, bool readOnly);

}  // namespace registry

}  // namespace platform
