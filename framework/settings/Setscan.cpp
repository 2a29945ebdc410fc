#include "framework/settings/Setscan.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"

namespace fs = std::filesystem;

namespace {

// The Windows-directory copy: a bare name, which the profile functions place there.
constexpr const char kWindowsFile[] = "setscan.ini";

// The integer reads cannot tell a stored default from an absent key, so each file is read with
// two different defaults: a key is present when either read answers something else.
constexpr int kProbeA = 203;
constexpr int kProbeB = 175;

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

std::string UserFileToRead() { return SetscanIn(&platform::folders::AppData, false); }
std::string CommonFileToRead() { return SetscanIn(&platform::folders::CommonAppData, false); }

// A key of one file; nullopt when the file lacks it or holds the not-found mark there.
std::optional<std::string> ReadFrom(const std::string& file, const char* section, const char* key) {
  std::optional<std::string> text = platform::profile::ReadString(file, section, key);
  if (text && strcasecmp(text->c_str(), kSetscanNotFound) == 0) return std::nullopt;
  return text;
}

bool ReadIntFrom(const std::string& file, const char* section, const char* key, int& out) {
  const int a = static_cast<int>(platform::GetPrivateProfileIntA(section, key, kProbeA, file.c_str()));
  if (a != kProbeA) {
    out = a;
    return true;
  }
  const int b = static_cast<int>(platform::GetPrivateProfileIntA(section, key, kProbeB, file.c_str()));
  if (b != kProbeB) {
    out = b;
    return true;
  }
  return false;
}

}  // namespace

std::string GetUserSetscanPath() { return SetscanIn(&platform::folders::AppData, true); }

std::string GetCommonSetscanPath() { return SetscanIn(&platform::folders::CommonAppData, true); }

std::string GetSetscanString(const char* section, const char* key, const char* def) {
  if (!section || !key) return def ? def : "";
  if (auto text = ReadFrom(UserFileToRead(), section, key)) return *text;
  if (auto text = ReadFrom(CommonFileToRead(), section, key)) return *text;
  return platform::profile::ReadString(kWindowsFile, section, key).value_or(def ? def : "");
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
  if (ReadIntFrom(UserFileToRead(), section, key, value) || ReadIntFrom(CommonFileToRead(), section, key, value)) {
    return value;
  }
  return static_cast<int>(platform::GetPrivateProfileIntA(section, key, def, kWindowsFile));
}

void WriteSetscanString(const char* section, const char* key, const char* text) {
  platform::WritePrivateProfileStringA(section, key, text, GetUserSetscanPath().c_str());
}
