// Named page sizes and user preferences as a person keeps them through the driver's settings
// sheet (DivOrod message 288, the simulated M-470, headless scripts): what lands in the user's
// registry is read back byte for byte, and what the driver's tags then say.

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/dialogs/DriverResources.h"
#include "driver/pagesize/StoreDialogs.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ComboBox.h"
#include "tests/e2e/DialogSession.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/support/GoldenPictures.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

constexpr uint32_t kShowSettings = 288;
constexpr const char* kStores = "Software\\Tarvo Electronics Inc.";

std::string Dword(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// Inches as the store packs them: the numerator in the low 16 bits, the denominator above.
uint32_t Packed(uint32_t num, uint32_t den) { return den << 16 | num; }

class PageSizeStoreSession : public DialogSession {
 protected:
  void SetUp() override {
    DialogSession::SetUp();
    SetMessageBoxScript([this](const MessageBoxCall& call) -> std::optional<int> {
      m_Boxes.push_back(call.caption);
      m_Texts.push_back(call.text);
      if (!m_Answers.empty()) {
        const int answer = m_Answers.front();
        m_Answers.erase(m_Answers.begin());
        return answer;
      }
      return std::nullopt;
    });
  }
  std::string Caption() {
    const std::string config = GetText(ISIS_TAG_CONFIG_1);
    const std::string device = config == "no devices found" ? GetText(ISIS_TAG_SCANNER_ID) + " <Simulated>" : config;
    return "Properties for " + device;
  }
  int32_t RunSheet(DialogScript script) {
    RegisterDialogScript(Caption(), std::move(script));
    return Send(kShowSettings, 0, 0);
  }
  static HWND Inner(HWND dialog, int id) { return GetWindow(GetDlgItem(dialog, id), GW_CHILD); }
  static HWND PageItem(HWND sheet, int id) { return Inner(PropSheet_GetCurrentPageHwnd(sheet), id); }
  static std::string ComboText(HWND sheet, int id) { return GetWindowTextString(PageItem(sheet, id)); }
  // A list's item chosen with the keys a person uses: Home, then Down until it shows.
  static DialogScript& Choose(DialogScript& s, int id, const std::string& text) {
    return s.Call([id, text](HWND d) {
      HWND combo = PageItem(d, id);
      SendMessageA(PropSheet_GetCurrentPageHwnd(d), WM_NEXTDLGCTL, WPARAM(combo), 1);
      SendMessageA(combo, WM_KEYDOWN, VK_HOME, 0);
      for (int k = 0; k < 200 && GetWindowTextString(combo) != text; ++k) SendMessageA(combo, WM_KEYDOWN, VK_DOWN, 0);
    });
  }
  // A script that starts on the basic page, where the page-size and preference controls are (the
  // sheet opens on the page of the process's last OK).
  static DialogScript OnBasic() {
    DialogScript s;
    Basic(s);
    return s;
  }
  static DialogScript& Basic(DialogScript& s) {
    return s.Call([](HWND d) { PropSheet_SetCurSel(d, nullptr, 0); });
  }
  // The page-size dialog filled in as typed: units, name, width and length, then OK or Cancel.
  static DialogScript SizeDialog(const std::string& name, const char* width, const char* length, int close) {
    const std::vector<std::pair<int, std::string>> fields = {{kPageSizeName, name}, {kPageSizeWidth, width},
                                                             {kPageSizeLength, length}};
    // Each field as typed, then left: a field stores its text when it loses the focus.
    return DialogScript()
        .Call([fields](HWND d) {
          for (const auto& [id, text] : fields) {
            SendMessageA(d, WM_NEXTDLGCTL, WPARAM(Inner(d, id)), 1);
            SetWindowTextA(Inner(d, id), text.c_str());
          }
          SendMessageA(d, WM_NEXTDLGCTL, WPARAM(Inner(d, kPageSizeUnits)), 1);
        })
        .Click(close);
  }
  // The registry folder of one of the driver's stores ("PageSize", "UserPreference").
  static std::string StorePath(const char* store) {
    HKEY root = nullptr;
    std::string found;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kStores, 0, KEY_READ, &root) != ERROR_SUCCESS) return found;
    char name[256];
    for (DWORD i = 0;; ++i) {
      DWORD size = sizeof name;
      if (RegEnumKeyExA(root, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      const std::string path = std::string(kStores) + "\\" + name + "\\" + store;
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        found = path;
      }
    }
    RegCloseKey(root);
    return found;
  }
  static std::vector<std::string> Subkeys(const std::string& path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      DWORD size = sizeof name;
      if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, size);
    }
    RegCloseKey(key);
    return names;
  }
  static std::optional<registry::ValueData> Value(const std::string& path, const std::string& name) {
    registry::ValueData v;
    if (registry::GetValue(HKEY_CURRENT_USER, path, name, v) != ERROR_SUCCESS) return std::nullopt;
    return v;
  }
  static int32_t IndexOf(const std::string& path, const std::string& name) {
    const auto v = Value(path + "\\" + name, "Index");
    return v && v->bytes.size() == 4 ? int32_t(uint8_t(v->bytes[0]) | uint8_t(v->bytes[1]) << 8) : -1;
  }
  // Custom sizes added one after another through the sheet's Custom... button.
  void AddSizes(const std::vector<std::string>& names) {
    size_t next = 0;
    RegisterDialogScript("PAGESIZEDIALOG", DialogScript().Call([&](HWND d) {
      SetWindowTextA(Inner(d, kPageSizeName), names[next++].c_str());
      SendMessageA(d, WM_NEXTDLGCTL, WPARAM(Inner(d, kPageSizeName)), 1);
    }).Click(kPageSizeWidth).Click(IDOK));
    DialogScript s;
    Basic(s);
    for (size_t k = 0; k < names.size(); ++k) s.Click(kSheetCustomSize);
    ASSERT_EQ(RunSheet(s.Click(IDOK)), 0);
  }

  // A tag's choice list as an application reads it, entry by entry.
  std::vector<std::string> ChoiceTexts(uint16_t tag) {
    int16_t count = -1;
    EXPECT_EQ(Send(ZIZ_CHOICE_GET_COUNT, IsisTagArgument(tag), Ptr(&count)), 0);
    std::vector<std::string> texts;
    for (int16_t k = 0; k < count; ++k) {
      char text[256] = "";
      EXPECT_EQ(Send(ZIZ_CHOICE_GET_ASCII, IsisTagArgument(tag, static_cast<uint16_t>(k)), Ptr(text)), 0);
      texts.emplace_back(text);
    }
    return texts;
  }
  std::string TextDefault(uint16_t tag) {
    char text[256] = "";
    EXPECT_EQ(Send(ZIZ_TAG_GET_ASCII_DEF, IsisTagArgument(tag, sizeof text), Ptr(text)), 0);
    return text;
  }
  int32_t SetText(uint16_t tag, const char* text) { return Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(tag), Ptr(text)); }

  void TearDown() override {
    registry::SetRootReadOnly(HKEY_CURRENT_USER, false);
    DialogSession::TearDown();
  }

  std::vector<std::string> m_Texts;
  std::vector<int> m_Answers;
};

TEST_F(PageSizeStoreSession, CustomStoresTheTypedSizeAndSelectsIt) {
  RegisterDialogScript("PAGESIZEDIALOG", SizeDialog("  Receipt  ", "3.5", "11", IDOK));
  std::string shown;
  DialogScript s;
  Basic(s).Click(kSheetCustomSize).Call([&](HWND d) { shown = ComboText(d, kSheetPageSize); });
  ASSERT_EQ(RunSheet(s.Click(IDOK)), 0);
  EXPECT_TRUE(m_Boxes.empty()) << m_Texts.front();
  const std::string store = StorePath("PageSize");
  ASSERT_FALSE(store.empty());
  const std::string entry = store + "\\Receipt";
  struct Expected {
    const char* name;
    DWORD type;
    std::string bytes;
  };
  const std::vector<std::string> builtIn = [&] {
    std::vector<std::string> names;
    for (const std::string& n : Subkeys(store)) {
      if (n != "Receipt") names.push_back(n);
    }
    return names;
  }();
  const Expected expected[] = {
      {.name = "Width", .type = REG_DWORD, .bytes = Dword(Packed(7, 2))},
      {.name = "Length", .type = REG_DWORD, .bytes = Dword(Packed(11, 1))},
      {.name = "Units", .type = REG_DWORD, .bytes = Dword(1)},
      {.name = "Custom", .type = REG_BINARY, .bytes = std::string(1, '\1')},
      {.name = "Index", .type = REG_DWORD, .bytes = Dword(uint32_t(builtIn.size()))},
      {.name = "Rotation", .type = REG_BINARY, .bytes = std::string(1, '\0')},
  };
  for (const Expected& e : expected) {
    const auto v = Value(entry, e.name);
    ASSERT_TRUE(v) << e.name;
    EXPECT_EQ(v->type, e.type) << e.name;
    EXPECT_EQ(v->bytes, e.bytes) << e.name;
  }
  EXPECT_FALSE(Value(entry, "VsPageSize")) << "a custom size has no twin";
  EXPECT_EQ(GetText(kPageSize), "Receipt");
  EXPECT_EQ(shown, "Receipt") << "the sheet's list shows the new size at once";
  // The Legal switch selects Legal, and back to the default size.
  constexpr uint16_t kPageSizeLegal = 2164;
  EXPECT_EQ(GetLong(kPageSizeLegal), 0);
  ASSERT_EQ(SetLong(kPageSizeLegal, 1), 0);
  EXPECT_EQ(GetText(kPageSize), "Legal - 8.5 x 14 in");
  EXPECT_EQ(GetLong(kPageSizeLegal), 1);
  ASSERT_EQ(SetLong(kPageSizeLegal, 0), 0);
  EXPECT_EQ(GetText(kPageSize), GetText(ISIS_TAG_DEFAULT_PAGE_SIZE));
  // The built-in sizes were written on first use, A and B sizes in millimetres.
  for (const std::string& n : builtIn) {
    const bool metric = n.size() > 1 && (n[0] == 'A' || n[0] == 'B') && isdigit(uint8_t(n[1]));
    EXPECT_EQ(Value(store + "\\" + n, "Units")->bytes, Dword(metric ? 2 : 1)) << n;
    EXPECT_EQ(Value(store + "\\" + n, "Custom")->bytes, std::string(1, '\0')) << n;
  }
}

TEST_F(PageSizeStoreSession, ARefusedNameKeepsTheDialogAndCancelLeavesStoreAndTags) {
  AddSizes({"Twin (Rotated)"});
  const std::string store = StorePath("PageSize");
  const std::vector<std::string> before = Subkeys(store);
  const std::string pageSize = GetText(kPageSize);
  struct Case {
    const char* typed;
    std::vector<int> answers;
    const char* box;  // the box's text
  };
  const Case cases[] = {
      {.typed = "   ", .answers = {}, .box = "Invalid name."},
      {.typed = "a\\b", .answers = {}, .box = "Invalid name."},
      {.typed = " Letter - 8.5 x 11 in ", .answers = {}, .box = "Invalid name."},
      {.typed = "Twin", .answers = {IDNO},
       .box = "The 'Twin (Rotated)' page size already exists.\n\nDo you want to overwrite it?"},
  };
  for (const Case& c : cases) {
    m_Boxes.clear();
    m_Texts.clear();
    m_Answers = c.answers;
    bool stayed = false;
    DialogScript dialog = SizeDialog(c.typed, "3", "4", IDOK);
    dialog.Call([&](HWND d) { stayed = IsWindow(d) != FALSE_; }).Click(IDCANCEL);
    RegisterDialogScript("PAGESIZEDIALOG", dialog);
    ASSERT_EQ(RunSheet(OnBasic().Click(kSheetCustomSize).Click(IDOK)), 0);
    EXPECT_TRUE(stayed) << c.typed;
    ASSERT_EQ(m_Texts.size(), 1u) << c.typed;
    EXPECT_EQ(m_Texts[0], c.box);
    EXPECT_EQ(m_Boxes[0], "Custom Page Size");
    EXPECT_EQ(Subkeys(store), before) << c.typed;
    EXPECT_EQ(GetText(kPageSize), pageSize) << c.typed;
  }
  // A long name is cut to 32 characters before anything else.
  RegisterDialogScript("PAGESIZEDIALOG", SizeDialog(std::string(40, 'x'), "3", "4", IDOK));
  ASSERT_EQ(RunSheet(OnBasic().Click(kSheetCustomSize).Click(IDOK)), 0);
  EXPECT_EQ(GetText(kPageSize), std::string(32, 'x'));
}

TEST_F(PageSizeStoreSession, DeleteMovesTheLaterSizesUpAndShiftDeleteResetsTheList) {
  AddSizes({"C1", "C2", "C3"});
  const std::string store = StorePath("PageSize");
  const int32_t first = IndexOf(store, "C1");
  ASSERT_GT(first, 0);
  EXPECT_EQ(IndexOf(store, "C3"), first + 2);
  DialogScript s;
  std::string picked;
  bool enabled = false;
  Choose(Basic(s), kSheetPageSize, "C1").Call([&](HWND d) {
    picked = ComboText(d, kSheetPageSize);
    enabled = IsWindowEnabled(PageItem(d, kSheetPageSizeDelete)) != FALSE_;
  }).Click(kSheetPageSizeDelete);
  ASSERT_EQ(RunSheet(s.Click(IDOK)), 0);
  EXPECT_EQ(picked, "C1");
  EXPECT_TRUE(enabled);
  ASSERT_EQ(m_Texts.size(), 1u);
  EXPECT_EQ(m_Texts[0], "Are you sure you want to delete 'C1'?");
  EXPECT_EQ(m_Boxes[0], "Confirm Page Size Deletion");
  EXPECT_EQ(IndexOf(store, "C1"), -1);
  EXPECT_EQ(IndexOf(store, "C2"), first);
  EXPECT_EQ(IndexOf(store, "C3"), first + 1);
  EXPECT_EQ(GetText(kPageSize), "C2") << "the selection moves to the size now at the deleted place";
  m_Texts.clear();
  DialogScript reset;
  Choose(Basic(reset), kSheetPageSize, "C3").Call([](HWND) { PressKey(VK_SHIFT); }).Click(kSheetPageSizeDelete).Call(
      [](HWND) { ReleaseAllKeys(); });
  ASSERT_EQ(RunSheet(reset.Click(IDOK)), 0);
  ASSERT_EQ(m_Texts.size(), 1u);
  EXPECT_EQ(m_Texts[0], "Are you sure you want to reset all page sizes?");
  EXPECT_EQ(IndexOf(store, "C2"), -1);
  EXPECT_EQ(IndexOf(store, "C3"), -1);
  EXPECT_EQ(int32_t(Subkeys(store).size()), first) << "the built-in sizes again";
  EXPECT_NE(GetText(kPageSize), "C3");
}

// The page-size lists are built from the store once and kept: each change of what they are made
// of (the store's sizes, the default size) shows in the very next read.
TEST_F(PageSizeStoreSession, ThePageSizeListsShowEachChangeOfTheStoreAndOfTheDefaultAtTheNextRead) {
  const std::vector<std::string> before = ChoiceTexts(kPageSize);
  ASSERT_GE(before.size(), 3u);
  EXPECT_EQ(ChoiceTexts(ISIS_TAG_DEFAULT_PAGE_SIZE), before);
  AddSizes({"Receipt"});
  std::vector<std::string> added = before;
  added.push_back("Receipt");
  EXPECT_EQ(ChoiceTexts(kPageSize), added);
  EXPECT_EQ(ChoiceTexts(ISIS_TAG_DEFAULT_PAGE_SIZE), added);
  // The page size's default is the default size's value, whichever it is now.
  for (const std::string& name : {before[2], std::string("Receipt"), before[1]}) {
    ASSERT_EQ(SetText(ISIS_TAG_DEFAULT_PAGE_SIZE, name.c_str()), 0);
    EXPECT_EQ(TextDefault(kPageSize), name);
    EXPECT_EQ(ChoiceTexts(kPageSize), added) << name;
  }
  DialogScript s;
  Choose(Basic(s), kSheetPageSize, "Receipt").Click(kSheetPageSizeDelete);
  ASSERT_EQ(RunSheet(s.Click(IDOK)), 0);
  EXPECT_EQ(ChoiceTexts(kPageSize), before);
  EXPECT_EQ(ChoiceTexts(ISIS_TAG_DEFAULT_PAGE_SIZE), before);
}

TEST_F(PageSizeStoreSession, APreferenceKeepsTheSettingsAndLoadsThemBack) {
  RegisterDialogScript("PREFERENCEDIALOG", DialogScript().Click(kPreferenceName).Type("Office").Click(IDOK));
  ASSERT_EQ(RunSheet(OnBasic().Click(kSheetPreferenceSave).Click(IDOK)), 0);
  EXPECT_TRUE(m_Boxes.empty());
  const std::string store = StorePath("UserPreference");
  ASSERT_EQ(Subkeys(store), std::vector<std::string>{"Office"});
  const std::string office = store + "\\Office";
  // XResolution is kept per window (the driver has several).
  const auto resolution = Value(office, "XResolution(1)");
  ASSERT_TRUE(resolution);
  EXPECT_EQ(resolution->type, REG_SZ);
  EXPECT_EQ(resolution->bytes, GetText(ISIS_TAG_XRESOLUTION) + std::string(1, '\0'))
      << "a rational over 1 is its numerator";
  EXPECT_EQ(Value(office, "PageSize")->bytes, GetText(kPageSize) + std::string(1, '\0'));
  // Every ".Length" counts the blank-separated values of its value.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, office.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  int lengths = 0, windowZero = 0;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::string n(name, size);
    if (n.ends_with("(0)")) ++windowZero;
    if (!n.ends_with(".Length")) continue;
    ++lengths;
    const auto count = Value(office, n);
    const std::string values = Value(office, n.substr(0, n.size() - 7))->bytes;
    EXPECT_EQ(count->bytes, Dword(uint32_t(std::count(values.begin(), values.end(), ' ') + 1))) << n;
  }
  RegCloseKey(key);
  EXPECT_GT(windowZero, 0) << "window-indexed tags are written per window";
  EXPECT_GT(lengths, 0) << "the gamma tables hold more than one value";
  // A changed setting comes back when the preference is chosen.
  const std::string saved = GetText(ISIS_TAG_XRESOLUTION);
  DialogScript resolution600;
  ASSERT_EQ(RunSheet(Choose(Basic(resolution600), kSheetResolution, "600 dpi").Click(IDOK)), 0);
  ASSERT_NE(GetText(ISIS_TAG_XRESOLUTION), saved);
  std::string chosen;
  DialogScript load;
  Choose(Basic(load), kSheetPreference, "Office").Call([&](HWND d) { chosen = ComboText(d, kSheetPreference); });
  ASSERT_EQ(RunSheet(load.Click(IDOK)), 0);
  EXPECT_EQ(chosen, "Office");
  EXPECT_EQ(GetText(ISIS_TAG_XRESOLUTION), saved);
  // The same name in other letters replaces the stored one, after asking.
  m_Texts.clear();
  RegisterDialogScript("PREFERENCEDIALOG", DialogScript().Click(kPreferenceName).Type("OFFICE").Click(IDOK));
  ASSERT_EQ(RunSheet(OnBasic().Click(kSheetPreferenceSave).Click(IDOK)), 0);
  ASSERT_EQ(m_Texts.size(), 1u);
  EXPECT_EQ(m_Texts[0], "The 'OFFICE' setting already exists.\n\nDo you want to overwrite it?");
  EXPECT_EQ(Subkeys(store), std::vector<std::string>{"OFFICE"});
  // Delete asks first.
  m_Texts.clear();
  m_Answers = {IDYES};
  DialogScript remove;
  ASSERT_EQ(RunSheet(Choose(Basic(remove), kSheetPreference, "OFFICE").Click(kSheetPreferenceDelete).Click(IDOK)), 0);
  ASSERT_EQ(m_Texts.size(), 1u);
  EXPECT_EQ(m_Texts[0], "Are you sure you want to delete 'OFFICE'?");
  EXPECT_TRUE(Subkeys(store).empty());
}

TEST_F(PageSizeStoreSession, AFailedWriteShowsItsCodeAndKeepsWhatWasStored) {
  AddSizes({"Keep"});
  RegisterDialogScript("PREFERENCEDIALOG", DialogScript().Click(kPreferenceName).Type("Office").Click(IDOK));
  ASSERT_EQ(RunSheet(OnBasic().Click(kSheetPreferenceSave).Click(IDOK)), 0);
  const std::string sizes = StorePath("PageSize");
  const std::string preferences = StorePath("UserPreference");
  const std::string width = Value(sizes + "\\Keep", "Width")->bytes;
  const std::string resolution = Value(preferences + "\\Office", "XResolution(1)")->bytes;
  m_Texts.clear();
  registry::SetRootReadOnly(HKEY_CURRENT_USER, true);
  m_Answers = {IDYES, IDOK, IDYES, IDOK};
  RegisterDialogScript("PAGESIZEDIALOG", SizeDialog("Keep", "3", "4", IDOK));
  RegisterDialogScript("PREFERENCEDIALOG", DialogScript().Click(kPreferenceName).Type("office").Click(IDOK));
  const int32_t result =
      RunSheet(OnBasic().Click(kSheetCustomSize).Click(kSheetPreferenceSave).Click(IDOK));
  registry::SetRootReadOnly(HKEY_CURRENT_USER, false);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(m_Texts, (std::vector<std::string>{"The 'Keep' page size already exists.\n\nDo you want to overwrite it?",
                                               "Could not save custom page size. (Code 5)",
                                               "The 'office' setting already exists.\n\nDo you want to overwrite it?",
                                               "Could not save user preference. (Code 5)"}));
  EXPECT_EQ(Value(sizes + "\\Keep", "Width")->bytes, width);
  EXPECT_EQ(Subkeys(preferences), std::vector<std::string>{"Office"});
  EXPECT_EQ(Value(preferences + "\\Office", "XResolution(1)")->bytes, resolution);
}

TEST_F(PageSizeStoreSession, EachDialogLooksAsItsGolden) {
  const std::string sizes = (m_Root.Root() / "driver-pagesize-dialog.png").string();
  const std::string preference = (m_Root.Root() / "driver-preference-dialog.png").string();
  RegisterDialogScript("PAGESIZEDIALOG", DialogScript().Render(sizes).Click(IDCANCEL));
  RegisterDialogScript("PREFERENCEDIALOG", DialogScript().Render(preference).Click(IDCANCEL));
  ASSERT_EQ(RunSheet(OnBasic().Click(kSheetCustomSize).Click(kSheetPreferenceSave).Click(IDCANCEL)), 0);
  for (const auto& [file, golden] : {std::pair{sizes, "driver-pagesize-dialog.png"},
                                     std::pair{preference, "driver-preference-dialog.png"}}) {
    const std::string difference = m470test::CompareWithGolden(file, golden);
    EXPECT_TRUE(difference.empty()) << golden << ": " << difference;
  }
}


// Choosing a size gives every window the page's extent; a restore of every tag brings back the
// saved size and the windows' own saved extents, not those of the page.
TEST_F(PageSizeStoreSession, AChosenSizeSpansTheWindowsAndARestoreKeepsTheSavedArea) {
  constexpr uint16_t kImageWidth = 256, kImageLength = 257, kYResolution = 283, kPageSizeLegal = 2164;
  ASSERT_GE(Send(ZIZ_TAG_SET_ASCII, IsisTagArgument(kPageSize), Ptr("Letter - 8.5 x 11 in")), 0);
  const int32_t whole = GetLong(kImageWidth);
  ASSERT_GT(whole, 0);
  ASSERT_GE(SetLong(kImageWidth, whole / 2), 0);
  const int32_t narrowed = GetLong(kImageWidth);
  ASSERT_LT(narrowed, whole);
  ASSERT_GE(Send(ZIZ_TAG_SAVE_VALUE, 0, 0), 0);
  ASSERT_EQ(SetLong(kPageSizeLegal, 1), 0);
  IsisRational y{0, 1};
  ASSERT_GE(Send(ZIZ_TAG_GET_RATIONAL, IsisTagArgument(kYResolution), Ptr(&y)), 0);
  EXPECT_EQ(GetText(kPageSize), "Legal - 8.5 x 14 in");
  EXPECT_EQ(GetLong(kImageWidth), whole);
  EXPECT_NEAR(GetLong(kImageLength), 14 * y.numerator / y.denominator, 1);
  ASSERT_GE(Send(ZIZ_TAG_RESTORE_VALUE, 0, 0), 0);
  EXPECT_EQ(GetText(kPageSize), "Letter - 8.5 x 11 in");
  EXPECT_EQ(GetLong(kImageWidth), narrowed);
}

// The limit counts the built-in sizes: with 100 listed the sheet's Custom... button is off.
TEST_F(PageSizeStoreSession, AHundredListedSizesMakeCustomUnavailable) {
  ASSERT_EQ(RunSheet(OnBasic().Click(IDOK)), 0);
  const size_t builtIn = Subkeys(StorePath("PageSize")).size();
  ASSERT_LT(builtIn, 99u);
  // Sizes another session stored, then one added here: the list is read again with them.
  const std::string store = StorePath("PageSize");
  for (size_t k = builtIn; k < 98; ++k) {
    HKEY key = nullptr;
    const std::string path = store + "\\Size " + std::to_string(k);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE custom = 1, rotation = 0;
    registry::SetDword(key, "Width", Packed(7, 2));
    registry::SetDword(key, "Length", Packed(11, 1));
    registry::SetDword(key, "Units", 1);
    RegSetValueExA(key, "Custom", 0, REG_BINARY, &custom, 1);
    registry::SetDword(key, "Index", DWORD(k));
    RegSetValueExA(key, "Rotation", 0, REG_BINARY, &rotation, 1);
    RegCloseKey(key);
  }
  AddSizes({"Size 98"});
  auto customEnabled = [&] {
    bool enabled = false;
    DialogScript s;
    Basic(s).Call([&](HWND d) {
      HWND button = GetDlgItem(PropSheet_GetCurrentPageHwnd(d), kSheetCustomSize);
      enabled = IsWindowEnabled(button) && (!GetWindow(button, GW_CHILD) || IsWindowEnabled(GetWindow(button, GW_CHILD)));
    });
    EXPECT_EQ(RunSheet(s.Click(IDOK)), 0);
    return enabled;
  };
  EXPECT_TRUE(customEnabled()) << "99 sizes";
  AddSizes({"Size 99"});
  EXPECT_EQ(Subkeys(StorePath("PageSize")).size(), 100u);
  EXPECT_FALSE(customEnabled()) << "100 sizes";
  EXPECT_TRUE(m_Boxes.empty());
}

// ---- Measuring a sheet ----

// The measuring export as the settings dialogs' push-function controls reach it: by name in the
// installed driver.
using MeasureFn = int32_t (*)(void* driver, HWND window);
// The simulated M-470 serves with one A5 sheet (148 x 210 mm) in its tray.
class StoreOnTheDeviceSession : public PageSizeStoreSession {
 protected:
  void BeforeLoad() override { ASSERT_TRUE(m_Simulator.Start({"--load=text,paper=a5"})); }
  void TearDown() override {
    PageSizeStoreSession::TearDown();
    m_Simulator.Stop();
  }
  simtest::SimulatorProgram m_Simulator;
};

double Inches(uint32_t packed) { return double(packed & 0xFFFF) / double(packed >> 16 ? packed >> 16 : 1); }

TEST_F(StoreOnTheDeviceSession, MeasuringFillsInTheSheetsSizeAndPutsTheSettingsBack) {
  constexpr uint16_t kBitsPerSample = 258, kTagAutoSize = 1403;
  const int32_t bitsBefore = GetLong(kBitsPerSample);
  const int32_t autoSizeBefore = GetLong(kTagAutoSize);
  std::string shownWidth, shownLength;
  RegisterDialogScript("PAGESIZEDIALOG", DialogScript()
                                             .Call([&](HWND d) {
                                               SetWindowTextA(Inner(d, kPageSizeName), "Measured");
                                               SendMessageA(d, WM_NEXTDLGCTL, WPARAM(Inner(d, kPageSizeName)), 1);
                                             })
                                             .Click(kPageSizeMeasure)
                                             .Call([&](HWND d) {
                                               shownWidth = GetWindowTextString(Inner(d, kPageSizeWidth));
                                               shownLength = GetWindowTextString(Inner(d, kPageSizeLength));
                                             })
                                             .Click(IDOK));
  DialogScript s;
  ASSERT_EQ(RunSheet(Basic(s).Click(kSheetCustomSize).Click(IDOK)), 0);
  EXPECT_TRUE(m_Boxes.empty()) << m_Texts.front();
  const std::string entry = StorePath("PageSize") + "\\Measured";
  const auto width = Value(entry, "Width");
  const auto length = Value(entry, "Length");
  ASSERT_TRUE(width && length);
  ASSERT_EQ(width->bytes.size(), 4u);
  ASSERT_EQ(length->bytes.size(), 4u);
  auto dword = [](const std::string& b) {
    return uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 | uint32_t(uint8_t(b[2])) << 16 |
           uint32_t(uint8_t(b[3])) << 24;
  };
  // The device measures to a few pixels of the quickest resolution.
  EXPECT_NEAR(Inches(dword(width->bytes)), 148 / 25.4, 0.06);
  EXPECT_NEAR(Inches(dword(length->bytes)), 210 / 25.4, 0.06);
  EXPECT_EQ(GetText(kPageSize), "Measured");
  // The fields showed the measurement before OK, in the dialog's unit.
  EXPECT_NEAR(std::stod(shownWidth.empty() ? "0" : shownWidth), 148 / 25.4, 0.06) << shownWidth;
  EXPECT_NEAR(std::stod(shownLength.empty() ? "0" : shownLength), 210 / 25.4, 0.06) << shownLength;
  EXPECT_EQ(GetLong(kBitsPerSample), bitsBefore);
  EXPECT_EQ(GetLong(kTagAutoSize), autoSizeBefore);
}

// With the tray empty nothing is measured: the feeder's code comes back and the fields stay.
TEST_F(StoreOnTheDeviceSession, AnEmptyTrayMeasuresNothing) {
  ASSERT_EQ(simtest::RunSimulator({"--clear-tray"}).exitCode, 0);
  const auto measure = DriverExport<MeasureFn>("SDKCustomAutoSize");
  ASSERT_NE(measure, nullptr);
  EXPECT_EQ(measure(Block()->driver, nullptr), ZIZ_ERR_NOPAGE);
}

// Loading a preference sets the panel's separation key and the device's scan mode: the panel's page
// is read, then sent, then the scan mode is defined, in that order.
TEST_F(StoreOnTheDeviceSession, LoadingAPreferenceSendsThePanelThenTheScanMode) {
  RegisterDialogScript("PREFERENCEDIALOG", DialogScript().Click(kPreferenceName).Type("Office").Click(IDOK));
  ASSERT_EQ(RunSheet(OnBasic().Click(kSheetPreferenceSave).Click(IDOK)), 0);
  ASSERT_EQ(simtest::RunSimulator({"--clear-received"}).exitCode, 0);
  DialogScript load;
  Choose(Basic(load), kSheetPreference, "Office");
  ASSERT_EQ(RunSheet(load.Click(IDOK)), 0);
  const simtest::RunResult received = simtest::RunSimulator({"--received"});
  ASSERT_EQ(received.exitCode, 0);
  // Each command as its operation code and the two bytes after it (READ and WRITE name the page).
  std::vector<std::string> commands;
  std::istringstream lines(received.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() >= 8) commands.push_back(line.substr(0, 8));
  }
  // The device's own panel is also read (a TEST UNIT READY and a panel read) when the sheet comes
  // up and again whenever its one-second memory of the keys has run out, which a slow machine
  // reaches more often: those reads may come anywhere.
  std::vector<std::string> changes;
  bool panelReadBeforeSend = false;
  for (const std::string& command : commands) {
    if (command == "00 00 00") continue;
    if (command == "28 00 84") {
      if (changes.empty()) panelReadBeforeSend = true;
      continue;
    }
    changes.push_back(command);
  }
  EXPECT_TRUE(panelReadBeforeSend) << received.output;
  const std::vector<std::string> expected = {
      "2A 00 84",  // the operator panel's page sent back with the preference's separation key
      "D5 00 32",  // the scan mode read
      "D6 10 00",  // and defined again
  };
  EXPECT_EQ(changes, expected) << received.output;
}

}  // namespace
}  // namespace e2e
