/*
 * Turns a folder and a Windows-style name into one file below the install root and owns the loader
 * handle for it. Load checks both strings before it touches the disk, looks for the exact file and
 * then for one differing in case, and reports the outcome as a LoadResult from which the caller
 * takes the Library. A Library is move-only, so one object at a time closes a given handle.
 * InstallTreeLocation goes the other way, from a full path to the two strings Load takes.
 */
#include "platform/library/Library.h"

#include <dlfcn.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/folders/Folders.h"
#include "platform/text/NoCase.h"

namespace fs = std::filesystem;

namespace platform::library {

namespace {


bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The folder below the install root, or nullopt when it would leave it.
std::optional<fs::path> FolderBelowRoot(std::string_view folder) {
  if (HasControl(folder)) return std::nullopt;
  if (!folder.empty() && (folder.front() == '/' || folder.front() == '\\')) return std::nullopt;
  if (folder.size() >= 2 && folder[1] == ':') return std::nullopt;  // a drive letter
  fs::path out;
  size_t start = 0;
  // The <= lets an empty folder pass once and yield an empty path, the root itself. Empty and "."
  // parts are dropped, so "a\.\\b" gives "a/b", while ".." is refused even where the result would
  // stay inside.
  while (start <= folder.size()) {
    size_t end = folder.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = folder.size();
    const std::string_view part = folder.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= std::string(part);
    start = end + 1;
  }
  return out;
}

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The file in dir whose name equals `file` ignoring case; the first in name order when several do.
std::optional<fs::path> FindNoCase(const fs::path& dir, const std::string& file) {
  // Directory order is not fixed; keeping the smallest name picks the same file every time. An
  // unreadable or missing folder ends the loop and counts as no match.
  std::optional<std::string> best;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!text::EqualsNoCase(name, file) || !IsRegularFile(it->path())) continue;
    if (!best || name < *best) best = name;
  }
  if (!best) return std::nullopt;
  return dir / *best;
}

}  // namespace

LONG Win32Error(LoadStatus status) {
  switch (status) {
    case LoadStatus::Loaded: return ERROR_SUCCESS;
    case LoadStatus::BadName: return ERROR_INVALID_PARAMETER;
    case LoadStatus::NotFound: return ERROR_MOD_NOT_FOUND;
    case LoadStatus::LoadFailed: return ERROR_BAD_EXE_FORMAT;
  }
  return ERROR_MOD_NOT_FOUND;
}

std::string SharedObjectName(std::string_view name) {
  // The suffix goes first, so a bare ".dll" becomes empty and is refused below.
  if (text::EndsWithNoCase(name, ".dll")) name.remove_suffix(4);
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos ||
      name.find_first_of("/\\") != std::string_view::npos || HasControl(name)) {
    return {};
  }
  return "lib" + std::string(name) + ".so";
}

LoadResult Library::Load(std::string_view folder, std::string_view name) {
  const std::string file = SharedObjectName(name);
  if (file.empty()) return {LoadStatus::BadName, "bad library name \"" + std::string(name) + "\""};
  const std::optional<fs::path> below = FolderBelowRoot(folder);
  if (!below) return {LoadStatus::BadName, "bad library folder \"" + std::string(folder) + "\""};

  const fs::path dir = folders::InstallRoot() / *below;
  fs::path path = dir / file;
  if (!IsRegularFile(path)) {
    const std::optional<fs::path> match = FindNoCase(dir, file);
    if (!match) return {LoadStatus::NotFound, "\"" + path.string() + "\" not found"};
    path = *match;
  }
  dlerror();
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps this
  // library's symbols from satisfying those of libraries loaded after it.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return {LoadStatus::LoadFailed, why ? why : "cannot load \"" + path.string() + "\""};
  }
  return {LoadStatus::Loaded, {}, Library(handle, path)};
}

Library::~Library() { Free(); }

Library::Library(Library&& other) noexcept
    : m_Handle(std::exchange(other.m_Handle, nullptr)), m_Path(std::move(other.m_Path)) {
  // A moved-from path has no guaranteed content, so it is cleared to match the null handle.
  other.m_Path.clear();
}

Library& Library::operator=(Library&& other) noexcept {
  // Without this test a self-move would unload the library it is meant to keep.
  if (this != &other) {
    Free();
    m_Handle = std::exchange(other.m_Handle, nullptr);
    m_Path = std::move(other.m_Path);
    other.m_Path.clear();
  }
  return *this;
}

// May be called repeatedly, as the handle is nulled after closing. Addresses obtained from Resolve
// must not be used afterwards.
void Library::Free() {
  if (m_Handle) dlclose(m_Handle);
  m_Handle = nullptr;
  m_Path.clear();
}

bool InstallTreeLocation(std::string_view path, std::string& folder, std::string& file) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  // Normalizing works on the text alone and comes before the comparison, so a path that climbs out
  // through ".." shows up as starting with ".." below.
  const fs::path where = fs::path(native).lexically_normal();
  if (!where.is_absolute()) return false;
  const fs::path relative = where.lexically_relative(folders::InstallRoot().lexically_normal());
  if (relative.empty() || *relative.begin() == ".." || *relative.begin() == "." || !relative.has_filename()) {
    return false;
  }
  folder = relative.parent_path().string();
  file = relative.filename().string();
  // "libRORUZ.so" has 11 characters, of which the 5 after "lib" are kept. "lib.so" has just 6 and
  // stays as it is, since its base would be empty.
  if (file.size() > 6 && file.starts_with("lib") && file.ends_with(".so")) file = file.substr(3, file.size() - 6);
  return true;
}

Export Library::Resolve(const char* symbol) const {
  if (!m_Handle || !symbol || !*symbol) return {};
  // Clears any earlier error, so that the check after dlsym reports on this lookup alone.
  dlerror();
  void* address = dlsym(m_Handle, symbol);
  // A null address is a valid export only when the loader reports no error.
  if (!address && dlerror()) return {};
  return {address, true};
}

}  // namespace platform::library
