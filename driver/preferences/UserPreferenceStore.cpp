/*
 * Writes the driver's saved tags into a registry key and reads them back, with numbers and
 * fractions as space-separated text. WriteTags and ReadTags go through the tags with the same
 * filter and build value names in the same way, so a change to one needs the matching change in
 * the other. For tags that differ by window both move the Window tag from value to value, and a
 * scope object puts it back at the end. Snapshot and PutBack copy a key's values as raw bytes
 * without interpreting them, which lets a replaced entry be restored.
 */
#include "driver/preferences/UserPreferenceStore.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <limits>

#include "driver/core/OxaDriverC.h"
#include "driver/pagesize/UserStoreKey.h"
#include "framework/choices/SDKChoicePtrC.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/registry/Registry.h"

using namespace platform;

namespace preference {

namespace {

// These numbers are compared with what GetType returns, so they cannot be renumbered. Tags of
// other types are neither written nor read.
enum Kind : int32_t { kText = 2, kLong = 4, kRational = 5 };

// Stored counts beyond this are not believed, whatever the tag holds.
constexpr int32_t kMaxStoredCount = 65536;

// Accepts a piece only if all of it is a number that fits: "12" passes, while "12x", "" and
// 3000000000 fail. from_chars does not take a leading plus, so it is stepped over first.
bool ParseInt(std::string_view text, int32_t* value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, *value);
  return error == std::errc() && end == last;
}

// The windows of the driver (Window's choices), with window 0 among them.
std::vector<int32_t> Windows(SDKTagBaseC* window) {
  // Without a Window tag or without choices the list stays empty, and callers then treat the
  // driver as having a single window.
  std::vector<int32_t> windows;
  const SDKChoicePtrC choices = window ? window->GetChoices() : SDKChoicePtrC();
  for (int32_t k = 0; choices && k < choices->GetCount(); ++k) windows.push_back(SDKStdChoiceLong(choices.Get(), k));
  return windows;
}

bool WindowIndexed(SDKTagBaseC* tag) {
  int32_t count = 0;
  return tag->GetDimensions(&count) != nullptr && count > 0;
}

// Restores the Window value on every path.
class WindowScopeC {
 public:
  explicit WindowScopeC(SDKTagBaseC* window) : m_Window(window), m_Value(window ? window->GetLongRaw(0) : 0) {}
  // An exception leaving a destructor would end the program, so a refused value is swallowed.
  ~WindowScopeC() {
    if (!m_Window) return;
    try {
      m_Window->SetLong(0, m_Value);
    } catch (int) {
    }
  }
  // Has no null check: callers use it only when there are several windows, and those come from an
  // existing Window tag.
  void Set(int32_t w) { m_Window->SetLong(0, w); }

 private:
  SDKTagBaseC* m_Window;
  int32_t m_Value;
};

LONG WriteOne(HKEY key, SDKTagBaseC* tag, const std::string& name) {
  const int32_t kind = tag->GetType();
  const int32_t count = kind == kText ? 1 : std::max(tag->GetValueCount(), 1);
  // The count is stored only for more than one value; ReadOne takes a missing ".Length" as 1. The
  // bytes are laid out lowest first: 300 becomes 2C 01 00 00.
  if (count > 1) {
    const DWORD c = static_cast<DWORD>(count);
    const BYTE bytes[4] = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16), BYTE(c >> 24)};
    const LONG error = RegSetValueExA(key, (name + ".Length").c_str(), 0, REG_DWORD, bytes, 4);
    if (error != ERROR_SUCCESS) return error;
  }
  std::string text = kind == kText ? std::string(tag->GetValidAscii(false)) : FormatValues(*tag, count);
  return registry::SetString(key, name, text);
}

// A tag without a choice list accepts any value.
bool Accepts(SDKTagBaseC* tag, int32_t value) {
  const SDKChoicePtrC choices = tag->GetChoices();
  return !choices || SDKStdOffers(choices.Get(), value);
}

// Text is parsed and checked before the first write, so a missing, malformed or unoffered value
// leaves the tag as it was.
void ReadOne(HKEY key, SDKTagBaseC* tag, const std::string& name, bool isPageSize) {
  const int32_t kind = tag->GetType();
  if (kind == kText) {
    const auto text = userstore::ReadText(key, name.c_str());
    if (!text) return;
    tag->SetAsciiRaw(text->c_str());
    // The raw setter stores the text; PageSize is also set through SetAscii, unlike other text
    // tags.
    if (isPageSize) tag->SetAscii(text->c_str());
    return;
  }
  int32_t count = 1;
  if (const auto stored = userstore::ReadDword(key, (name + ".Length").c_str())) {
    // The limit is applied before the conversion to a signed number: 0xFFFFFFFF becomes 65536, not
    // -1. The next bound is tighter: a stored 5 for a tag with 2 values and a default count of 3
    // becomes 3.
    count = static_cast<int32_t>(std::min<uint32_t>(*stored, kMaxStoredCount));
  }
  // The tag's own number of values bounds what is believed.
  count = std::clamp(count, 1, std::max({tag->GetValueCount(), tag->GetDefaultCount(), 1}));
  const auto text = userstore::ReadText(key, name.c_str());
  if (!text) return;
  std::vector<PieceC> pieces;
  if (!ParseValues(*text, kind == kRational, count, &pieces) || pieces.empty()) return;
  if (kind == kLong) {
    // One value outside the tag's choices drops the whole set. Fractions are not checked against
    // choices.
    for (const PieceC& p : pieces) {
      if (!Accepts(tag, p.num)) return;
    }
  }
  const auto pieceCount = static_cast<int32_t>(pieces.size());
  // The tag must have room for all pieces before they are written by index.
  if (pieceCount != tag->GetValueCount()) tag->SetValueCount(pieceCount);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (kind == kLong) {
      tag->SetLongRaw(static_cast<int32_t>(i), pieces[i].num);
    } else {
      tag->SetRatRaw(static_cast<int32_t>(i), SDKRatC(pieces[i].num, pieces[i].den));
    }
  }
}

}  // namespace

std::string FormatValues(const SDKTagBaseC& tag, int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    // Two 32-bit numbers of up to 11 characters, the slash and the terminator take 24 bytes.
    char piece[32];
    if (tag.GetType() == kRational) {
      const SDKRatC r = tag.GetRatRaw(i);
      // 300/1 is written as "300" and 3/2 as "3/2". A zero denominator is left out as well,
      // because ParseValues refuses it.
      if (r.m_Den == 1 || r.m_Den == 0) {
        std::snprintf(piece, sizeof piece, "%d", static_cast<int>(r.m_Num));
      } else {
        std::snprintf(piece, sizeof piece, "%d/%d", static_cast<int>(r.m_Num), static_cast<int>(r.m_Den));
      }
    } else {
      std::snprintf(piece, sizeof piece, "%d", static_cast<int>(tag.GetLongRaw(i)));
    }
    if (i) text += ' ';
    text += piece;
  }
  return text;
}

// Reads at most count pieces and ignores the rest. With count 2 and fractions allowed, "3/-2 5 7"
// gives -3/2 and 5. When it returns false, out may already hold earlier pieces, so the result must
// not be used.
bool ParseValues(const std::string& text, bool rational, int32_t count, std::vector<PieceC>* out) {
  out->clear();
  size_t at = 0;
  while (at < text.size() && static_cast<int32_t>(out->size()) < count) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    // find returns npos for the last piece; the minimum turns that into the end of the text.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view piece(text.data() + at, end - at);
    at = end;
    PieceC p;
    const size_t slash = piece.find('/');
    if (slash == std::string_view::npos) {
      if (!ParseInt(piece, &p.num)) return false;
    } else {
      if (!rational || !ParseInt(piece.substr(0, slash), &p.num) || !ParseInt(piece.substr(slash + 1), &p.den)) {
        return false;
      }
      if (p.den == 0) return false;
      if (p.den < 0) {
        // The sign is moved to the numerator, and the smallest 32-bit number has no positive
        // counterpart, so negating it would overflow.
        if (p.den == std::numeric_limits<int32_t>::min() || p.num == std::numeric_limits<int32_t>::min()) return false;
        p.num = -p.num;
        p.den = -p.den;
      }
    }
    out->push_back(p);
  }
  return true;
}

// Creates the key first and stops at the first error, so a failure can leave a key with part of
// the values. Values already in the key under other names are not removed.
LONG WriteTags(OxaDriverC& driver, const std::string& keyPath) {
  userstore::KeyC key;
  LONG error = key.Create(keyPath);
  if (error != ERROR_SUCCESS) return error;
  // Runs before the loop, so the values written are those it leaves in the tags.
  driver.ApplySideBrightnessToWindows();
  SDKTagBaseC* window = driver.GetWindowTag();
  const std::vector<int32_t> windows = Windows(window);
  const bool several = windows.size() > 1;
  WindowScopeC scope(window);
  for (int32_t t = 0; t < driver.GetTagCount(); ++t) {
    SDKTagBaseC* tag = driver.GetTagEntry(t).m_Tag;
    const int32_t kind = tag->GetType();
    if (!tag->IsSaved() || (kind != kText && kind != kLong && kind != kRational)) continue;
    const std::string name = tag->GetName();
    // With windows 0 and 1 a tag named X is stored as "X(0)" and "X(1)"; with a single window it
    // is plain "X". An entry saved one way is not found the other way, and the tag then keeps its
    // value.
    if (several && WindowIndexed(tag)) {
      for (int32_t w : windows) {
        scope.Set(w);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "(%d)", static_cast<int>(w));
        error = WriteOne(key.Get(), tag, name + suffix);
        if (error != ERROR_SUCCESS) return error;
      }
    } else {
      error = WriteOne(key.Get(), tag, name);
      if (error != ERROR_SUCCESS) return error;
    }
  }
  return ERROR_SUCCESS;
}

// The returned error concerns opening the key alone; values that are missing or refused do not
// count as a failure. A null skip leaves no tag out.
LONG ReadTags(OxaDriverC& driver, const std::string& keyPath, const char* skip) {
  userstore::KeyC key;
  const LONG error = key.Open(keyPath, KEY_READ);
  if (error != ERROR_SUCCESS) return error;
  SDKTagBaseC* window = driver.GetWindowTag();
  const std::vector<int32_t> windows = Windows(window);
  const bool several = windows.size() > 1;
  WindowScopeC scope(window);
  for (int32_t t = 0; t < driver.GetTagCount(); ++t) {
    SDKTagBaseC* tag = driver.GetTagEntry(t).m_Tag;
    const int32_t kind = tag->GetType();
    if (!tag->IsSaved() || (kind != kText && kind != kLong && kind != kRational)) continue;
    const std::string name = tag->GetName();
    if (skip && strcasecmp(name.c_str(), skip) == 0) continue;
    const bool isPageSize = strcasecmp(name.c_str(), "PageSize") == 0;
    try {
      if (several && WindowIndexed(tag)) {
        // Window 0 is written but not read back.
        for (int32_t w : windows) {
          if (w == 0) continue;
          scope.Set(w);
          char suffix[16];
          std::snprintf(suffix, sizeof suffix, "(%d)", static_cast<int>(w));
          ReadOne(key.Get(), tag, name + suffix, isPageSize);
        }
      } else {
        ReadOne(key.Get(), tag, name, isPageSize);
      }
    } catch (int) {
      // A value the tag refuses is left out; the others load.
    }
  }
  return ERROR_SUCCESS;
}

// Copies values but no subkeys. A key that cannot be opened gives the same empty result as a key
// without values.
std::vector<StoredValueC> Snapshot(const std::string& keyPath) {
  std::vector<StoredValueC> values;
  userstore::KeyC key;
  if (key.Open(keyPath, KEY_READ) != ERROR_SUCCESS) return values;
  DWORD count = 0, longestName = 0, longestData = 0;
  // Asks for the longest name and the largest data so that one pair of buffers serves all values.
  // The reported name length excludes the terminator, hence the + 1 below.
  RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                   nullptr, nullptr);
  std::vector<char> name(longestName + 1);
  std::string data(longestData, '\0');
  for (DWORD i = 0; i < count; ++i) {
    // RegEnumValueA overwrites both sizes with the actual lengths, so they must be set to the full
    // buffer sizes again in each round.
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    StoredValueC v;
    if (RegEnumValueA(key.Get(), i, name.data(), &nameSize, nullptr, &v.type, reinterpret_cast<BYTE*>(data.data()),
                      &dataSize) != ERROR_SUCCESS) {
      continue;
    }
    v.name.assign(name.data(), nameSize);
    v.bytes.assign(data.data(), dataSize);
    values.push_back(std::move(v));
  }
  return values;
}

// Create also opens a key that already exists. Each value goes back with its original type; the
// first error stops the loop and is returned.
LONG PutBack(const std::string& keyPath, const std::vector<StoredValueC>& values) {
  userstore::KeyC key;
  LONG error = key.Create(keyPath);
  for (const StoredValueC& v : values) {
    if (error != ERROR_SUCCESS) break;
    error = RegSetValueExA(key.Get(), v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.bytes.data()),
                           static_cast<DWORD>(v.bytes.size()));
  }
  return error;
}

std::vector<std::string> ReadNames(const std::string& storePath) {
  userstore::KeyC store;
  // A store that cannot be opened, for example because nothing has been saved yet, counts as an
  // empty list.
  if (store.Open(storePath, KEY_READ) != ERROR_SUCCESS) return {};
  return userstore::SubkeyNames(store.Get(), kMaxNameLength);
}

}  // namespace preference
