/*
 * Reads and writes driver settings through functions bound by name from the panel library, with an
 * ini file as the stand-by. The constructor binds once, and each call then tests its own pointer,
 * so PixProfile() has to hand out one shared object for the bindings to be reused.
 */
#include "driver/dialogs/PixProfileC.h"

#include "driver/OxaClassLib/SharedFilesLoader.h"
#include "platform/profile/Profile.h"

namespace {

constexpr const char* kPanelLibrary = "vedavavi.dll";
// A bare name: the profile functions put it in the Windows folder.
constexpr const char* kSettingsFile = "setscan.ini";

}  // namespace

PixProfileC::PixProfileC() : m_Module(LoadSharedFilesDll(kPanelLibrary)) {
  // Returning here leaves the function pointers null, which is what sends each operation to the
  // ini file.
  if (!m_Module.Loaded()) return;
  m_GetName = m_Module.Resolve("GetPixProfileName").address;
  m_GetInt = m_Module.Resolve<GetIntFn>("GetPixProfileInt");
  m_GetString = m_Module.Resolve<GetStringFn>("GetPixProfileString");
  m_WriteString = m_Module.Resolve<WriteStringFn>("WritePixProfileString");
}

PixProfileC::~PixProfileC() = default;

int32_t PixProfileC::GetInt(const char* section, const char* key, int32_t def) const {
  if (m_GetInt) return m_GetInt(section, key, def);
  return static_cast<int32_t>(platform::GetPrivateProfileIntA(section, key, def, kSettingsFile));
}

uint32_t PixProfileC::GetString(const char* section, const char* key, const char* def, char* buffer,
                                uint32_t size) const {
  // Also keeps size - 1 below from wrapping round at size 0.
  if (!buffer || size == 0) return 0;
  if (!m_GetString) return platform::GetPrivateProfileStringA(section, key, def, buffer, size, kSettingsFile);
  uint32_t length = m_GetString(section, key, def, buffer, size);
  // The library's text is used as it came, but never beyond the buffer the caller gave.
  buffer[size - 1] = '\0';
  // A library that reports 40 for a 16 byte buffer yields 15, the most the buffer can hold before
  // its final zero.
  if (length > size - 1) length = size - 1;
  return length;
}

void PixProfileC::WriteString(const char* section, const char* key, const char* value) const {
  if (m_WriteString) {
    m_WriteString(section, key, value);
    return;
  }
  platform::WritePrivateProfileStringA(section, key, value, kSettingsFile);
}

// Built on the first call; the language makes that first construction happen once even if threads
// race for it.
PixProfileC& PixProfile() {
  static PixProfileC profile;
  return profile;
}
