#pragma once
// What the service dialogs share: the scanner they work on, the user's level their handlers check
// the command table with, a device error shown over the dialog, and templates written as a
// resource script would write them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "svctool/scanner/Scanner.h"
#include "svctool/ui/ToolDialog.h"

namespace brisko {

class CServiceDialog : public CToolDialog {
 public:
  CServiceDialog(int templateId, CScanner& scanner, int32_t level, platform::ui::HWND owner);

 protected:
  // Whether the user may run command `id` of this dialog (its window in the command table); a
  // refusal is written to the tool log.
  bool MayRunCommand(int id) const;
  // The device's error text in a box over the dialog; the dialog stays open.
  void ShowDeviceError(const CCmdError& error) const;
  // A box saying what is wrong with what the user entered.
  void ShowEntryError(const char* text) const;

  CScanner& m_Scanner;
  int32_t m_Level;
};

// An unsigned decimal number of 1 to 10 digits that fits 32 bits; nothing for any other text.
std::optional<uint32_t> ParseUnsigned(const std::string& text);
// A decimal integer with an optional sign, within [low, high]; nothing for any other text.
std::optional<int32_t> ParseSigned(const std::string& text, int32_t low, int32_t high);
// A decimal number ("2.5", "-1", "+0.25"), at most 127 characters; nothing for any other text.
std::optional<double> ParseDecimal(const std::string& text);

// Templates: a control as a resource script line gives it (class, text, id, x, y, cx, cy in
// dialog units, style; WS_CHILD and WS_VISIBLE added), a control the resource keeps hidden and
// disabled, and a modal dialog of the tool's look.
platform::ui::DialogItem Item(const char* cls, const char* text, int id, int x, int y, int cx, int cy,
                              platform::DWORD style = 0);
platform::ui::DialogItem HiddenItem(const char* cls, const char* text, int id, int x, int y, int cx, int cy,
                                    platform::DWORD style = 0);
platform::ui::DialogTemplate ModalDialog(const char* caption, int cx, int cy, std::vector<platform::ui::DialogItem> items);

}  // namespace brisko
