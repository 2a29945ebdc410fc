#pragma once
// The driver's one settings accessor: through the panel library's profile functions when it is
// present and exports them, else "setscan.ini" in the Windows folder. Each operation is chosen per
// call by whether its own function is bound, so a library that exports only some of them mixes the
// two stores.
//
// The panel library ("vedavavi.dll") is loaded once, by the shared-files loader and so only from
// the install tree. Its functions take plain char texts, C calling convention:
//   int      GetPixProfileInt(const char* section, const char* key, int def);
//   unsigned GetPixProfileString(const char* section, const char* key, const char* def,
//                                char* buffer, unsigned size);
//   int      WritePixProfileString(const char* section, const char* key, const char* value);
// ("GetPixProfileName" is resolved and kept, never called.) Read-only after construction, so any
// thread may use it.

#include <cstdint>

#include "platform/library/Library.h"

class PixProfileC {
 public:
  using GetIntFn = int(const char* section, const char* key, int def);
  using GetStringFn = unsigned(const char* section, const char* key, const char* def, char* buffer, unsigned size);
  using WriteStringFn = int(const char* section, const char* key, const char* value);

  PixProfileC();
  ~PixProfileC();
  PixProfileC(const PixProfileC&) = delete;
  PixProfileC& operator=(const PixProfileC&) = delete;

  int32_t GetInt(const char* section, const char* key, int32_t def) const;
  // The callee's result: the length of the text copied into buffer. The buffer always ends with a
  // zero inside `size` and the result never exceeds size - 1; a null buffer or size 0 reads nothing.
  uint32_t GetString(const char* section, const char* key, const char* def, char* buffer, uint32_t size) const;
  void WriteString(const char* section, const char* key, const char* value) const;

  bool IsLibraryLoaded() const { return m_Module.Loaded(); }

 private:
  platform::library::Library m_Module;
  void* m_GetName = nullptr;
  GetIntFn* m_GetInt = nullptr;
  GetStringFn* m_GetString = nullptr;
  WriteStringFn* m_WriteString = nullptr;
};

// The process's accessor, made at its first use and kept until the driver library unloads.
PixProfileC& PixProfile();
