/*
 * Keeps at most one loaded library and reads version texts out of files. Load frees the old
 * library before it tries the new one, so after a failed load nothing is held, and the queries
 * then answer null, an empty path or 0.
 */
#include "svctool/scanner/Library.h"

#include "svctool/common/FileVersion.h"

int GetVersionString(const std::filesystem::path& file, std::string_view key, std::string* value, size_t maxChars) {
  value->clear();
  const std::optional<std::string> text = GetFileVersionValue(file, key);
  if (!text) return 0;
  *value = text->substr(0, maxChars);
  return 1;
}

bool CLibrary::Load(const std::string& folder, const std::string& name) {
  Free();
  platform::library::LoadResult result = platform::library::Library::Load(folder, name);
  if (!result) return false;
  m_Library = result.Take();
  return true;
}

void CLibrary::Free() { m_Library.Free(); }

void* CLibrary::GetProc(const char* name) const {
  if (!m_Library.Loaded()) return nullptr;
  return m_Library.Resolve(name).address;
}

std::string CLibrary::GetModulePath() const { return m_Library.Loaded() ? m_Library.Path().string() : std::string(); }

int CLibrary::GetFileVersion(std::string* value, size_t maxChars) const {
  value->clear();
  return m_Library.Loaded() ? GetVersionString(m_Library.Path(), "FileVersion", value, maxChars) : 0;
}

int CLibrary::GetLegalInfo(std::string* value, size_t maxChars) const {
  value->clear();
  return m_Library.Loaded() ? GetVersionString(m_Library.Path(), "LegalCopyright", value, maxChars) : 0;
}
