/*
 * Supplies what the service dialogs share: a permission check for commands, two message boxes,
 * strict number parsers and builders for in-memory dialog templates. The parsers report bad text
 * as an empty optional, so the caller decides whether to show an entry error. ParseSigned builds
 * on ParseUnsigned, and HiddenItem on Item.
 */
#include "svctool/service/ServiceDialog.h"

#include <cerrno>
#include <cstdlib>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/app/CommandTable.h"
#include "svctool/common/ToolLog.h"
#include "svctool/loc/Localisation.h"
#include "svctool/ui/ToolTemplates.h"

namespace ui = platform::ui;

namespace brisko {

namespace {
constexpr size_t kDecimalMax = 127;
constexpr const char* kBoxCaption = "BriskoTool";
}  // namespace

CServiceDialog::CServiceDialog(int templateId, CScanner& scanner, int32_t level, ui::HWND owner)
    : CToolDialog(templateId, owner), m_Scanner(scanner), m_Level(level) {}

// A refusal is logged but not shown; the caller has to act on the false result.
bool CServiceDialog::MayRunCommand(int id) const {
  if (MayRun(m_Level, static_cast<uint16_t>(TemplateId()), static_cast<uint16_t>(id))) return true;
  WriteToolLog("The %s level may not run command %d of dialog %d.\n", std::string(LevelName(m_Level)).c_str(), id,
               TemplateId());
  return false;
}

void CServiceDialog::ShowDeviceError(const CCmdError& error) const {
  ui::MessageBoxA(m_hWnd, error.GetErrorText().c_str(), kBoxCaption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

void CServiceDialog::ShowEntryError(const char* text) const {
  ui::MessageBoxA(m_hWnd, GetLocString(text).c_str(), kBoxCaption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

std::optional<uint32_t> ParseUnsigned(const std::string& text) {
  // Ten digits are enough for 4294967295 and keep the sum far below the 64-bit limit. 4294967296
  // gets through the loop and fails the range check after it. Leading zeros count toward the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<int32_t> ParseSigned(const std::string& text, int32_t low, int32_t high) {
  const bool negative = !text.empty() && text[0] == '-';
  const size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // A lone sign leaves an empty string and "+-5" leaves "-5"; ParseUnsigned refuses both.
  const std::optional<uint32_t> magnitude = ParseUnsigned(text.substr(start));
  if (!magnitude) return std::nullopt;
  // 64 bits hold the negated magnitude, down to -4294967295, until the range test.
  const int64_t value = negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
  if (value < low || value > high) return std::nullopt;
  return static_cast<int32_t>(value);
}

// strtod alone would also take exponents, hexadecimal and "inf", so the characters are checked
// first: "5." and ".5" pass, "." and "-" fail.
std::optional<double> ParseDecimal(const std::string& text) {
  if (text.empty() || text.size() > kDecimalMax) return std::nullopt;
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

ui::DialogItem Item(const char* cls, const char* text, int id, int x, int y, int cx, int cy, platform::DWORD style) {
  return ToolItem(cls, text, id, x, y, cx, cy, style);
}

ui::DialogItem HiddenItem(const char* cls, const char* text, int id, int x, int y, int cx, int cy,
                          platform::DWORD style) {
  ui::DialogItem item = Item(cls, text, id, x, y, cx, cy, style | ui::WS_DISABLED);
  // Cleared on the finished item, so the bit goes whether the caller or ToolItem set it.
  item.style &= ~ui::WS_VISIBLE;
  return item;
}

ui::DialogTemplate ModalDialog(const char* caption, int cx, int cy, std::vector<ui::DialogItem> items) {
  ui::DialogTemplate d;
  d.caption = caption;
  d.style = ui::DS_MODALFRAME | ui::DS_SETFONT | ui::DS_3DLOOK | ui::DS_CENTER | ui::WS_POPUP | ui::WS_CAPTION |
            ui::WS_SYSMENU;
  // DS_CENTER places the window, so only the width and height matter.
  d.rect = {0, 0, cx, cy};
  d.items = std::move(items);
  return d;
}

}  // namespace brisko
