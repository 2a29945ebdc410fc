#pragma once
// Our own libraries, loaded by name from the install tree and nowhere else: no search path, no
// current directory, no location taken from a setting. A Windows-style name ("OxaVS.dll",
// "vedavavi.dll", "oxapanel") stands for "lib<base>.so" in the given folder below the install
// root; the exact file name is tried first, then a case-insensitive match, as Windows names are.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/WinTypes.h"

namespace platform::library {

enum class LoadStatus {
  Loaded,
  BadName,     // empty, or a name with a separator or "..", or a folder leaving the install root
  NotFound,    // no such library in the folder
  LoadFailed,  // the file exists but the loader refused it; see Error()
};

// The Windows code a failed load corresponds to: ERROR_MOD_NOT_FOUND for a missing library,
// ERROR_INVALID_PARAMETER for a bad name, ERROR_BAD_EXE_FORMAT for a file that is no library.
LONG Win32Error(LoadStatus status);

// The library file name a Windows-style name stands for ("OxaVS.dll" -> "libOxaVS.so");
// empty when the name is not acceptable.
std::string SharedObjectName(std::string_view name);

// An export's address; found is false when the library has no such export.
struct Export {
  void* address = nullptr;
  bool found = false;
  explicit operator bool() const { return found; }
};

class LoadResult;

class Library {
 public:
  Library() = default;  // holds nothing
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // folder: relative to the install root, '/' or '\\' separated, "" for the root itself.
  static LoadResult Load(std::string_view folder, std::string_view name);

  bool Loaded() const { return m_Handle != nullptr; }
  const std::filesystem::path& Path() const { return m_Path; }
  // A number that identifies the loaded library in trace lines.
  uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(m_Handle); }

  Export Resolve(const char* symbol) const;
  // The export as a pointer of the given function type; null when missing.
  template <class F>
  F* Resolve(const char* symbol) const {
    return reinterpret_cast<F*>(Resolve(symbol).address);
  }

  // Unloads now (also done on destruction).
  void Free();

 private:
  Library(void* handle, std::filesystem::path path) : m_Handle(handle), m_Path(std::move(path)) {}

  void* m_Handle = nullptr;
  std::filesystem::path m_Path;
};

class LoadResult {
 public:
  LoadResult(LoadStatus status, std::string error, Library library = {})
      : m_Status(status), m_Error(std::move(error)), m_Library(std::move(library)) {}

  LoadStatus Status() const { return m_Status; }
  explicit operator bool() const { return m_Status == LoadStatus::Loaded; }
  // What went wrong, for trace lines (the loader's own text for LoadFailed).
  const std::string& Error() const { return m_Error; }
  Library Take() { return std::move(m_Library); }

 private:
  LoadStatus m_Status;
  std::string m_Error;
  Library m_Library;
};

// Where a Windows or native path lies in the install tree: the folder below the install root and
// the file name, a shared object's own name ("libRORUZ.so") given as its Windows name ("RORUZ");
// false for a path outside the tree or with no file name. What `Library::Load` takes.
bool InstallTreeLocation(std::string_view path, std::string& folder, std::string& file);

}  // namespace platform::library
