/*
 * Keeps the process-wide translation table and current language behind plain look-up functions.
 * GetLocString asks for the length first, which loads the table if needed, and then copies the
 * text. One mutex guards the table; the language is atomic because it is set without that lock.
 */
#include "svctool/loc/Localisation.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "platform/folders/Folders.h"
#include "svctool/common/ModulePath.h"
#include "svctool/loc/LocText.h"

namespace {

std::atomic<unsigned> g_Language{1033};

// Loaded at most once; after that only read, but a look-up on one thread may meet the first
// load on another, so both hold the lock.
std::mutex g_TableLock;
CLocText g_Table;

// The caller must hold g_TableLock. It is not recursive, so this must not go through LoadLocFile.
bool LoadLocked() {
  for (const std::string& path : LocFileCandidates()) {
    if (g_Table.Load(path) == 1) return true;
  }
  return false;
}

}  // namespace

void SetLocLanguage(unsigned languageId) { g_Language = languageId; }
unsigned GetLocLanguage() { return g_Language; }

std::vector<std::string> LocFileCandidates() {
  std::vector<std::string> places;
  const std::string program = GetModuleFilePath();
  // With no known program path the two places beside it are left out, as a bare file name would be
  // relative to the current directory.
  if (!program.empty()) {
    const std::filesystem::path folder = std::filesystem::path(program).parent_path();
    places.push_back((folder / "470Tool.LOC").string());
    places.push_back((folder / "Torvask.LOC").string());
  }
  places.push_back((platform::folders::WindowsDir() / "tressel" / "Torvask.LOC").string());
  return places;
}

bool LoadLocFile() {
  std::lock_guard lock(g_TableLock);
  return LoadLocked();
}

size_t GetLocTextLength(const char* source) {
  if (source == nullptr) return 0;
  std::lock_guard lock(g_TableLock);
  if (!g_Table.IsLoaded()) LoadLocked();
  return g_Table.GetTextLength(source, g_Language);
}

char* GetLocText(char* buffer, size_t size, const char* source) {
  if (source == nullptr) source = "";
  std::lock_guard lock(g_TableLock);
  return g_Table.GetText(buffer, size, source, g_Language);
}

std::string GetLocString(const char* source) {
  const size_t length = GetLocTextLength(source);
  std::string text(length + 1, '\0');
  GetLocText(text.data(), text.size(), source);
  // The lock is released between the two calls, so a language change there can yield a shorter
  // text; the length is taken again from the terminating zero.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}
