/*
 * Looks up translated message texts, fills in a code or a name and shows the result in a message
 * box. Format accepts a translation only when its conversions match the English ones; FormatCode
 * and FormatName then measure the text with one snprintf call and write it with a second.
 */
#include "driver/pagesize/StoreBoxes.h"

#include <cstdio>
#include <cstring>

#include "driver/core/OxaDriverC.h"
#include "framework/stdtags/SDKStdTagC.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "platform/ui/MessageBox.h"

namespace storebox {

namespace {

// Moves p past the conversion it returns, so repeated calls walk the format: "Error %d (%s)" gives
// "%d", "%s", then an empty string at the end.
std::string Conversion(const char*& p) {
  while (*p && *p != '%') ++p;
  if (!*p) return {};
  const char* const start = p++;
  while (*p && std::strchr("0123456789.-+ #lh", *p)) ++p;
  if (*p) ++p;
  return std::string(start, p);
}

std::string Format(OxaDriverC& driver, const char* english) {
  SDKLocaleScopeC scope(&driver);
  const char* translated = SDKStdTranslate(&driver, english);
  // The later argument fits only the English conversions: with "%s" in place of "%d", snprintf
  // would take the code for a pointer.
  return translated && SameConversions(translated, english) ? translated : english;
}

}  // namespace

bool SameConversions(const char* a, const char* b) {
  for (;;) {
    const std::string x = Conversion(a), y = Conversion(b);
    if (x != y) return false;
    // Both are empty here, so both formats ended together.
    if (x.empty()) return true;
  }
}

std::string FormatCode(OxaDriverC& driver, const char* english, int code) {
  const std::string format = Format(driver, english);
  const int n = std::snprintf(nullptr, 0, format.c_str(), code);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::snprintf(text.data(), text.size() + 1, format.c_str(), code);
  return text;
}

std::string FormatName(OxaDriverC& driver, const char* english, const std::string& name) {
  const std::string format = Format(driver, english);
  const int n = std::snprintf(nullptr, 0, format.c_str(), name.c_str());
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::snprintf(text.data(), text.size() + 1, format.c_str(), name.c_str());
  return text;
}

int Show(OxaDriverC& driver, platform::ui::HWND owner, const std::string& text, const char* caption,
         platform::UINT type) {
  SDKLocaleScopeC scope(&driver);
  const std::string translatedCaption = caption ? SDKStdTranslate(&driver, caption) : "";
  return platform::ui::MessageBoxA(owner, text.c_str(), caption ? translatedCaption.c_str() : nullptr, type);
}

}  // namespace storebox
