#pragma once
// A holder of one loaded library of the install tree, and the version texts of a file.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/library/Library.h"

// The text `key` ("FileVersion", "LegalCopyright", ...) of the first language of a file's version
// block, at most maxChars characters: 1, or 0 (value empty) when the file has no version block or
// no such text.
int GetVersionString(const std::filesystem::path& file, std::string_view key, std::string* value, size_t maxChars);

class CLibrary {
 public:
  CLibrary() = default;
  virtual ~CLibrary() = default;
  CLibrary(const CLibrary&) = delete;
  CLibrary& operator=(const CLibrary&) = delete;

  // Loads a library of a folder of the install tree ("" for its root) by its Windows-style name; false when it cannot be
  // loaded. A library already held is freed first.
  virtual bool Load(const std::string& folder, const std::string& name);
  virtual void Free();
  virtual void* GetProc(const char* name) const;
  // The loaded library's path; empty when none is held.
  virtual std::string GetModulePath() const;
  // The held library's "FileVersion" and "LegalCopyright" texts; 0 when none is held or it has none.
  virtual int GetFileVersion(std::string* value, size_t maxChars) const;
  virtual int GetLegalInfo(std::string* value, size_t maxChars) const;
  bool IsLoaded() const { return m_Library.Loaded(); }

 private:
  platform::library::Library m_Library;
};
