// The settings accessor's store: "setscan.ini" in the Windows folder, the file the driver reads
// when this library is absent, so a value written either way reads back the other way.
#include <cstdio>
#include <cstring>

#include "makerlibs/vedavavi/VedAvavi.h"
#include "platform/profile/Profile.h"

namespace {
constexpr const char* kProfileFile = "setscan.ini";
}  // namespace

VEDAVAVI_EXPORT int GetPixProfileInt(const char* section, const char* key, int def) {
  if (!section || !key) return def;
  return static_cast<int>(platform::GetPrivateProfileIntA(section, key, def, kProfileFile));
}

VEDAVAVI_EXPORT unsigned GetPixProfileString(const char* section, const char* key, const char* def, char* buffer,
                                             unsigned size) {
  if (!buffer || size == 0) return 0;
  return platform::GetPrivateProfileStringA(section, key, def, buffer, size, kProfileFile);
}

VEDAVAVI_EXPORT int WritePixProfileString(const char* section, const char* key, const char* value) {
  if (!section) return 0;
  return platform::WritePrivateProfileStringA(section, key, value, kProfileFile);
}

// The store's path; its length, or 0 when it does not fit.
VEDAVAVI_EXPORT unsigned GetPixProfileName(char* buffer, unsigned size) {
  const std::string path = platform::profile::ProfilePath(kProfileFile).string();
  if (!buffer || size <= path.size()) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<unsigned>(path.size());
}
