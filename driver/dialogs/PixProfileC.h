#pragma once
// The driver's one settings accessor: through the panel library's profile functions when it is
// present and exports them, else "setscan.ini" in the Windows folder. Each operation is chosen per
// call by whether its own function is bound, so a library that exports only some of them mixes the
// two stores.

#include <cstdint>

class PixProfileC {
 public:
  PixProfileC();
  ~PixProfileC();
  PixProfileC(const PixProfileC&) = delete;
  PixProfileC& operator=(const PixProfileC&) = delete;

  int32_t GetInt(const char* section, const char* key, int32_t def) const;
  // The callee's result: the length of the text copied into buffer.
  uint32_t GetString(const char* section, const char* key, const char* def, char* buffer, uint32_t size) const;
  void WriteString(const char* section, const char* key, const char* value) const;
};

// The process's accessor, made when the driver library loads.
PixProfileC& PixProfile();
