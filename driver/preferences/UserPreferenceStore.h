#pragma once
// Named snapshots of the saved tag values in the user's registry: one subkey per preference, one
// REG_SZ value per saved text, long or rational tag ("Name", or "Name(w)" per window when the
// driver has several), and "<value name>.Length" (REG_DWORD) for a tag holding more than one
// value. Longs are written "%d", rationals "%d" over 1 and "%d/%d" otherwise, blank-separated.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class OxaDriverC;
class SDKTagBaseC;

namespace preference {

// Preference names are at most this long; longer subkeys are not listed.
inline constexpr size_t kMaxNameLength = 32;

// The tag values as their value text; rationals with a zero denominator are not values.
std::string FormatValues(const SDKTagBaseC& tag, int32_t count);
// Pieces of a stored text: "n" or "n/d" separated by blanks. At most `count` pieces; a malformed
// piece or a zero denominator makes the whole text unreadable (false).
struct PieceC {
  int32_t num = 0;
  int32_t den = 1;
};
bool ParseValues(const std::string& text, bool rational, int32_t count, std::vector<PieceC>* out);

// Every saved tag into the subkey (created when missing). Returns the registry error.
platform::LONG WriteTags(OxaDriverC& driver, const std::string& keyPath);
// The subkey's values into the tags' storage, without their setters; values outside a tag's
// choices are dropped. `skip` names a tag left out (the preference tag itself).
platform::LONG ReadTags(OxaDriverC& driver, const std::string& keyPath, const char* skip);
// A preference's stored values as they are, to be put back when a replacement fails.
struct StoredValueC {
  std::string name;
  platform::DWORD type = 0;
  std::string bytes;
};
std::vector<StoredValueC> Snapshot(const std::string& keyPath);
platform::LONG PutBack(const std::string& keyPath, const std::vector<StoredValueC>& values);
// The preference names in registry order.
std::vector<std::string> ReadNames(const std::string& storePath);

}  // namespace preference
