/*
 * Serves the Windows registry calls for two roots, each kept in one text file. A handle is only a
 * root, a key path and access rights; each call looks the path up again in a cached parse of that
 * file, which is reloaded when another process has changed it. Changes never edit the cache
 * directly: they go through one locked routine that reads the file afresh, applies the edit,
 * replaces the file and then refreshes the cache. One process-wide mutex covers handles and cache,
 * so pointers into a store are good only while it is held and until the next update or reload.
 */
#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/debug/DebugOutput.h"
#include "platform/folders/Folders.h"
#include "platform/profile/FileUpdate.h"
#include "platform/registry/RegistryStore.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

using registry::Key;
using registry::Store;

// The values index kRootFiles, g_readOnly and t_checkedInScope, so they must stay dense, start at
// 0 and keep the order of kRootFiles.
enum Root { kLocalMachine = 0, kCurrentUser = 1, kRootCount = 2 };
constexpr const char* kRootFiles[kRootCount] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

// Holds the path and not a Key pointer, because a reload or an update replaces the whole key tree.
// A handle therefore survives reloads, and one whose key was deleted works again once a key of the
// same path exists.
struct Handle {
  Root root;
  std::vector<std::string> path;
  // The rights asked for at opening, granted as asked; Allows checks later calls against them.
  REGSAM access;
};

// What identifies one version of a store file.
struct FileStamp {
  // The default stamp means "no file", so two looks at a missing file compare equal and the cached
  // store can be used again.
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  uint64_t generation = 0;

  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec &&
           generation == o.generation;
  }
};

// One parsed store with the stamp it was read under. A valid entry may have fd -1, when there was
// no file or it could not be read. Entries are used by reference only, since a copy would share
// the descriptor that Keep closes.
struct CachedStore {
  bool valid = false;
  FileStamp stamp;
  Store store;
  // The file of this version, held open: while it is, no later file can take its inode, so a path
  // that still names that inode with the same size and times is this version unless it was written
  // in place (which the generation shows).
  int fd = -1;

  // Takes ownership of `file` and closes the descriptor held before. It must be given a newly
  // opened descriptor or -1: the one already held would be closed and then kept.
  void Keep(int file) {
    if (fd >= 0) close(fd);
    fd = file;
  }
};

// Not recursive: the exported functions lock it themselves, so code that already holds it must use
// the helpers of this namespace and not call those functions.
std::mutex g_mutex;  // guards everything below and orders this process's store updates
std::map<uintptr_t, Handle> g_handles;
uintptr_t g_nextHandle = uintptr_t{1} << 32;  // far from the root values, never reused
// A std::map keeps its elements in place, so a CachedStore reference stays good while other paths
// are added or UpdateStore rewrites the same entry. Key pointers inside its store do not.
std::map<std::string, CachedStore> g_cache;   // by store file path
// Atomic because SetRootReadOnly writes it without g_mutex. Static storage starts it as false.
std::atomic<bool> g_readOnly[kRootCount];
std::atomic<uint64_t> g_valueReads{0};
std::atomic<uint64_t> g_fileChecks{0};

// The thread's OneVersionReads: how deep they nest, and the roots whose file was looked at since the
// outermost one began.
thread_local int t_oneVersionDepth = 0;
thread_local std::string t_checkedInScope[kRootCount];  // the store file looked at; empty: none yet

fs::path StorePath(Root root) { return folders::RegistryDir() / kRootFiles[root]; }

// Expects a real error code: 0 would come out as ERROR_REGISTRY_IO_FAILED, so callers test for
// success first.
LONG FromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

// The machine's own folders, as Windows sets them at its start: from the sysroot of this run, so
// that a sysroot copied or moved elsewhere never points back at the tree it came from.
struct MachineFolder {
  const char* name;
  // A function and not a stored path, so the folder is worked out at each use and follows the
  // sysroot in force then.
  fs::path (*folder)();
};
constexpr MachineFolder kMachineFolders[] = {
    {.name = "ProgramFilesDir", .folder = &folders::ProgramFiles},
    {.name = "CommonFilesDir", .folder = &folders::CommonFiles},
};
const std::vector<std::string> kCurrentVersionPath = {"SOFTWARE", "Microsoft", "Windows", "CurrentVersion"};

// Whether the store holds the machine's folders as this sysroot has them.
bool HoldsMachineFolders(Store& store) {
  Key* cv = store.Find(kCurrentVersionPath);
  if (!cv) return false;
  for (const MachineFolder& folder : kMachineFolders) {
    const registry::Value* value = cv->FindValue(folder.name);
    // The stored data includes its final zero, so the comparison must have it too: a folder "/x"
    // is held as three bytes. Adding the character '\0' appends that byte, where adding the
    // literal "\0" would append nothing.
    if (!value || value->type != REG_SZ || value->data != folder.folder().string() + '\0') return false;
  }
  return true;
}

void SetMachineFolders(Store& store) {
  Key* cv = &store.root;
  // Child makes the parts that are missing, where Find would give null, so this works on an empty
  // store as well as on a loaded one.
  for (const std::string& part : kCurrentVersionPath) cv = &cv->Child(part);
  for (const MachineFolder& folder : kMachineFolders) cv->SetValue(folder.name, REG_SZ, folder.folder().string() + '\0');
}

// What a root holds before its file exists: the machine's folders for kLocalMachine, nothing for
// kCurrentUser.
Store SeedStore(Root root) {
  Store store;
  if (root == kLocalMachine) SetMachineFolders(store);
  return store;
}

// Reads the stamp of the store file, and its whole text when `text` is given. `keep` (optional)
// gets the open file when it was read, else -1.
bool ReadStore(const fs::path& path, FileStamp& stamp, std::string* text, int* keep = nullptr) {
  g_fileChecks.fetch_add(1, std::memory_order_relaxed);
  stamp = FileStamp{};
  if (keep) *keep = -1;
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= kMaxFileBytes;
  if (ok) {
    stamp.exists = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim;
    stamp.ctime = st.st_ctim;
    char head[64];
    // The generation is taken from the first 64 bytes, so a stamp costs no full read. pread leaves
    // the file offset alone, and the text loop below keeps an offset of its own.
    const ssize_t n = pread(fd, head, sizeof head, 0);
    stamp.generation = n > 0 ? registry::ParseGeneration(std::string_view(head, static_cast<size_t>(n))) : 0;
  }
  if (ok && text) {
    text->clear();
    char chunk[16384];
    off_t offset = 0;
    for (;;) {
      const ssize_t n = pread(fd, chunk, sizeof chunk, offset);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      // The size is tested again here because the file may grow after fstat; without this the loop
      // would follow it without bound.
      if (n < 0 || text->size() > kMaxFileBytes) {
        ok = false;
        break;
      }
      text->append(chunk, static_cast<size_t>(n));
      offset += n;
    }
  }
  // On success the descriptor passes to the caller, who must close it or give it to
  // CachedStore::Keep. In the other cases it is closed here and `keep` stays -1.
  if (ok && keep) {
    *keep = fd;
  } else {
    close(fd);
  }
  return ok;
}

// Whether the cached store is still the file's content: one stat of the path and one read of the
// held file's first line, instead of opening the file again.
bool StillCurrent(const fs::path& path, const CachedStore& cached) {
  // A store without a file has no descriptor to compare with, so it takes the longer way through
  // LoadCurrentStore.
  if (!cached.valid || cached.fd < 0 || !cached.stamp.exists) return false;
  g_fileChecks.fetch_add(1, std::memory_order_relaxed);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  const FileStamp& was = cached.stamp;
  if (st.st_dev != was.dev || st.st_ino != was.ino || st.st_size != was.size ||
      st.st_mtim.tv_sec != was.mtime.tv_sec || st.st_mtim.tv_nsec != was.mtime.tv_nsec ||
      st.st_ctim.tv_sec != was.ctime.tv_sec || st.st_ctim.tv_nsec != was.ctime.tv_nsec) {
    return false;
  }
  char head[64];
  // The stat above showed that the path still names the held inode, so the held descriptor reads
  // the same file. Only a generation equal to the cached one rules out a write in place that left
  // size and times alike.
  const ssize_t n = pread(cached.fd, head, sizeof head, 0);
  return n > 0 && registry::ParseGeneration(std::string_view(head, static_cast<size_t>(n))) == was.generation;
}

// Deletes the key at `path` (not a root) when it has no subkeys.
LONG DeleteLeafKey(Store& store, const std::vector<std::string>& path) {
  const std::vector<std::string> parentPath(path.begin(), path.end() - 1);
  Key* parent = store.Find(parentPath);
  Key* victim = parent ? parent->Find(path.back()) : nullptr;
  if (!victim) return ERROR_FILE_NOT_FOUND;
  if (!victim->subkeys.empty()) return ERROR_ACCESS_DENIED;
  parent->subkeys.erase(parent->subkeys.find(path.back()));
  return ERROR_SUCCESS;
}

// Locked read-modify-write of a root's store. `change` edits the fresh store and counts the changes
// it made; only then is the file rewritten, its generation counting each change as a write of its
// own would have. Caller holds g_mutex.
LONG UpdateStore(Root root, const std::function<LONG(Store&, uint32_t&)>& change) {
  // Tested before anything touches the disk, so a read-only root does not even get its folder
  // created.
  if (g_readOnly[root]) return ERROR_ACCESS_DENIED;
  const fs::path path = StorePath(root);
  try {
    folders::EnsureDir(path.parent_path());
  } catch (const fs::filesystem_error& e) {
    return FromErrno(e.code().value());
  }
  FileUpdateLock lock(path);
  if (lock.Error() != 0) return FromErrno(lock.Error());
  FileStamp stamp;
  std::string text;
  if (!ReadStore(path, stamp, &text)) return ERROR_REGISTRY_IO_FAILED;
  Store store = stamp.exists ? registry::ParseStore(text) : SeedStore(root);
  // Refused before `change` runs, so callers get the error even for an edit that would have
  // changed nothing.
  if (!store.ownFormat) {
    // What a newer writer put there would be lost by our rewrite.
    const std::string line = "registry: " + path.string() + " is not rewritten: its first line \"" +
                             store.firstLine.substr(0, 64) + "\" is not \"" + std::string(registry::kStoreMagic) +
                             "\"";
    OutputDebugLine(line.c_str());
    return ERROR_REGISTRY_CORRUPT;
  }
  // A new seed, or machine folders of another sysroot, are written with the change.
  const bool machine = root == kLocalMachine && (!stamp.exists || !HoldsMachineFolders(store));
  // Done before `change`, so that the edit works on a store that already has its machine keys.
  if (machine) SetMachineFolders(store);
  uint32_t changes = 0;
  if (const LONG rc = change(store, changes); rc != ERROR_SUCCESS) return rc;
  // With `machine` set the file is written even when no change was counted; LoadCurrentStore
  // relies on this to write the seed by passing a change that does nothing.
  if (changes == 0 && !machine) return ERROR_SUCCESS;
  // The folder may allow the rename while the store itself is read-only: honour the file's mode.
  if (stamp.exists && access(path.c_str(), W_OK) != 0) return FromErrno(errno);
  // A call that creates a key and sets two new values counts 3, so generation 7 becomes 10.
  // Writing only the machine's folders counts 0 and is raised to 1, since each rewrite must show a
  // new generation.
  store.generation += std::max<uint32_t>(changes, 1);
  // The user's store holds the user's own secrets (a tool's stored access code): nobody else reads it.
  const unsigned newFileMode = root == kCurrentUser ? 0600 : 0644;
  if (const int error = ReplaceFile(path, registry::SerializeStore(store), false, newFileMode); error != 0) {
    return FromErrno(error);
  }
  CachedStore& cached = g_cache[path.string()];
  int fd = -1;
  // Runs while the file lock is still held, so another process that takes the lock cannot write
  // between the replacement and this stamp. No text is asked for because `store` is what was just
  // written. If the look fails, the entry is invalid and the next read loads the file again.
  cached.valid = ReadStore(path, cached.stamp, nullptr, &fd);
  cached.Keep(fd);
  cached.store = std::move(store);
  return ERROR_SUCCESS;
}

// Whether a change that changes nothing can be answered from the current store without the locked
// read-modify-write: the store is a file of our format that this process may change, and the
// machine's folders need no writing. Caller holds g_mutex, right after CurrentStore.
bool NothingToWrite(Root root) {
  if (g_readOnly[root]) return false;
  const auto it = g_cache.find(StorePath(root).string());
  if (it == g_cache.end()) return false;
  CachedStore& cached = it->second;
  return cached.valid && cached.fd >= 0 && cached.stamp.exists && cached.store.ownFormat &&
         (root != kLocalMachine || HoldsMachineFolders(cached.store));
}

Store& LoadCurrentStore(Root root);

// The current store of a root, reloaded when another writer replaced the file; within a
// OneVersionReads, as the scope's first read of the root found it. Caller holds g_mutex.
Store& CurrentStore(Root root) {
  // Outside a OneVersionReads the file is checked on every call, so changes by other processes
  // show at once.
  if (t_oneVersionDepth == 0) return LoadCurrentStore(root);
  std::string path = StorePath(root).string();
  // The path is compared, not just a flag, so a registry folder that changes within the scope
  // leads to a new look. An update by this process writes into the same cache entry, so its result
  // is seen within the scope too.
  if (t_checkedInScope[root] == path) {
    const auto it = g_cache.find(path);
    if (it != g_cache.end() && it->second.valid) return it->second.store;
  }
  Store& store = LoadCurrentStore(root);
  t_checkedInScope[root] = std::move(path);
  return store;
}

// Goes from cheap to dear: compare the held file, then read a fresh stamp, and only then read and
// parse the text. UpdateStore may be called on the way; it writes to the entry `cached` refers to.
Store& LoadCurrentStore(Root root) {
  const fs::path path = StorePath(root);
  CachedStore& cached = g_cache[path.string()];
  if (StillCurrent(path, cached)) return cached.store;
  FileStamp stamp;
  const bool readable = ReadStore(path, stamp, nullptr);
  if (readable && !stamp.exists && root == kLocalMachine) {
    // The result is not looked at, because the stamp read next tells whether a file is there now.
    // If it is, UpdateStore has filled the cache and the stamp comparison below returns that
    // store.
    UpdateStore(root, [](Store&, uint32_t&) { return ERROR_SUCCESS; });  // writes the seed
    ReadStore(path, stamp, nullptr);
    if (!stamp.exists) {
      // Nowhere to write it: the machine still holds what Windows would.
      cached.Keep(-1);
      cached.valid = true;
      cached.stamp = stamp;
      cached.store = SeedStore(root);
      return cached.store;
    }
  }
  // Also answers for a user store that does not exist yet: both stamps say "no file", so the empty
  // store is not parsed again.
  if (cached.valid && stamp == cached.stamp) return cached.store;
  std::string text;
  int fd = -1;
  const bool read = ReadStore(path, stamp, &text, &fd);
  // A partly read text is dropped, so an unreadable file reads as one without content and not as a
  // store cut off in the middle.
  if (!read) text.clear();
  cached.Keep(fd);
  cached.valid = true;
  cached.stamp = stamp;
  cached.store = registry::ParseStore(text);
  if (read && stamp.exists && root == kLocalMachine && !HoldsMachineFolders(cached.store)) {
    // A store of a tree that was moved or copied: brought up to this sysroot, or, where it cannot
    // be written, answered as this sysroot has it.
    if (UpdateStore(root, [](Store&, uint32_t&) { return ERROR_SUCCESS; }) == ERROR_SUCCESS) {
      return g_cache[path.string()].store;
    }
    // Changes the cached copy only. The stamp stays that of the file, so later reads keep getting
    // the corrected folders until the file changes.
    SetMachineFolders(cached.store);
  }
  return cached.store;
}

// Resolves a handle into root, path and access. Caller holds g_mutex.
LONG Resolve(HKEY key, Handle& out) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    out = Handle{key == HKEY_LOCAL_MACHINE ? kLocalMachine : kCurrentUser, {}, KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  const auto it = g_handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == g_handles.end()) return ERROR_INVALID_HANDLE;
  out = it->second;
  return ERROR_SUCCESS;
}

// All bits of `right` must have been granted, not just one of them; MAXIMUM_ALLOWED stands for
// every right.
bool Allows(const Handle& handle, REGSAM right) {
  return (handle.access & MAXIMUM_ALLOWED) != 0 || (handle.access & right) == right;
}

// The key a handle stands for, in the current store (given in `store` when asked for). Caller
// holds g_mutex.
LONG FindKey(HKEY hkey, REGSAM right, Handle& handle, Key*& key, Store** store = nullptr) {
  if (const LONG rc = Resolve(hkey, handle); rc != ERROR_SUCCESS) return rc;
  if (right && !Allows(handle, right)) return ERROR_ACCESS_DENIED;
  Store& current = CurrentStore(handle.root);
  if (store) *store = &current;
  key = current.Find(handle.path);
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY NewHandle(Handle handle) {
  const uintptr_t id = g_nextHandle++;
  g_handles.emplace(id, std::move(handle));
  return reinterpret_cast<HKEY>(id);
}

std::vector<std::string> Join(const std::vector<std::string>& base, const char* subKey) {
  std::vector<std::string> path = base;
  if (subKey) {
    for (std::string& part : registry::SplitPath(subKey)) path.push_back(std::move(part));
  }
  return path;
}

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies value data in the manner of RegQueryValueExA.
LONG CopyData(const registry::Value& value, DWORD* type, BYTE* data, DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  if (type) *type = value.type;
  if (!size) return ERROR_SUCCESS;
  const auto needed = static_cast<DWORD>(value.data.size());
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value.data.data(), needed);
  // Text stored without its final zero gets one when there is room: "abc" stored as 3 bytes and
  // read into 4 is ended at data[3], while the size reported stays 3. The test for empty data
  // comes first because back() needs at least one character.
  const bool unterminated = value.data.empty() || value.data.back() != '\0';
  if (IsString(value.type) && unterminated && *size > needed) data[needed] = 0;
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name in the manner of the enumeration functions.
LONG CopyName(const std::string& name, char* buffer, DWORD* size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  // Room for the final zero is required but not reported: a name of 5 characters needs a size of 6
  // and gives back 5. On ERROR_MORE_DATA the size is left unchanged.
  if (name.size() >= *size) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The key at `subKey` below a handle's key, in the current store, as RegOpenKeyExA finds it.
// Caller holds g_mutex.
LONG FindSubkey(HKEY hkey, std::string_view subKey, Key*& found) {
  Handle handle;
  Key* key = nullptr;
  if (const LONG rc = FindKey(hkey, 0, handle, key); rc != ERROR_SUCCESS) return rc;
  if (!subKey.empty()) {
    const std::vector<std::string> parts = registry::SplitPath(subKey);
    for (const std::string& part : parts) {
      key = key->Find(part);
      if (!key) return ERROR_FILE_NOT_FOUND;
    }
  }
  found = key;
  return ERROR_SUCCESS;
}

void CopyValues(const Key& key, std::vector<registry::NamedValue>& out) {
  out.reserve(key.values.size());
  for (const registry::Value& value : key.values) out.push_back({value.name, value.type, value.data});
}

}  // namespace

// Looks in the current store first and takes the locked update only when the key is missing. The
// handle is made last, so a failure leaves `result` and `disposition` untouched and no entry in
// the table.
LONG RegCreateKeyExA(HKEY hkey, const char* subKey, DWORD, char*, DWORD, REGSAM access, const void*, HKEY* result,
                     DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::lock_guard guard(g_mutex);
  Handle parent;
  Key* key = nullptr;
  Store* store = nullptr;
  if (const LONG rc = FindKey(hkey, 0, parent, key, &store); rc != ERROR_SUCCESS) return rc;
  Handle handle{parent.root, Join(parent.path, subKey), access};
  if (!registry::WithinLimits(handle.path)) return ERROR_INVALID_PARAMETER;
  DWORD how = REG_OPENED_EXISTING_KEY;
  if (!store->Find(handle.path)) {
    const LONG rc = UpdateStore(handle.root, [&](Store& store, uint32_t& changes) {
      if (!store.Find(parent.path)) return ERROR_KEY_DELETED;
      // No change is counted here, so the file is not rewritten and the caller is told that the
      // key existed.
      if (store.Find(handle.path)) return ERROR_SUCCESS;  // another process was quicker
      Key* at = &store.root;
      for (const std::string& part : handle.path) at = &at->Child(part);
      how = REG_CREATED_NEW_KEY;
      changes = 1;
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  *result = NewHandle(std::move(handle));
  if (disposition) *disposition = how;
  return ERROR_SUCCESS;
}

// Never creates or writes the key asked for. The access is recorded, not judged, so lacking rights
// show only when the handle is used.
LONG RegOpenKeyExA(HKEY hkey, const char* subKey, DWORD, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  std::lock_guard guard(g_mutex);
  Handle parent;
  Key* key = nullptr;
  Store* store = nullptr;
  if (const LONG rc = FindKey(hkey, 0, parent, key, &store); rc != ERROR_SUCCESS) return rc;
  Handle handle{parent.root, Join(parent.path, subKey), access};
  if (!store->Find(handle.path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(std::move(handle));
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hkey) {
  if (hkey == HKEY_LOCAL_MACHINE || hkey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  std::lock_guard guard(g_mutex);
  // The handle values are not reused, so closing one twice gives ERROR_INVALID_HANDLE and cannot
  // close another caller's handle.
  return g_handles.erase(reinterpret_cast<uintptr_t>(hkey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY hkey, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  g_valueReads.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* key = nullptr;
  if (const LONG rc = FindKey(hkey, KEY_QUERY_VALUE, handle, key); rc != ERROR_SUCCESS) return rc;
  const registry::Value* value = key->FindValue(name ? name : "");
  if (!value) return ERROR_FILE_NOT_FOUND;
  return CopyData(*value, type, data, size);
}

LONG RegSetValueExA(HKEY hkey, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  // Null data with size 0 is accepted and stores an empty value.
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* key = nullptr;
  if (const LONG rc = FindKey(hkey, KEY_SET_VALUE, handle, key); rc != ERROR_SUCCESS) return rc;
  std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  // The same value again, as settings are saved at every page: the file stays as it is.
  if (const registry::Value* now = key->FindValue(name ? name : "");
      now && now->type == type && now->data == bytes && NothingToWrite(handle.root)) {
    return ERROR_SUCCESS;
  }
  return UpdateStore(handle.root, [&](Store& store, uint32_t& changes) {
    // The key is looked up again because the fresh store may differ from the cached one: another
    // process may have deleted it since FindKey.
    Key* at = store.Find(handle.path);
    if (!at) return ERROR_KEY_DELETED;
    const registry::Value* old = at->FindValue(name ? name : "");
    // Must come before SetValue, which takes `bytes` away by move. The value may already be the
    // same in the fresh store, and then the file is left alone.
    changes = !old || old->type != type || old->data != bytes ? 1 : 0;
    at->SetValue(name ? name : "", type, std::move(bytes));
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY hkey, const char* name) {
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* key = nullptr;
  if (const LONG rc = FindKey(hkey, KEY_SET_VALUE, handle, key); rc != ERROR_SUCCESS) return rc;
  // Spares the lock and the file read when there is nothing to delete; the result is decided again
  // on the fresh store below.
  if (!key->FindValue(name ? name : "")) return ERROR_FILE_NOT_FOUND;
  return UpdateStore(handle.root, [&](Store& store, uint32_t& changes) {
    Key* at = store.Find(handle.path);
    if (!at) return ERROR_KEY_DELETED;
    changes = at->DeleteValue(name ? name : "") ? 1 : 0;
    return changes ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG RegDeleteKeyA(HKEY hkey, const char* subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* key = nullptr;
  if (const LONG rc = FindKey(hkey, 0, handle, key); rc != ERROR_SUCCESS) return rc;
  const std::vector<std::string> path = Join(handle.path, subKey);
  // DeleteLeafKey takes the last part off the path, so an empty path has to be stopped here.
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root
  return UpdateStore(handle.root, [&](Store& store, uint32_t& changes) {
    const LONG rc = DeleteLeafKey(store, path);
    if (rc == ERROR_SUCCESS) changes = 1;
    return rc;
  });
}

LONG RegEnumKeyExA(HKEY hkey, DWORD index, char* name, DWORD* nameSize, DWORD*, char*, DWORD* classSize, void*) {
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* key = nullptr;
  if (const LONG rc = FindKey(hkey, KEY_ENUMERATE_SUB_KEYS, handle, key); rc != ERROR_SUCCESS) return rc;
  // The index counts in the order of the subkey map, so keys created or deleted between two calls
  // shift the ones after them.
  if (index >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  if (classSize) *classSize = 0;
  return CopyName(std::next(key->subkeys.begin(), index)->first, name, nameSize);
}

LONG RegEnumValueA(HKEY hkey, DWORD index, char* name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataSize) {
  g_valueReads.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* key = nullptr;
  if (const LONG rc = FindKey(hkey, KEY_QUERY_VALUE, handle, key); rc != ERROR_SUCCESS) return rc;
  if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const registry::Value& value = key->values[index];
  // The name is copied before the data. When only the data does not fit, nameSize already holds
  // the length without the zero, so a caller who tries again must set it back to the buffer's
  // size.
  if (const LONG rc = CopyName(value.name, name, nameSize); rc != ERROR_SUCCESS) return rc;
  return CopyData(value, type, data, dataSize);
}

LONG RegQueryInfoKeyA(HKEY hkey, char* className, DWORD* classSize, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                      DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                      DWORD* securityDescriptor, void*) {
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* key = nullptr;
  if (const LONG rc = FindKey(hkey, KEY_QUERY_VALUE, handle, key); rc != ERROR_SUCCESS) return rc;
  // The longest lengths leave out the final zero for names but are plain byte counts for data,
  // where a stored zero is included.
  size_t longestKey = 0, longestName = 0, longestData = 0;
  for (const auto& entry : key->subkeys) longestKey = std::max(longestKey, entry.first.size());
  for (const registry::Value& value : key->values) {
    longestName = std::max(longestName, value.name.size());
    longestData = std::max(longestData, value.data.size());
  }
  if (className && classSize && *classSize) className[0] = '\0';
  if (classSize) *classSize = 0;
  if (subKeys) *subKeys = static_cast<DWORD>(key->subkeys.size());
  if (maxSubKeyLen) *maxSubKeyLen = static_cast<DWORD>(longestKey);
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = static_cast<DWORD>(key->values.size());
  if (maxValueNameLen) *maxValueNameLen = static_cast<DWORD>(longestName);
  if (maxValueLen) *maxValueLen = static_cast<DWORD>(longestData);
  if (securityDescriptor) *securityDescriptor = 0;
  return ERROR_SUCCESS;
}

// Syncs the whole file of the root, whatever key the handle stands for. It asks for no access
// right and does not check that the key still exists.
LONG RegFlushKey(HKEY hkey) {
  std::lock_guard guard(g_mutex);
  Handle handle;
  if (const LONG rc = Resolve(hkey, handle); rc != ERROR_SUCCESS) return rc;
  const int error = SyncFile(StorePath(handle.root));
  return error ? FromErrno(error) : ERROR_SUCCESS;
}

namespace registry {

uint64_t ValueReads() { return g_valueReads.load(std::memory_order_relaxed); }

uint64_t StoreFileChecks() { return g_fileChecks.load(std::memory_order_relaxed); }

// Only the outermost scope clears the marks, so nested scopes go on with the version the outer one
// found. The state is per thread, so the object must be destroyed on the thread that made it.
OneVersionReads::OneVersionReads() {
  if (t_oneVersionDepth++ == 0) {
    for (std::string& path : t_checkedInScope) path.clear();
  }
}

OneVersionReads::~OneVersionReads() { --t_oneVersionDepth; }

// Gives the stored bytes as they are, final zero included, and leaves `out` alone on failure.
LONG GetValue(HKEY key, std::string_view subKey, std::string_view name, ValueData& out) {
  g_valueReads.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard guard(g_mutex);
  Key* at = nullptr;
  if (const LONG rc = FindSubkey(key, subKey, at); rc != ERROR_SUCCESS) return rc;
  const Value* value = at->FindValue(name);
  if (!value) return ERROR_FILE_NOT_FOUND;
  out.type = value->type;
  out.bytes = value->data;
  return ERROR_SUCCESS;
}

// All values come from one store under one lock, so they belong together. `out` is emptied first,
// so a failure leaves it empty.
LONG GetValues(HKEY key, std::string_view subKey, std::vector<NamedValue>& out) {
  out.clear();
  g_valueReads.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard guard(g_mutex);
  Key* at = nullptr;
  if (const LONG rc = FindSubkey(key, subKey, at); rc != ERROR_SUCCESS) return rc;
  CopyValues(*at, out);
  return ERROR_SUCCESS;
}

// Goes one level down only: the direct subkeys with their values, not what lies below them.
LONG GetSubkeysWithValues(HKEY key, std::string_view subKey, std::vector<KeyValues>& out) {
  out.clear();
  g_valueReads.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard guard(g_mutex);
  Key* at = nullptr;
  if (const LONG rc = FindSubkey(key, subKey, at); rc != ERROR_SUCCESS) return rc;
  out.reserve(at->subkeys.size());
  for (const auto& [childName, child] : at->subkeys) {
    KeyValues& entry = out.emplace_back();
    entry.name = childName;
    CopyValues(*child, entry.values);
  }
  return ERROR_SUCCESS;
}

// Creates the key when it is missing and writes all values in a single rewrite, so other processes
// see either none or all of them. With no values it just makes sure that the key exists.
LONG SetValues(HKEY key, std::string_view subKey, std::span<const NamedValue> values) {
  for (const NamedValue& value : values) {
    if (value.bytes.size() > UINT32_MAX) return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* at = nullptr;
  // Values of the handle's own key need the right to set them; a subkey is made as
  // RegCreateKeyExA makes it.
  Store* current = nullptr;
  if (const LONG rc = FindKey(key, subKey.empty() ? KEY_SET_VALUE : 0, handle, at, &current); rc != ERROR_SUCCESS) {
    return rc;
  }
  // Copied into a string because a string_view need not end in a zero, which Join's const char*
  // requires.
  const std::vector<std::string> path = Join(handle.path, std::string(subKey).c_str());
  if (!WithinLimits(path)) return ERROR_INVALID_PARAMETER;
  if (const Key* now = current->Find(path); now && NothingToWrite(handle.root)) {
    const bool same = std::all_of(values.begin(), values.end(), [&](const NamedValue& value) {
      const Value* old = const_cast<Key*>(now)->FindValue(value.name);
      return old && old->type == value.type && old->data == value.bytes;
    });
    if (same) return ERROR_SUCCESS;
  }
  return UpdateStore(handle.root, [&](Store& store, uint32_t& changes) {
    if (!store.Find(handle.path)) return ERROR_KEY_DELETED;
    // Counted once however many parts of the path are missing: creating "a\b" from nothing and
    // setting two new values counts 3.
    if (!store.Find(path)) ++changes;  // the key's creation is a write of its own
    Key* target = &store.root;
    for (const std::string& part : path) target = &target->Child(part);
    for (const NamedValue& value : values) {
      const Value* old = target->FindValue(value.name);
      // Compares with the store as edited so far, so of two entries with the same name the later
      // one wins.
      if (old && old->type == value.type && old->data == value.bytes) continue;
      target->SetValue(value.name, value.type, value.bytes);
      ++changes;
    }
    return ERROR_SUCCESS;
  });
}

LONG SetSubkeysWithValues(HKEY key, std::string_view subKey, std::span<const KeyValues> keys) {
  for (const KeyValues& child : keys) {
    // A child name is one path part. It is not split further on, so a backslash would end up
    // inside a key name.
    if (child.name.empty() || child.name.find('\\') != std::string::npos) return ERROR_INVALID_PARAMETER;
    for (const NamedValue& value : child.values) {
      if (value.bytes.size() > UINT32_MAX) return ERROR_INVALID_PARAMETER;
    }
  }
  // Returns before the handle is looked at, so with no children nothing is created, not even the
  // key at `subKey`.
  if (keys.empty()) return ERROR_SUCCESS;
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* at = nullptr;
  Store* current = nullptr;
  if (const LONG rc = FindKey(key, 0, handle, at, &current); rc != ERROR_SUCCESS) return rc;
  const std::vector<std::string> base = Join(handle.path, std::string(subKey).c_str());
  std::vector<std::string> path = base;
  // The last part is a slot that each child's name is put into in turn, so the base path is not
  // copied for every child.
  path.emplace_back();
  for (const KeyValues& child : keys) {
    path.back() = child.name;
    if (!WithinLimits(path)) return ERROR_INVALID_PARAMETER;
  }
  // Nothing new: the file stays as it is.
  if (NothingToWrite(handle.root)) {
    const bool same = std::all_of(keys.begin(), keys.end(), [&](const KeyValues& child) {
      path.back() = child.name;
      Key* now = current->Find(path);
      return now && std::all_of(child.values.begin(), child.values.end(), [&](const NamedValue& value) {
               const Value* old = now->FindValue(value.name);
               return old && old->type == value.type && old->data == value.bytes;
             });
    });
    if (same) return ERROR_SUCCESS;
  }
  return UpdateStore(handle.root, [&](Store& store, uint32_t& changes) {
    if (!store.Find(handle.path)) return ERROR_KEY_DELETED;
    // The base counts once, each new child once and each changed value once: a missing base with
    // two new children of one value each counts 5.
    if (!store.Find(base)) ++changes;
    Key* parent = &store.root;
    for (const std::string& part : base) parent = &parent->Child(part);
    for (const KeyValues& child : keys) {
      if (!parent->Find(child.name)) ++changes;  // the key's creation is a write of its own
      Key& target = parent->Child(child.name);
      for (const NamedValue& value : child.values) {
        const Value* old = target.FindValue(value.name);
        if (old && old->type == value.type && old->data == value.bytes) continue;
        target.SetValue(value.name, value.type, value.bytes);
        ++changes;
      }
    }
    return ERROR_SUCCESS;
  });
}

// Applies the list in order in one rewrite, each step seeing the ones before it, so a key can be
// deleted after its subkeys in the same call. Either all of it reaches the file or none.
LONG ApplyChanges(HKEY key, std::string_view subKey, std::span<const Change> changes) {
  for (const Change& change : changes) {
    if (change.value.bytes.size() > UINT32_MAX) return ERROR_INVALID_PARAMETER;
  }
  if (changes.empty()) return ERROR_SUCCESS;
  std::lock_guard guard(g_mutex);
  Handle handle;
  Key* at = nullptr;
  if (const LONG rc = FindKey(key, 0, handle, at); rc != ERROR_SUCCESS) return rc;
  const std::vector<std::string> base = Join(handle.path, std::string(subKey).c_str());
  std::vector<std::vector<std::string>> paths;
  paths.reserve(changes.size());
  for (const Change& change : changes) {
    paths.push_back(Join(base, change.subKey.c_str()));
    if (change.kind == Change::Kind::kDeleteKey && paths.back().empty()) return ERROR_ACCESS_DENIED;  // a root
  }
  return UpdateStore(handle.root, [&](Store& store, uint32_t& count) -> LONG {
    if (!store.Find(handle.path)) return ERROR_KEY_DELETED;
    for (size_t k = 0; k < changes.size(); ++k) {
      const Change& change = changes[k];
      const std::vector<std::string>& path = paths[k];
      switch (change.kind) {
        case Change::Kind::kDeleteKey: {
          // Returning here drops the edited copy, so the steps already applied are not written
          // either. Deleting a key that is missing fails the whole list.
          if (const LONG rc = DeleteLeafKey(store, path); rc != ERROR_SUCCESS) return rc;
          ++count;
          break;
        }
        case Change::Kind::kSetValue: {
          Key* target = store.Find(path);
          // A missing key is passed over and not created, for instance when an earlier step
          // deleted it. Deleting an absent value below is passed over in the same way.
          if (!target) break;
          const Value* old = target->FindValue(change.value.name);
          if (old && old->type == change.value.type && old->data == change.value.bytes) break;
          target->SetValue(change.value.name, change.value.type, change.value.bytes);
          ++count;
          break;
        }
        case Change::Kind::kDeleteValue: {
          Key* target = store.Find(path);
          if (target && target->DeleteValue(change.value.name)) ++count;
          break;
        }
      }
    }
    return ERROR_SUCCESS;
  });
}

std::optional<std::string> GetString(HKEY key, std::string_view subKey, std::string_view name) {
  ValueData value;
  if (GetValue(key, subKey, name, value) != ERROR_SUCCESS || value.type != REG_SZ) return std::nullopt;
  // Ends at the first zero, so "abc\0def" gives "abc"; without any zero, find gives npos and the
  // whole text is returned.
  return value.bytes.substr(0, value.bytes.find('\0'));
}

std::optional<DWORD> GetDword(HKEY key, std::string_view subKey, std::string_view name) {
  ValueData value;
  // Both type and size must match, so the copy below fills the DWORD exactly and never reads past
  // the bytes.
  if (GetValue(key, subKey, name, value) != ERROR_SUCCESS || value.type != REG_DWORD || value.bytes.size() != 4) {
    return std::nullopt;
  }
  DWORD v;
  std::memcpy(&v, value.bytes.data(), 4);
  return v;
}

std::optional<QWORD> GetQword(HKEY key, std::string_view subKey, std::string_view name) {
  ValueData value;
  if (GetValue(key, subKey, name, value) != ERROR_SUCCESS || value.type != REG_QWORD || value.bytes.size() != 8) {
    return std::nullopt;
  }
  QWORD v;
  std::memcpy(&v, value.bytes.data(), 8);
  return v;
}

// The final zero is stored and counted, so "abc" takes 4 bytes, as GetString and the Windows
// callers expect. Locking and the check for an unchanged value happen in RegSetValueExA.
LONG SetString(HKEY key, std::string_view name, std::string_view value, DWORD type) {
  const std::string bytes = std::string(value) + '\0';
  return RegSetValueExA(key, std::string(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
}

// Stored in the byte order of this machine, which GetDword reads back the same way.
LONG SetDword(HKEY key, std::string_view name, DWORD value) {
  return RegSetValueExA(key, std::string(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

LONG SetQword(HKEY key, std::string_view name, QWORD value) {
  return RegSetValueExA(key, std::string(name).c_str(), 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), 8);
}

// lstat does not follow a symbolic link, so a link fails the regular-file test. The mask 077
// covers every right of group and others: mode 0600 passes and 0644, the mode of a new machine
// store, does not. A missing file gives false.
bool IsStorePrivate(HKEY root) {
  if (root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE) return false;
  struct stat st {};
  if (lstat(StorePath(root == HKEY_LOCAL_MACHINE ? kLocalMachine : kCurrentUser).c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Stops changes from the next UpdateStore on; reading goes on as before. A machine store without a
// file is then answered from a seed held in memory. Keys other than the two roots are ignored.
void SetRootReadOnly(HKEY root, bool readOnly) {
  if (root == HKEY_LOCAL_MACHINE) g_readOnly[kLocalMachine] = readOnly;
  if (root == HKEY_CURRENT_USER) g_readOnly[kCurrentUser] = readOnly;
}

}  // namespace registry

}  // namespace platform
