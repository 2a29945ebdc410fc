#pragma once
// The maintenance-warning messenger: a process on the user's desktop that looks at the shared
// counters block every 300 ms and warns, once per arrival, when the feed roller or the separation
// pad has reached its replacement count. The user can tick "Do not show this message again",
// which holds until the part is replaced (the device's reset time changes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Localized.h"
#include "platform/ui/UiTypes.h"

namespace svc {

// The messenger's texts and dialogs in the user's language, by the platform's reader.
using platform::text::kEnglishUs;
using platform::text::LoadLocalizedString;
using platform::text::ShowLocalizedDialog;
using platform::text::UserDefaultUiLanguage;

inline constexpr const char* kMessengerKey = "Software\\Tarvo Electronics Inc.\\M470SVC";
inline constexpr const char* kMessengerClass = "M470Service";
inline constexpr const char* kRollerDialog = "UserMessageDlg";
inline constexpr const char* kPadDialog = "UserMessageDlg1";

// Controls and strings of the warning dialogs.
inline constexpr int kWarningIconArea = 1000;
inline constexpr int kWarningText = 1001;
inline constexpr int kDontShowBox = 1002;
inline constexpr int kResetHint = 1003;
inline constexpr platform::UINT kTitleString = 101;
inline constexpr platform::UINT kRollerString = 102;
inline constexpr platform::UINT kPadString = 105;

// What a second messenger of the same user gets.
inline constexpr int32_t kMessengerAlreadyRuns = 183;

// The messenger's module (its resources are registered on first use).
platform::ui::HINSTANCE MessengerModule();

// `format` with each %s replaced by `name` (at most 35 characters of it) and %% by %. A format
// whose specifiers differ from those of `untranslated` is not trusted: `untranslated` is used.
std::string FormatWithName(std::string_view format, std::string_view untranslated, std::string_view name);

// The entry points behind the library's exports.
int32_t RunUserMessage(platform::ui::HWND owner);
int32_t RunUserMessageDisplay(platform::ui::HWND owner);
void RequestMessengerShutdown();
int32_t InstallAndStartMessenger();

}  // namespace svc
