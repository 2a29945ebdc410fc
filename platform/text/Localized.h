#pragma once
// Texts and dialogs of a module in the user's language: a resource is looked up for the exact
// language, then for its primary language with the default sublanguage, then for US English. The
// user's language comes from the locale of the environment. The event plug-in's messenger and the
// service tool both read their texts so.

#include <optional>
#include <string>

#include "platform/ui/UiTypes.h"

namespace platform::text {

inline constexpr platform::WORD kEnglishUs = 1033;

// The user's default UI language from the locale of the environment (LC_ALL, LC_MESSAGES, LANG):
// "en_GB.UTF-8" is 2057, "de_DE" 1031; US English when none is set or known.
platform::WORD UserDefaultUiLanguage();

// The language whose resource `has` finds first in the lookup order; nullopt when none.
template <class Has>
std::optional<platform::WORD> LocalizedLanguage(platform::WORD language, Has has) {
  const platform::WORD tries[] = {language, static_cast<platform::WORD>((language & 0x3FF) | 0x400),
                                      kEnglishUs};
  for (const platform::WORD tried : tries) {
    if (has(tried)) return tried;
  }
  return std::nullopt;
}

// The dialog `name` of `module` in `language` (or the next of the lookup), modal; -1 when it
// cannot be shown.
platform::ui::INT_PTR ShowLocalizedDialog(platform::ui::HINSTANCE module, const char* name, platform::ui::HWND owner,
                                          platform::ui::DLGPROC procedure, platform::WORD language);
// String `id` of `module` in `language` (or the next of the lookup); nullopt when there is none, it
// is empty, or it does not fit into 1024 bytes.
std::optional<std::string> LoadLocalizedString(platform::ui::HINSTANCE module, platform::UINT id,
                                               platform::WORD language);

}  // namespace platform::text
