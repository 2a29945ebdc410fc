// Dialogs of the tool opened in the localised font and filled with localised texts, headless.

#include <gtest/gtest.h>

#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"
#include "svctool/loc/LocDialog.h"
#include "tests/svctool/loc/LocalisationTest.h"
#include "tests/ui/DialogTestSupport.h"

// Inside a namespace of its own: the window system's names stay out of the other test files.
namespace locdialogtest {

using namespace dlgtest;
using namespace loctest;

namespace {

constexpr int kDialogId = 140;

// The texts are replaced while the dialog is being initialised, before the queued script reads
// them. Returning true at that point leaves the initial focus to the dialog manager.
INT_PTR LocalizingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    LocalizeDialog(dialog);
    return TRUE_;
  }
  return FALSE_;
}

// Longer texts are cut to 255 characters. The zeroed buffer makes a window without text come back
// as an empty string.
std::string Text(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// What the script saw in the open dialog; it is kept because the windows are gone once the modal
// call returns. Without a readable font the face stays empty and the height 0.
struct Seen {
  std::string caption;
  std::vector<std::string> controls;
  std::string face;
  LONG height = 0;
};

class LocDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The templates are stored under this module, so it must be registered before Open adds one.
    module = RegisterModule("LocDialogTest");
  }

  // Opens the tool's way a dialog with this caption and the controls every case shares.
  Seen Open(const char* caption) {
    AddDialogTemplate(module, MAKEINTRESOURCEA(kDialogId),
                      Dialog(caption, 160, 80,
                             {
                                 Control("BUTTON", "Cancel", 1, 5, 5, 60, 14, WS_TABSTOP),
                                 Control("STATIC", "Only English", 2, 5, 25, 80, 8, SS_LEFT),
                                 Control("EDIT", "Cancel", 3, 5, 40, 80, 12, WS_TABSTOP | WS_BORDER),
                                 Control("STATIC", "", 4, 5, 60, 80, 8, SS_LEFT),
                             }));
    Seen seen;
    // The script is queued first because the modal call does not return until the dialog ends. It
    // fills seen by reference, which holds because the modal call below runs before this function
    // returns.
    QueueDialogScript(DialogScript().Call([&seen](HWND dialog) {
      seen.caption = Text(dialog);
      // The ids match the order of the template: button, static text, edit field, empty static
      // text. The expected lists rely on that order.
      for (int id = 1; id <= 4; ++id) seen.controls.push_back(Text(GetDlgItem(dialog, id)));
      LOGFONTA font;
      const auto handle = reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0));
      // GetObjectA returns the number of bytes it filled in, so a full LOGFONTA means the handle
      // really is a font.
      if (GetObjectA(handle, sizeof font, &font) == sizeof font) {
        seen.face = font.lfFaceName;
        seen.height = font.lfHeight;
      }
      // The script has to end the dialog itself, or the modal call would keep waiting. Its IDOK is
      // the result checked below.
      EndDialog(dialog, IDOK);
    }));
    EXPECT_EQ(DoModalWithLocalFont(module, kDialogId, nullptr, LocalizingProc, 0), IDOK);
    return seen;
  }

  LocMachine machine;
  HINSTANCE module = nullptr;
};

}  // namespace

TEST_F(LocDialogTest, OpensInTheLocalisedFontWithLocalisedTexts) {
  const struct {
    const char* what;
    unsigned language;
    const char* caption;
    Seen expected;
  } cases[] = {
      // 9 points at 96 dpi are 12 pixels, 8 points 11.
      {"face and size", 1031, "Cancel", {"Abbrechen", {"Abbrechen", "Only English", "Abbrechen", ""}, "Arial", -12}},
      {"face without size", 1041, "", {"", {"\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB", "Only English",
                                            "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB", ""}, "MS UI Gothic", -11}},
      {"language without translations", 1036, "Cancel", {"Cancel", {"Cancel", "Only English", "Cancel", ""}, "MS Sans Serif", -11}},
  };
  for (const auto& c : cases) {
    // The language is set before the dialog opens, as both the font and the texts are looked up
    // while it comes up.
    SetLocLanguage(c.language);
    // A text without a translation stays English, as "Only English" does in each case, and the
    // edit field is translated like the button. A font text without a size falls back to 8 points:
    // 8 * 96 / 72 = 10.67, rounded to 11. The height is negative because Windows then takes it as
    // character height without the internal leading.
    const Seen seen = Open(c.caption);
    EXPECT_EQ(seen.caption, c.expected.caption) << c.what;
    EXPECT_EQ(seen.controls, c.expected.controls) << c.what;
    EXPECT_EQ(seen.face, c.expected.face) << c.what;
    EXPECT_EQ(seen.height, c.expected.height) << c.what;
  }
}

TEST_F(LocDialogTest, RefusesADialogTheModuleDoesNotHold) {
  // No template was added under 9999, so the call returns -1, which the caller can tell from a
  // button id such as IDOK.
  EXPECT_EQ(DoModalWithLocalFont(module, 9999, nullptr, LocalizingProc, 0), -1);
}

// The size falls back to 8 when it is absent, empty, not a number, zero or too large. Reading
// stops at the second slash, so "a/10/2" gives 10.
TEST(LocFont, SplitsTheFontTextIntoFaceAndSize) {
  const struct {
    const char* spec;
    const char* face;
    int size;
  } cases[] = {
      {"MS Sans Serif/8", "MS Sans Serif", 8}, {"Arial/9", "Arial", 9}, {"MS UI Gothic", "MS UI Gothic", 8},
      {"Tahoma/", "Tahoma", 8},                {"Tahoma/x", "Tahoma", 8}, {"Tahoma/0", "Tahoma", 8},
      {"Tahoma/99999999999", "Tahoma", 8},     {"a/10/2", "a", 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetLocFontSize(c.spec), c.size) << c.spec;
    // The name function gets a writable copy, made anew for each case, so the literals in the
    // table cannot be changed. The size is taken from the untouched text first.
    std::string spec = c.spec;
    EXPECT_STREQ(GetLocFontName(spec.data()), c.face);
  }
}

}  // namespace locdialogtest
