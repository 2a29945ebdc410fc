// Text translation: a table of English texts and their translations, filled from localisation
// files or by the host. Without an entry a text has no translation and callers show it as it is.

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/isis/IsisErrorBoundary.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isis/runtime/Internal.h"
#include "host/isis/runtime/LocFile.h"
#include "host/isis/runtime/Utf.h"
#include "platform/folders/Folders.h"

namespace fs = std::filesystem;

namespace {

// Both forms are stored so that either translate function can hand out a pointer without
// converting or allocating.
struct Entry {
  std::string narrow;
  std::u16string wide;
};

// Entries are never removed while texts handed out may still be in use: a replaced entry stays
// in the arena, only Dv1HostClearTranslations empties it.
std::shared_mutex g_mutex;
// A deque does not move its elements on push_back, so the table's pointers and the texts already
// handed out stay valid as it grows. A vector would break both.
std::deque<Entry> g_arena;
// Together with std::equal_to<>, the is_transparent mark lets Find search by string_view without
// building a std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
std::unordered_map<std::string, const Entry*, TextHash, std::equal_to<>> g_table;
std::vector<fs::path> g_folders;

// Each thread has its own value, so no lock guards it.
thread_local void* t_instance = nullptr;

// Adds pairs that were checked to be non-empty UTF-8.
void AddPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Conversion is done before the lock is taken, which keeps the exclusive section short and
  // leaves the table unchanged if a conversion throws. The unchecked dereference relies on the
  // callers having validated the text.
  std::vector<Entry> entries;
  entries.reserve(pairs.size());
  for (const auto& [english, translation] : pairs) {
    entries.push_back({translation, *dv1::Utf8ToUtf16(translation)});
  }
  std::unique_lock lock(g_mutex);
  for (size_t i = 0; i < pairs.size(); ++i) {
    g_arena.push_back(std::move(entries[i]));
    // A repeated English text is pointed at its newest entry, so within one list the last pair
    // wins.
    g_table[pairs[i].first] = &g_arena.back();
  }
}

// Compares whole path components: "x/../y" is caught, while a file called "a..b" passes.
bool HasParentStep(const fs::path& path) {
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

// An absolute name is its own sole candidate. A relative one is tried under the Windows folder
// first, then under the added folders in the order they were added.
std::vector<fs::path> Candidates(const fs::path& name) {
  if (name.is_absolute()) return {name};
  std::vector<fs::path> out{platform::folders::WindowsDir() / "tressel" / name};
  std::shared_lock lock(g_mutex);
  for (const auto& folder : g_folders) out.push_back(folder / name);
  return out;
}

// The returned entry outlives the lock because entries stay in the arena until
// Dv1HostClearTranslations runs.
const Entry* Find(const char* text) {
  if (!text) return nullptr;
  std::shared_lock lock(g_mutex);
  const auto it = g_table.find(std::string_view(text));
  return it == g_table.end() ? nullptr : it->second;
}

// The first candidate that exists decides the result: if it is unreadable, too large or malformed,
// its error is returned and later folders are not tried.
int32_t LoadFile(const char* fileName) {
  if (!fileName || !*fileName) return DV1_ERR_BAD_ARGUMENT;
  const fs::path name(fileName);
  if (HasParentStep(name)) return DV1_ERR_BAD_ARGUMENT;
  for (const fs::path& candidate : Candidates(name)) {
    std::error_code ec;
    if (!fs::exists(candidate, ec)) continue;
    if (!fs::is_regular_file(candidate, ec)) return ZIZ_ERR_OPEN;
    const auto size = fs::file_size(candidate, ec);
    if (ec) return ZIZ_ERR_OPEN;
    // Checked before reading, so an oversized file is not pulled into memory; exactly 1048576
    // bytes is still accepted.
    if (size > dv1::kMaxLocFileSize) return DV1_ERR_BAD_FILE;
    std::ifstream in(candidate, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return ZIZ_ERR_OPEN;
    const dv1::LocParseResult parsed = dv1::ParseLocText(text);
    if (!parsed.ok) return DV1_ERR_BAD_FILE;
    // Reached only when the whole file has parsed, so a bad line adds none of its pairs.
    AddPairs(parsed.pairs);
    return 0;
  }
  return ERR_FILE_MISSING;
}

}  // namespace

DV1_EXPORT int32_t Dv1LoadLocalization(const char* fileName) {
  return IsisGuard([&] { return LoadFile(fileName); });
}

// The length counts UTF-16 units of the translation. Without an entry the result is null but the
// length is that of the input in bytes: "Scan" gives null and 4.
DV1_EXPORT const char16_t* Dv1TranslateWide(const char* text, int32_t* length) {
  const Entry* entry = Find(text);
  if (length) {
    *length = static_cast<int32_t>(entry ? entry->wide.size() : text ? std::char_traits<char>::length(text) : 0);
  }
  return entry ? entry->wide.c_str() : nullptr;
}

DV1_EXPORT const char* Dv1TranslateNarrow(const char* text, int32_t* length) {
  const Entry* entry = Find(text);
  if (length) {
    *length = static_cast<int32_t>(entry ? entry->narrow.size() : text ? std::char_traits<char>::length(text) : 0);
  }
  return entry ? entry->narrow.c_str() : nullptr;
}

// One byte of size is kept for the terminator, and the return value leaves it out. Unpaired
// surrogates become U+FFFD.
DV1_EXPORT int32_t Dv1WideToNarrow(char* buffer, const char16_t* wide, int32_t size) {
  if (!buffer || !wide || size < 1) return DV1_ERR_BAD_ARGUMENT;
  const auto room = static_cast<size_t>(size) - 1;
  size_t written = 0;
  std::string utf8;
  for (const char16_t* p = wide; *p; ++p) {
    char32_t cp = *p;
    if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // For D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 and 0x10000 gives U+1F600. Reading p[1]
      // stays within the string, as it is at worst the terminator.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    utf8.clear();
    dv1::AppendUtf8(utf8, cp);
    // Stops before a character that does not fit whole. With size 4, "aé€" writes 1 + 2 bytes,
    // leaves out the 3-byte sign and returns 3.
    if (written + utf8.size() > room) break;
    for (const char c : utf8) buffer[written++] = c;
  }
  buffer[written] = '\0';
  return static_cast<int32_t>(written);
}

DV1_EXPORT int32_t Dv1LocalizeDialog(void* /*window*/) { return 0; }

DV1_EXPORT int32_t Dv1SetTranslationInstance(void* instance) {
  t_instance = instance;
  return 0;
}

DV1_EXPORT void* Dv1HostTranslationInstance(void) { return t_instance; }

DV1_EXPORT int32_t Dv1HostAddTranslation(const char* english, const char* translation) {
  if (!english || !*english || !translation || !*translation) return DV1_ERR_BAD_ARGUMENT;
  // Establishes what AddPairs requires before it dereferences the conversion.
  if (!dv1::Utf8ToUtf16(english) || !dv1::Utf8ToUtf16(translation)) return DV1_ERR_BAD_ARGUMENT;
  return IsisGuard([&] { AddPairs({{english, translation}}); });
}

// Every pointer returned by the translate functions dangles after this, so callers must have
// finished with them.
DV1_EXPORT void Dv1HostClearTranslations(void) {
  std::unique_lock lock(g_mutex);
  g_table.clear();
  g_arena.clear();
}

DV1_EXPORT void Dv1HostAddLocalizationFolder(const char* folder) {
  if (!folder || !*folder) return;
  IsisGuard([&] {
    std::unique_lock lock(g_mutex);
    const fs::path path(folder);
    for (const auto& known : g_folders) {
      if (known == path) return;
    }
    g_folders.push_back(path);
  });
}

namespace dv1 {
void ResetTranslation() {
  // Has to come before the lock below: it takes the same mutex, which is not recursive.
  Dv1HostClearTranslations();
  std::unique_lock lock(g_mutex);
  g_folders.clear();
  // Clears the value of the calling thread only; other threads keep theirs.
  t_instance = nullptr;
}
}  // namespace dv1
