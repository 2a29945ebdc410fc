/*
 * Turns a negative error value into readable text and can show that text in a message box. The
 * formatter splits the value into code and module id and asks the runtime for the words; the box
 * function calls it inside the driver's locale scope. A per-thread flag keeps a nested call from
 * formatting again.
 */
#include "framework/entry/SDKErrorText.h"

#include <cstdio>
#include <optional>
#include <string>

#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/MessageBox.h"

namespace {

// One formatting at a time per thread: the runtime's text functions may come back here.
thread_local bool t_formatting = false;

struct FormattingGuard {
  FormattingGuard() { t_formatting = true; }
  ~FormattingGuard() { t_formatting = false; }
};

constexpr uint16_t kPlainHigh = 0xFFFF;

}  // namespace

int32_t SDKFormatErrorText(SDKDriverBaseC* driver, int32_t value, char* buffer, std::size_t size, bool plain) {
  if (value >= 0) return 0;
  const auto bits = static_cast<uint32_t>(value);
  const auto high = static_cast<uint16_t>(bits >> 16);
  const auto moduleId = static_cast<uint16_t>(bits);
  const bool withModule = high != kPlainHigh;
  // -4502 is 0xFFFFEE6A, so the code is in the low half; 0xEE6A0007 gives the same code from the
  // high half, with module id 7.
  const int32_t code = withModule ? static_cast<int16_t>(high) : static_cast<int16_t>(moduleId);
  if (!buffer || size == 0 || t_formatting) return code;
  // Made only after the check above: a nested call with its own guard would clear the flag while
  // the outer formatting still runs.
  FormattingGuard guard;

  char text[132];
  if (!withModule || !driver) {
    Dv1GetErrorText(0, nullptr, code, text, sizeof text);
    std::snprintf(buffer, size, "%s (%d)", text, code);
    return code;
  }
  void* instance = driver->GetInstanceBlock();
  Dv1GetErrorText(0, instance, value, text, sizeof text);
  char name[256];
  const uint32_t nameQuery = (DV1_MODULE_NAME_TAG << 16) | moduleId;
  // The same runtime function gives the module's name when the tag replaces the code in the high
  // half.
  const bool named = Dv1GetErrorText(0, instance, static_cast<int32_t>(nameQuery), name, sizeof name) >= 0;
  // A long module name is cut to the caller's buffer, as any text is.
  const int written = named && !plain ? std::snprintf(buffer, size, "%s [%s] (%d)", text, name, code)
                                      : std::snprintf(buffer, size, "%s (%d)", text, code);
  if (written < 0 && size > 0) buffer[0] = '\0';
  return code;
}

int32_t SDKShowErrorBox(SDKDriverBaseC* driver, int32_t value) {
  if (value >= 0) return 0;
  // Declared first so that it outlives formatting, title translation and the box.
  std::optional<SDKLocaleScopeC> scope;
  if (driver) scope.emplace(driver);
  char message[260] = "";
  const int32_t code = SDKFormatErrorText(driver, value, message, sizeof message, false);
  const char* title = SDKTranslateText(driver, "Scanner Error");
  platform::ui::MessageBoxA(driver ? driver->GetWindow() : nullptr, message, title,
                            platform::ui::MB_ICONINFORMATION);
  return code;
}
