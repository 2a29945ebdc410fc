/*
 * Finds the messenger program and registers it to start at log-on. The program is checked before
 * the registry is touched, and a value that is already there is compared but never overwritten.
 */
#include "eventservice/RunEntry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "eventservice/SvcRegKey.h"
#include "platform/folders/Folders.h"

namespace svc {

// Absolute and normalized, so that the text comparison with an existing entry is meaningful.
std::filesystem::path MessengerProgramPath() {
  return std::filesystem::absolute(platform::folders::Sysroot() / "bin" / "m470-messenger").lexically_normal();
}

RunEntryResult InstallMessengerRunEntry() {
  const std::filesystem::path program = MessengerProgramPath();
  struct stat st {};
  if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) {
    return RunEntryResult::NoMessenger;
  }
  CSvcRegKey key;
  if (key.Create(platform::HKEY_LOCAL_MACHINE, kRunKey) != platform::ERROR_SUCCESS) return RunEntryResult::RegistryError;
  platform::registry::ValueData existing;
  if (platform::registry::GetValue(platform::HKEY_LOCAL_MACHINE, kRunKey, kRunValue, existing) ==
      platform::ERROR_SUCCESS) {
    // Cuts at the first NUL; without one, find gives npos and the whole text is kept.
    const std::string text = existing.bytes.substr(0, existing.bytes.find('\0'));
    // The type must match too: the same path stored under another type counts as LeftAlone.
    return existing.type == platform::REG_SZ && text == program.string() ? RunEntryResult::AlreadyThere
                                                                          : RunEntryResult::LeftAlone;
  }
  if (platform::registry::SetString(key.Handle(), kRunValue, program.string()) !=
      platform::ERROR_SUCCESS) {
    return RunEntryResult::RegistryError;
  }
  return RunEntryResult::Written;
}

}  // namespace svc
