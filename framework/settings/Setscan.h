#pragma once
// The settings file setscan.ini. Three copies are read in order: the user's own file, the
// all-users file and the one in the Windows directory that older installations used; a key is
// taken from the first file that holds it. Writes go to the user's file only.

#include <cstddef>
#include <string>

// "<AppData>/ISIS Drivers/setscan.ini" and "<CommonAppData>/ISIS Drivers/setscan.ini". The folder
// is created when missing (failures are not reported); when the special folder cannot be had,
// "<Windows>/tressel" stands in for it. Paths follow the current sysroot.
std::string GetUserSetscanPath();
std::string GetCommonSetscanPath();

// Writing this text into a file marks the key there as absent.
inline constexpr const char kSetscanNotFound[] = "ERR5435454142677";

// The key's text from the first file that holds it, else `def`; INI semantics: at most size - 1
// characters and a terminator are placed, and their number is returned. A null or empty buffer
// gets nothing (0).
std::size_t GetSetscanString(const char* section, const char* key, const char* def, char* buffer, std::size_t size);
std::string GetSetscanString(const char* section, const char* key, const char* def = "");

// The key's integer from the first file that holds it, else `def`.
int GetSetscanInt(const char* section, const char* key, int def);

// Writes the key into the user's file (file and section are created as needed).
void WriteSetscanString(const char* section, const char* key, const char* text);
