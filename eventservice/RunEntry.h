#pragma once
// The log-on entry that starts the messenger: HKLM "...\CurrentVersion\Run" value "TARVO M470 SVC"
// holds the absolute path of m470-messenger, which m470-logon starts directly.

#include <filesystem>

namespace svc {

inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "TARVO M470 SVC";

// m470-messenger among the programs of the system.
std::filesystem::path MessengerProgramPath();

enum class RunEntryResult {
  Written,        // the entry was missing and now names the messenger
  AlreadyThere,   // it names the messenger already
  LeftAlone,      // it names something else, which is not ours to replace
  NoMessenger,    // the messenger is not an executable regular file
  RegistryError,  // the key could not be opened or the value not written
};

// Writes the entry when it is missing; an entry that says something else is left as it is.
RunEntryResult InstallMessengerRunEntry();

}  // namespace svc
