#include "svctool/scanner/Library.h"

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
