/*
 * Finds a module's dialogs and strings in the user's language. UserDefaultUiLanguage turns the
 * environment's locale into a language number; the two lookups take such a number and let
 * LocalizedLanguage try it and its fallbacks. Each try sets the thread's UI language through
 * LanguageScope, because the ui calls used here take no language argument.
 */
#include "platform/text/Localized.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace platform::text {

namespace ui = platform::ui;

namespace {

struct LocaleLanguage {
  const char* locale;  // language, or language_TERRITORY
  platform::WORD language;
};

// A territory's own entry first, then the language's.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en", 1033},
    {"de_DE", 1031}, {"de_AT", 3079}, {"de_CH", 2055}, {"de", 1031},    {"fr_FR", 1036},
    {"fr_CA", 3084}, {"fr_BE", 2060}, {"fr", 1036},    {"es_ES", 3082}, {"es_MX", 2058},
    {"es", 1034},    {"it_IT", 1040}, {"it", 1040},    {"ja_JP", 1041}, {"ja", 1041},
    {"ko_KR", 1042}, {"ko", 1042},    {"nl_NL", 1043}, {"nl_BE", 2067}, {"nl", 1043},
    {"ru_RU", 1049}, {"ru", 1049},    {"zh_TW", 1028}, {"zh_CN", 2052}, {"zh", 2052},
};

// The first variable that is set and not empty decides, even when the table lacks its locale:
// LC_ALL=C hides LANG=de_DE, and the result is US English.
std::string_view LocaleOfEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

// Sets the thread's resource language for one lookup and puts the old one back.
class LanguageScope {
 public:
  explicit LanguageScope(platform::WORD language) : m_Old(ui::GetThreadUILanguage()) { ui::SetThreadUILanguage(language); }
  ~LanguageScope() { ui::SetThreadUILanguage(m_Old); }
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

 private:
  platform::WORD m_Old;
};

constexpr size_t kFirstStringBuffer = 32;
constexpr size_t kLastStringBuffer = 1024;

// The string in exactly this language (the messenger holds no neutral texts to fall back on).
std::optional<std::string> StringIn(ui::HINSTANCE module, platform::UINT id, platform::WORD language) {
  LanguageScope scope(language);
  // The buffer doubles from 32 to 1024 bytes until the text surely fits: a length of 29 is
  // accepted at once, 30 may be a cut text and is loaded again with 64.
  for (size_t size = kFirstStringBuffer; size <= kLastStringBuffer; size *= 2) {
    std::vector<char> buffer(size);
    const int n = ui::LoadStringA(module, id, buffer.data(), static_cast<int>(size));
    if (n <= 0) return std::nullopt;
    // A text that leaves the last two bytes free was not cut short.
    if (static_cast<size_t>(n) < size - 2) return std::string(buffer.data(), static_cast<size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

platform::WORD UserDefaultUiLanguage() {
  std::string_view locale = LocaleOfEnvironment();
  // Drops the character set and modifier: "de_LU.UTF-8" becomes "de_LU", which the table lacks, so
  // the second pass looks for "de" and gives 1031.
  locale = locale.substr(0, locale.find_first_of(".@"));
  for (const LocaleLanguage& entry : kLocaleLanguages) {
    if (locale == entry.locale) return entry.language;
  }
  const std::string_view language = locale.substr(0, locale.find('_'));
  for (const LocaleLanguage& entry : kLocaleLanguages) {
    if (language == entry.locale) return entry.language;
  }
  return kEnglishUs;
}

ui::INT_PTR ShowLocalizedDialog(ui::HINSTANCE module, const char* name, ui::HWND owner, ui::DLGPROC procedure,
                                platform::WORD language) {
  // For 3079 the tries are 3079, 1031 and 1033. The scope inside ends with each test, so the found
  // language must be set again below.
  const std::optional<platform::WORD> found = LocalizedLanguage(language, [&](platform::WORD tried) {
    LanguageScope scope(tried);
    return ui::FindDialogTemplate(module, name) != nullptr;
  });
  if (!found) return ui::DialogBoxParamA(module, name, owner, procedure, 0);
  // Stays in force until the modal dialog has closed.
  LanguageScope scope(*found);
  return ui::DialogBoxParamA(module, name, owner, procedure, 0);
}

std::optional<std::string> LoadLocalizedString(ui::HINSTANCE module, platform::UINT id, platform::WORD language) {
  std::optional<std::string> text;
  // The returned language is not needed: text holds the string of the first try that succeeded, or
  // nullopt.
  LocalizedLanguage(language, [&](platform::WORD tried) {
    text = StringIn(module, id, tried);
    return text.has_value();
  });
  return text;
}

}  // namespace platform::text
