#pragma once
// A holder of one loaded library of the install tree.

#include <cstddef>
#include <string>

#include "platform/library/Library.h"

class CLibrary {
 public:
  CLibrary() = default;
  virtual ~CLibrary() = default;
  CLibrary(const CLibrary&) = delete;
  CLibrary& operator=(const CLibrary&) = delete;

  // Loads a library of an install-tree folder by its Windows-style name; false when it cannot be
  // loaded. A library already held is freed first.
  virtual bool Load(const std::string& folder, const std::string& name);
  virtual void Free();
  virtual void* GetProc(const char* name) const;
  // The loaded library's path; empty when none is held.
  virtual std::string GetModulePath() const;
  bool IsLoaded() const { return m_Library.Loaded(); }

 private:
  platform::library::Library m_Library;
};
