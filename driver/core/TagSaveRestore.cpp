// Saving and restoring the tags through an application's callbacks. The driver refuses both before
// its device connection has started, hands the TWAIN bridge a settings file of the host program's
// own, keeps the tags the restore filter names, sets a few restored values again through their
// setters, and re-applies the tags that depend on others once everything is back.
#include "driver/core/TagSaveRestore.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/core/DriverTagValues.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowGuardC.h"
#include "driver/dialogs/PixProfileC.h"
#include "driver/tags/behaviours/SourceBehaviours.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/driver/AreaResetHold.h"
#include "framework/driver/SectionRestoreWalk.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/folders/Folders.h"
#include "platform/process/HostProgram.h"

namespace {

constexpr int32_t kPanelReasonAll = 23;
// Limits only the trace line; the application's callback still gets the whole value.
constexpr size_t kTracedValue = 255;

// One bit of the restore filter mask and the tags it holds back; unused name slots are null and
// skipped by the lookup. A mask of 5 (bits 0 and 2) keeps the three feed names and TagPreScan.
struct KeptGroup {
  uint32_t bit;
  const char* names[3];
};
constexpr KeptGroup kKeptGroups[] = {
    {.bit = 1u << 0, .names = {"ManualFeed", "FeedOption", "NotSeparateButton"}},
    {.bit = 1u << 1, .names = {"TagBlankSkip", nullptr, nullptr}},
    {.bit = 1u << 2, .names = {"TagPreScan", nullptr, nullptr}},
    {.bit = 1u << 3, .names = {"FeederJamless", nullptr, nullptr}},
};

// The tags whose restored value is set again through their setter, and how.
// PageSize and UserPreference keep the text the framework's restore stores: their own setters
// belong to the page-size list and the preference list, which re-read their entries themselves.
enum class Apply { kPreScan, kWindowed, kArea, kNumber };
// RestoreTagThrough looks a restored key up here by name, ignoring case, and the Apply value picks
// the conditions under which the setter runs. A tag not listed is left to the framework's own
// restore.
struct AppliedTag {
  const char* name;
  Apply apply;
};
constexpr AppliedTag kAppliedTags[] = {
    {.name = "TagPreScan", .apply = Apply::kPreScan},
    {.name = "BrightnessAuto", .apply = Apply::kWindowed},
    {.name = "BrightnessManual", .apply = Apply::kWindowed},
    {.name = "ContrastAuto", .apply = Apply::kWindowed},
    {.name = "ContrastManual", .apply = Apply::kWindowed},
    {.name = "XPositionInch", .apply = Apply::kArea},
    {.name = "ScanType", .apply = Apply::kNumber},
    {.name = "TagBlankSkip", .apply = Apply::kNumber},
    {.name = "ManualFeedEx", .apply = Apply::kNumber},
    {.name = "NotSeparateButton", .apply = Apply::kNumber},
};

// A whole decimal number with blanks around it.
bool ParseNumber(const char* text, int32_t* value) {
  if (!text) return false;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  // Where long has 64 bits, strtol accepts numbers beyond 32 bits without ERANGE, hence the
  // explicit range test. An empty text leaves end at text and is refused.
  if (end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  *value = static_cast<int32_t>(number);
  return true;
}

// One "(n)" at text; the position after it, or null.
const char* ParseIndex(const char* text, int32_t* index) {
  if (*text != '(') return nullptr;
  const char* const close = std::strchr(text, ')');
  // The longest 32-bit number, -2147483648, has 11 characters, which puts the closing bracket at
  // offset 12; anything longer cannot fit. Empty brackets are refused too.
  if (!close || close == text + 1 || close - text > 12) return nullptr;
  const std::string digits(text + 1, close);
  // ParseNumber tolerates blanks around a number, but a key may not contain a space within its
  // brackets.
  if (!ParseNumber(digits.c_str(), index) || digits.find(' ') != std::string::npos) return nullptr;
  return close + 1;
}

// The page-size tag computes its area again from its own entry.
void RefreshPageArea(OxaDriverC& driver) {
  SDKTagBaseC* const pageSize = driver.FindTagByName("PageSize");
  if (!pageSize) return;
  const char* const text = pageSize->GetAscii();
  // The text is copied first, so the setter never reads from the buffer that GetAscii handed out
  // while it changes the tag.
  if (text && *text) pageSize->SetAscii(std::string(text).c_str());
}

// Stores the value the tag already has, purely to run its setter again; a tag the driver lacks is
// skipped.
void SetToItself(OxaDriverC& driver, const char* name) {
  if (SDKTagBaseC* const tag = driver.FindTagByName(name)) tag->SetLong(0, tag->GetLong(0));
}

// The area tag refreshes the page area at its first element whether the key is there or not.
bool ActsWithoutKey(const SDKTagBaseC& tag) {
  const char* const name = tag.GetName();
  if (!name) return true;
  for (const AppliedTag& entry : kAppliedTags) {
    if (entry.apply == Apply::kArea && strcasecmp(entry.name, name) == 0) return true;
  }
  return false;
}

// Context of the framework's walks: the application's callback behind the driver's.
struct SaveThroughC {
  // Lives on the stack of TagSaveFileEx, so it is valid only while the framework's walk runs.
  SDKTagFileWriteFunc write;
  void* context;
};
struct RestoreThroughC {
  OxaDriverC* driver;
  SDKTagFileReadFunc read;
  void* context;
};

int32_t SaveThrough(void* context, const char* key, const char* value, intptr_t user) {
  const auto* const through = static_cast<const SaveThroughC*>(context);
  WriteTraceLogF("  %s=%.*s", key ? key : "", static_cast<int>(kTracedValue), value ? value : "");
  return through->write(through->context, key, value, user);
}

int32_t RestoreThrough(void* context, const char* key, const char* def, char* buffer, int32_t size,
                       intptr_t user) {
  // The context is the RestoreThroughC that TagRestoreFileEx passed to the walk; all filtering and
  // re-setting happens in RestoreTagThrough.
  const auto* const through = static_cast<const RestoreThroughC*>(context);
  return RestoreTagThrough(*through->driver, through->read, through->context, key, def, buffer, size, user);
}

}  // namespace

// Splits a key into name, up to two indexes and an optional ".Length" ending.
// "BrightnessManual(-1)" gives that name with one index, -1; "XPositionInch(0)(0)" gives two
// zeros. On failure the parts read so far stay in parsed, so the name can still be used.
bool ParseTagKey(const char* key, TagKeyC& parsed) {
  parsed = TagKeyC{};
  if (!key) return false;
  const size_t nameLength = std::strcspn(key, "(.");
  parsed.name.assign(key, nameLength);
  if (nameLength == 0) return false;
  const char* rest = key + nameLength;
  while (*rest == '(') {
    if (parsed.indexCount == 2) return false;
    rest = ParseIndex(rest, &parsed.index[parsed.indexCount]);
    if (!rest) return false;
    ++parsed.indexCount;
  }
  if (*rest == '\0') return true;
  if (std::strcmp(rest, ".Length") != 0) return false;
  parsed.length = true;
  return true;
}

bool IsKeptOnRestore(uint32_t mask, const char* name) {
  if (!name) return false;
  for (const KeptGroup& group : kKeptGroups) {
    if (!(mask & group.bit)) continue;
    for (const char* kept : group.names) {
      if (kept && strcasecmp(kept, name) == 0) return true;
    }
  }
  return false;
}

int32_t RestoreTagThrough(OxaDriverC& driver, SDKTagFileReadFunc read, void* context, const char* key,
                          const char* def, char* buffer, int32_t size, intptr_t user) {
  DriverMembersC& m = *driver.Members();
  TagKeyC parsed;
  const bool wellFormed = ParseTagKey(key, parsed);
  // Checked before the callback is called and even for a malformed key: a kept tag returns 0, with
  // the buffer untouched and the application never asked.
  if (IsKeptOnRestore(m.m_EnhancePanel.m_RestoreFilterMask, parsed.name.c_str())) return 0;
  // A callback that writes nothing then leaves an empty text, not whatever the buffer held before.
  if (buffer && size > 0) buffer[0] = '\0';
  const int32_t result = read(context, key, def, buffer, size, user);
  if (!buffer || size <= 0) return result;
  // Guarantees an end to the text before it is traced and parsed, even if the callback filled the
  // whole buffer.
  buffer[size - 1] = '\0';
  WriteTraceLogF("  %s=%s (default=%s)", key ? key : "", buffer, def ? def : "");
  // A ".Length" key carries a length and not the tag's value, so it must not reach a setter. A
  // failed read has no value to set either.
  if (!wellFormed || parsed.length || result < 0) return result;

  const AppliedTag* applied = nullptr;
  for (const AppliedTag& entry : kAppliedTags) {
    if (strcasecmp(entry.name, parsed.name.c_str()) == 0) applied = &entry;
  }
  if (!applied) return result;
  SDKTagBaseC* const tag = driver.FindTagByName(applied->name);
  if (!tag) return result;
  int32_t value = 0;
  switch (applied->apply) {
    case Apply::kPreScan:
      // The first character must be a digit, so a negative number or one with a leading blank is
      // not set, though ParseNumber would take it.
      if (std::isdigit(static_cast<unsigned char>(buffer[0])) && ParseNumber(buffer, &value)) tag->SetLong(0, value);
      break;
    case Apply::kWindowed: {
      if (buffer[0] == '\0' || !ParseNumber(buffer, &value)) break;
      // A key without an index sets the value with no window guard. That differs from an explicit
      // "(0)", which names no window and is ignored below.
      if (parsed.indexCount == 0) {
        tag->SetLong(0, value);
        break;
      }
      // Only a window the driver has: 1..front count, -1..-back count.
      const int32_t window = parsed.index[0];
      // With three front and two back windows, 1 to 3 and -1 to -2 pass, while 0, 4 and -3 are
      // dropped.
      const bool exists = (window >= 1 && window <= m.m_MaxFrontWindows) ||
                          (window <= -1 && window >= -m.m_MaxBackWindows);
      if (!exists) break;
      // The window is given through the guard, not through the setter's index, which stays 0; the
      // guard must outlive the SetLong call.
      WindowGuardC guard(driver, window);
      tag->SetLong(0, value);
      break;
    }
    case Apply::kArea:
      // The area has several elements, each with its own key; reacting only to "(0)(0)" keeps the
      // refresh from repeating for the others.
      if (parsed.indexCount == 2 && parsed.index[0] == 0 && parsed.index[1] == 0) RefreshPageArea(driver);
      break;
    case Apply::kNumber:
      if (parsed.indexCount == 0 && ParseNumber(buffer, &value)) tag->SetLong(0, value);
      break;
  }
  // The callback's own result goes back whether or not a setter ran, so the framework carries on
  // with the buffer as usual.
  return result;
}

// ---- The driver's overrides ----

std::optional<std::filesystem::path> OxaDriverC::GetTwainSettingFile() {
  // Without a settings file the answer is nullopt, and both callers then leave the user value at
  // 0. This happens when the setting is 0, the program's path is unknown, or a folder cannot be
  // made.
  if (PixProfile().GetInt(SDKGetModuleName().c_str(), "TwainSettingFile", 0) == 0) return std::nullopt;
  const std::optional<std::filesystem::path> program = platform::process::HostProgramPath();
  if (!program || !program->has_filename()) return std::nullopt;
  std::filesystem::path name = program->filename();
  // A host program named "scan.exe" gets "scan.ini".
  name.replace_extension(".ini");
  std::filesystem::path folder = platform::folders::LocalAppData();
  try {
    // Each level is ensured in turn, so both get mode 0700, which gives access to the owner alone.
    for (const char* part : {"Tarvo Electronics", "Twain"}) {
      folder /= part;
      platform::folders::EnsureDir(folder, 0700);
    }
  } catch (const std::filesystem::filesystem_error& error) {
    WriteTraceLogF("GetTwainSettingFile: %s", error.what());
    return std::nullopt;
  }
  return folder / name;
}

int32_t OxaDriverC::TagSaveFileEx(SDKTagWriteFunc write, void* context, intptr_t user) {
  if (!IsDriverStarted()) {
    WriteTraceLogF("%s(%d): Skip TagSaveFileEx because of not DriverStarted", __FILE__, __LINE__);
    return 0;
  }
  WriteTraceLogF("TagSaveFileEx: lpfnCallback=0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(write)));
  if (!pM->m_EnhancePanel.m_NoPanelReadOnSave) {
    try {
      GetReadPanel();
    } catch (int code) {
      WriteTraceLogF("TagSaveFileEx: panel read %d", code);
    }
  }
  // Declared at this level because user may point into its characters, which must stay alive until
  // the framework's save returns.
  std::string twainFile;
  if (user == 0 && IsTwainMode()) {
    if (const auto file = GetTwainSettingFile()) twainFile = file->string();
    if (!twainFile.empty()) user = reinterpret_cast<intptr_t>(twainFile.c_str());
  }
  // SaveThrough calls the callback without a test, so a null one goes straight to the base class.
  if (!write) return SDKDriverBaseC::TagSaveFileEx(write, context, user);
  SaveThroughC through{.write = write, .context = context};
  return SDKDriverBaseC::TagSaveFileEx(&SaveThrough, &through, user);
}

int32_t OxaDriverC::TagRestoreFileEx(SDKTagReadFunc read, void* context, intptr_t user) {
  if (!IsDriverStarted()) {
    WriteTraceLogF("%s(%d): Skip TagRestoreFileEx because of not DriverStarted", __FILE__, __LINE__);
    return 0;
  }
  WriteTraceLogF("TagRestoreFileEx: lpfnCallback=0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(read)));
  std::string twainFile;
  if (user == 0 && IsTwainMode()) {
    if (const auto file = GetTwainSettingFile()) twainFile = file->string();
    if (!twainFile.empty()) user = reinterpret_cast<intptr_t>(twainFile.c_str());
  }
  // A null callback also bypasses the lock and all the follow-up steps below.
  if (!read) return SDKDriverBaseC::TagRestoreFileEx(read, context, user);
  RestoreThroughC through{.driver = this, .read = read, .context = context};
  int32_t result = 0;
  {
    // Held for the framework's walk only; the setters further down run after it is released.
    CCritSecLock lock(m_Section);
    // In force for this scope: names ActsWithoutKey as the test for tags the walk must handle even
    // when their key is absent.
    const SDKSectionRestoreAlsoC also(&ActsWithoutKey);
    result = SDKDriverBaseC::TagRestoreFileEx(&RestoreThrough, &through, user);
  }
  // A restored ScanType is written through to DocumentPlace and ScanningSide, which the file may
  // not hold.
  ScanTypeBehaviourC::FollowStoredValue(*this);
  SendSettingsToPanel(0, kPanelReasonAll);

  // The tags whose value depends on others, evaluated again now that all are back.
  SDKTagBaseC* const rotation = FindTagByName("TagRotationPage");
  // Read before the setters below run and written back after them, so a change they make to the
  // rotation does not last.
  const int32_t rotated = rotation ? rotation->GetLong(0) : 0;
  SetToItself(*this, "PanelType");
  SetToItself(*this, "PanelMode");
  {
    // Each resolution set of a window resets the area: one reset after them all comes to the same.
    SDKAreaResetHoldC areaReset(*this);
    for (const char* name : {"XResolution", "YResolution"}) {
      SDKTagBaseC* const resolution = FindTagByName(name);
      if (!resolution) continue;
      // Back windows are negative and front windows positive: with two back and three front, the
      // loop visits -2, -1, 1, 2 and 3, skipping 0.
      for (int32_t window = -pM->m_MaxBackWindows; window <= pM->m_MaxFrontWindows; ++window) {
        if (window == 0) continue;
        WindowGuardC guard(*this, window);
        resolution->SetRat(0, resolution->GetRat(0));
      }
    }
  }
  for (const char* name : {"TwainScanModeEx", "TagSpreadSize", "DocumentPlace"}) SetToItself(*this, name);
  // Raised before the rotation is set, so it already holds while that setter runs.
  pM->m_EnhancePanel.m_RotationRestored.store(true);
  if (rotation) rotation->SetLong(0, rotated);

  // Both window counts fall back to 1 after a restore, whatever the file held, unless the keep
  // flag is set or DetectPageType is non-zero.
  if (!pM->m_EnhancePanel.m_KeepWindowsOnRestore && TagLong(*this, "DetectPageType") == 0) {
    for (const char* name : {"WindowCountFront", "WindowCountBack"}) {
      if (SDKTagBaseC* const count = FindTagByName(name)) count->SetLong(0, 1);
    }
  }
  // In TWAIN mode a restored job separation is switched off again unless the keep flag is set.
  if (IsTwainMode() && !pM->m_EnhancePanel.m_KeepJobSepOnRestore) {
    if (SDKTagBaseC* const jobSep = FindTagByName("DetectJobSep")) jobSep->SetLong(0, 0);
  }
  // The walk's result, which none of the steps above look at: they run even after a negative one.
  return result;
}
