#include "framework/settings/Setscan.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>

#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"

namespace fs = std::filesystem;

namespace {

// The Windows-directory copy: a bare name, which the profile functions place there.
constexpr const char kWindowsFile[] = "setscan.ini";

// Reads leave the folder as it is: a driver reads hundreds of keys while it starts, and a missing
// folder only means a missing file.
std::string SetscanIn(fs::path (*folder)(), bool create) {
  fs::path base;
  try {
    base = folder();
  } catch (const std::exception&) {
    base = platform::folders::WindowsDir() / "tressel";
  }
  const fs::path dir = base / "ISIS Drivers";
  if (create) {
    try {
      platform::folders::EnsureDir(dir);
    } catch (const std::exception&) {
      // Writes then fail as quietly.
    }
  }
  return (dir / "setscan.ini").string();
}

// The files a read looks in. A driver reads hundreds of keys while it starts and their paths are
// built of many parts, so they are built again only when what places the sysroot and the user's
// folder changes: its variables and the user the process runs as. The check of those allocates
// nothing: it runs at every key.
constexpr const char* kPlacementVariables[] = {"M470_SYSROOT", "XDG_DATA_HOME", "HOME"};

struct FilesToReadC {
  bool known = false;
  std::optional<std::string> variables[std::size(kPlacementVariables)];
  uid_t uid = 0;
  uid_t euid = 0;
  fs::path user, common, windows;

  bool StillPlaced(uid_t nowUid, uid_t nowEuid) const {
    if (!known || uid != nowUid || euid != nowEuid) return false;
    for (size_t i = 0; i < std::size(kPlacementVariables); ++i) {
      const char* value = std::getenv(kPlacementVariables[i]);
      if (value ? !variables[i] || *variables[i] != value : variables[i].has_value()) return false;
    }
    return true;
  }
};

const FilesToReadC& FilesToRead() {
  thread_local FilesToReadC files;
  const uid_t uid = getuid();
  const uid_t euid = geteuid();
  if (!files.StillPlaced(uid, euid)) {
    files.known = false;
    for (size_t i = 0; i < std::size(kPlacementVariables); ++i) {
      const char* value = std::getenv(kPlacementVariables[i]);
      files.variables[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    files.uid = uid;
    files.euid = euid;
    files.user = SetscanIn(&platform::folders::AppData, false);
    files.common = SetscanIn(&platform::folders::CommonAppData, false);
    files.windows = platform::profile::ProfilePath(kWindowsFile);
    files.known = true;
  }
  return files;
}

// A key of one file; nullopt when the file lacks it or holds the not-found mark there.
std::optional<std::string> ReadFrom(const fs::path& file, const char* section, const char* key) {
  std::optional<std::string> text = platform::profile::ReadString(file, section, key);
  if (text && strcasecmp(text->c_str(), kSetscanNotFound) == 0) return std::nullopt;
  return text;
}

// A key is present in a file when it holds a number there (what the profile's integer read would
// answer rather than its default); one read of the file tells, not one read per default tried.
bool ReadIntFrom(const fs::path& file, const char* section, const char* key, int& out) {
  if (!section || !key) return false;
  const std::optional<int32_t> value = platform::profile::ReadInt(file, section, key);
  if (value) out = static_cast<int>(*value);
  return value.has_value();
}

}  // namespace

std::string GetUserSetscanPath() { return SetscanIn(&platform::folders::AppData, true); }

std::string GetCommonSetscanPath() { return SetscanIn(&platform::folders::CommonAppData, true); }

std::string GetSetscanString(const char* section, const char* key, const char* def) {
  if (!section || !key) return def ? def : "";
  const FilesToReadC& files = FilesToRead();
  if (auto text = ReadFrom(files.user, section, key)) return *text;
  if (auto text = ReadFrom(files.common, section, key)) return *text;
  return platform::profile::ReadString(files.windows, section, key).value_or(def ? def : "");
}

std::size_t GetSetscanString(const char* section, const char* key, const char* def, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  const std::string text = GetSetscanString(section, key, def);
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

int GetSetscanInt(const char* section, const char* key, int def) {
  int value = 0;
  const FilesToReadC& files = FilesToRead();
  if (ReadIntFrom(files.user, section, key, value) || ReadIntFrom(files.common, section, key, value)) {
    return value;
  }
  return static_cast<int>(platform::GetPrivateProfileIntA(section, key, def, files.windows.c_str()));
}

void WriteSetscanString(const char* section, const char* key, const char* text) {
  platform::WritePrivateProfileStringA(section, key, text, GetUserSetscanPath().c_str());
}
