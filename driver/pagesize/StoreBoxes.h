#pragma once
// The message boxes of the page-size and preference dialogs: texts translated through the ISIS
// runtime, a translated format used only when it has the English one's conversions.

#include <string>

#include "platform/ui/UiTypes.h"

class OxaDriverC;

namespace storebox {

// The translated format with the code put in ("(Code %d)" texts).
std::string FormatCode(OxaDriverC& driver, const char* english, int code);
// The translated format with a user's name put in (shown as typed, never read as a format).
std::string FormatName(OxaDriverC& driver, const char* english, const std::string& name);
// A warning box; caption null or English.
int Show(OxaDriverC& driver, platform::ui::HWND owner, const std::string& text, const char* caption,
         platform::UINT type);
// Whether a translation keeps the English format's conversions, in order.
bool SameConversions(const char* a, const char* b);

}  // namespace storebox
