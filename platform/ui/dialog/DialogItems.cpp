// The item functions: a dialog's controls by id.

#include <cstdlib>
#include <string>

#include "platform/ui/dialog/DialogState.h"

namespace platform::ui {

namespace {

HWND Item(HWND dialog, int id) {
  // Finds direct children only, unlike FindDialogControl. The last error is set here, so callers
  // just return their neutral value.
  HWND control = GetDlgItem(dialog, id);
  if (!control) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return control;
}

}  // namespace

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
  HWND control = Item(dialog, id);
  return control ? SetWindowTextA(control, text ? text : "") : FALSE_;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* text, int size) {
  HWND control = Item(dialog, id);
  if (!control) {
    // Leaves the caller an empty string instead of old buffer contents when the control doesn't
    // exist.
    if (text && size > 0) text[0] = '\0';
    return 0;
  }
  return UINT(GetWindowTextA(control, text, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits read two ways: 0xFFFFFFFF is written as "-1" when signed and "4294967295" when
  // not.
  const std::string text = isSigned ? std::to_string(int32_t(value)) : std::to_string(value);
  return SetDlgItemTextA(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Cleared first, so each early return below reports failure. It is what tells a real 0 from text
  // that isn't a number.
  if (translated) *translated = FALSE_;
  HWND control = Item(dialog, id);
  if (!control) return 0;
  // As Windows reads it: blanks around, an optional sign, digits, nothing else; in range.
  const std::string text = GetWindowTextString(control);
  size_t i = 0, end = text.size();
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  bool negative = false;
  // For an unsigned read the sign is left in place and fails the digit test below, so "-5" is
  // refused.
  if (i < end && isSigned && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Refuses empty text, blanks and a sign with no digits.
  if (i == end) return 0;
  uint64_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + uint64_t(text[i] - '0');
    // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication and
    // the 64-bit sum can't wrap.
    if (value > 0xFFFFFFFFull) return 0;
  }
  if (isSigned) {
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (negative ? value > 0x80000000ull : value > 0x7FFFFFFFull) return 0;
    if (translated) *translated = TRUE_;
    // Returned as two's complement bits: "-5" gives 0xFFFFFFFB, which the caller casts back to
    // int.
    return negative ? UINT(-int64_t(value)) : UINT(value);
  }
  if (translated) *translated = TRUE_;
  return UINT(value);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = Item(dialog, id);
  return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = Item(dialog, id);
  if (!control) return FALSE_;
  SendMessageA(control, BM_SETCHECK, check, 0);
  return TRUE_;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND control = Item(dialog, id);
  return control ? UINT(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE_;
  }
  bool found = false;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(w);
    if (id < first || id > last) continue;
    found = true;
    // Each button in the range gets a message, so the others are cleared as one is set. If check
    // lies outside first..last, the whole range ends up unchecked.
    SendMessageA(w, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return found ? TRUE_ : FALSE_;
}

}  // namespace platform::ui
