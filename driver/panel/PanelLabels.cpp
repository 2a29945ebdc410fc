#include "driver/panel/PanelLabels.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "driver/core/OxaDriverC.h"
#include "driver/dialogs/DialogDecoration.h"
#include "driver/panel/VedAvaviC.h"
#include "host/isis/runtime/Dv1.h"
#include "platform/ui/Dialog.h"

namespace {

struct ControlLabelRow {
  int32_t Control;
  const char* Label;
};
constexpr ControlLabelRow kControlLabels[] = {
    {.Control = 1000, .Label = "Start~button"},
    {.Control = 1001, .Label = "Stop~button"},
    {.Control = 1002, .Label = "Ba&tch Separation"},
    {.Control = 1004, .Label = "&Brightness :"},
    {.Control = 1005, .Label = "Brightness"},
    {.Control = 1006, .Label = "&Scanning Side :"},
    {.Control = 1011, .Label = "&Contrast :"},
    {.Control = 1012, .Label = "Contrast"},
    {.Control = 1015, .Label = "Presca&n"},
};

// The panel's status pictures, with the kinds the settings dialogs' pictures use.
struct StatusIconRow {
  int32_t Control;
  int Kind;
};
constexpr StatusIconRow kStatusIcons[] = {
    {.Control = 1017, .Kind = 0},
    {.Control = 1016, .Kind = 1},
    {.Control = 1019, .Kind = 2},
    {.Control = 1018, .Kind = 3},
};

// The bytes of the UTF-8 character that starts at text[at].
size_t CharLength(const std::string& text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(n, text.size() - at);
}

// Copies text into output, cut before a character that does not fit.
void CopyCut(const std::string& text, char* output, size_t size) {
  size_t n = std::min(text.size(), size - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(output, text.data(), n);
  output[n] = '\0';
}

}  // namespace

std::string TranslatePanelText(const char* text) {
  if (!text) return {};
  int32_t length = 0;
  const char* translated = Dv1TranslateNarrow(text, &length);
  return translated && length > 0 ? std::string(translated, static_cast<size_t>(length)) : std::string(text);
}

void BuildAltLabel(const char* text, const char* format, char* output, size_t size) {
  if (!output || size == 0) return;
  const std::string t = text ? text : "";
  size_t amp = std::string::npos;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '&') continue;
    if (i + 1 < t.size() && t[i + 1] == '&') {
      ++i;
    } else {
      amp = i;
    }
  }
  if (amp == std::string::npos || amp + 1 >= t.size()) {
    CopyCut(t, output, size);
    return;
  }
  const size_t keyLength = CharLength(t, amp + 1);
  std::string key = t.substr(amp + 1, keyLength);
  if (keyLength == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  const size_t close = amp + 1 + keyLength;
  // The '&' stays in the label, so that the window shows the key and the dialog manager takes it:
  // before its letter in the word, or before the key in the format when the word had it apart.
  std::string label;
  bool keyInFormat = false;
  if (amp > 0 && t[amp - 1] == '(' && close < t.size() && t[close] == ')') {
    label = t.substr(0, amp - 1) + t.substr(close + 1);
    keyInFormat = true;
  } else {
    label = t;
  }
  if (!label.empty() && label.back() == ':') label.pop_back();
  while (!label.empty() && label.back() == ' ') label.pop_back();
  // The format is a translated text: only its first "%s" is filled, nothing is formatted; an '&' of
  // its own is shown as it is.
  std::string suffix;
  for (const char* f = format ? format : ""; *f; ++f) suffix += *f == '&' ? std::string("&&") : std::string(1, *f);
  if (const size_t at = suffix.find("%s"); at != std::string::npos) {
    suffix.replace(at, 2, keyInFormat ? "&" + key : key);
  }
  CopyCut(label + " " + suffix, output, size);
}

int32_t VedAvaviC::GetControlLabel(intptr_t, intptr_t control, void* reply) {
  if (!m_Driver || !m_Driver->IsDriverStarted() || !m_Driver->IsDeviceOpen()) return kPanelErrNotStarted;
  if (!reply) return kPanelErrBadValue;
  for (const ControlLabelRow& row : kControlLabels) {
    if (row.Control != control) continue;
    const std::string text = TranslatePanelText(row.Label);
    const std::string format = TranslatePanelText("(Alt+%s)");
    BuildAltLabel(text.c_str(), format.c_str(), static_cast<char*>(reply), kPanelLabelChars);
    return 0;
  }
  return kPanelErrNoLabel;
}

void VedAvaviC::SetControlText(int32_t control, const std::string& text) {
  // The window is the panel thread's: the text goes there as a message the driver waits for.
  if (auto* window = reinterpret_cast<platform::ui::HWND>(GetWindowHandle(1))) {
    platform::ui::SetDlgItemTextA(window, control, text.c_str());
  }
}

int32_t VedAvaviC::SetLabels(void* window) {
  if (!m_Driver || !m_Driver->IsDriverStarted() || !m_Driver->IsDeviceOpen()) return kPanelErrNotStarted;
  // Pictures go only onto the panel's own window, never onto a window the request merely names.
  if (!window || reinterpret_cast<intptr_t>(window) != GetWindowHandle(1)) return kPanelErrBadValue;
  for (const StatusIconRow& row : kStatusIcons) {
    m470dialogs::CreateStatusIcon(*m_Driver, static_cast<platform::ui::HWND>(window), row.Control, row.Kind);
  }
  return 0;
}
