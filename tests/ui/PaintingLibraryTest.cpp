// The painting library beside the platform library: found and loaded at the first call that draws,
// refused with one sentence when it is missing, lacks its table or needs a library the machine
// lacks; and a process without it still makes its objects and dialog fonts, while every call that
// draws or measures fails with ERROR_MOD_NOT_FOUND.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/PaintTable.h"
#include "platform/ui/gdi/TextPlane.h"
#include "tests/support/ElfNeeds.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace platform::ui;
using platform::ERROR_MOD_NOT_FOUND;
namespace fs = std::filesystem;

fs::path StagedLibrary(const char* name) { return m470test::TestSysroot::StageDir() / "lib" / name; }

TEST(PaintingLibraryTest, EachRefusalIsSaidInOneSentence) {
  m470test::TestSysroot root;
  const fs::path missing = root.Root() / "lib" / "libm470_ui_paint.so";
  const fs::path needsCairo = root.Root() / "broken" / "libm470_ui_paint.so";
  fs::create_directories(needsCairo.parent_path());
  ASSERT_TRUE(m470test::CopyNeedingAbsent(StagedLibrary("libm470_ui_paint.so"), needsCairo, "libcairo.so.2"));

  struct Case {
    const char* name;
    fs::path library;
    std::vector<std::string> said;  // parts of the sentence
  };
  const Case cases[] = {
      {.name = "no path", .library = {},
       .said = {"the painting library cannot be found: the platform library's own path is unknown"}},
      {.name = "missing", .library = missing, .said = {"the painting library " + missing.string() + " is missing"}},
      {.name = "without its table", .library = "libc.so.6", .said = {"has no M470PaintTable"}},
      {.name = "Cairo missing", .library = needsCairo,
       .said = {"the painting library " + needsCairo.string() + " cannot be loaded (libcairo.so.9: ",
                "); install Debian's package libcairo2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(gdi::OpenPainting(c.library, &why), nullptr);
    for (const std::string& part : c.said)
      EXPECT_NE(why.find(part), std::string::npos) << "said: " << why << "\nexpected in it: " << part;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

TEST(PaintingLibraryTest, TheStagedLibraryGivesATableOfThisBuild) {
  std::string why;
  const gdi::PaintTable* table = gdi::OpenPainting(StagedLibrary("libm470_ui_paint.so"), &why);
  ASSERT_NE(table, nullptr) << why;
  EXPECT_EQ(table->size, sizeof(gdi::PaintTable));
  EXPECT_NE(gdi::Painting(), nullptr) << gdi::WhyNoPainting();
  EXPECT_EQ(gdi::WhyNoPainting(), "");
}

// In a process whose platform library is a copy in a folder "alone", without a painting library
// beside it: 0, or the step that went wrong.
int WithoutThePaintingLibrary() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&CreateCompatibleDC), &info) || info.dli_fname == nullptr) return 1;
  const fs::path copy = info.dli_fname;
  if (copy.parent_path().filename() != "alone") return 2;
  std::vector<std::string> lines;
  ScopedTraceSink sink([&](std::string_view line) { lines.emplace_back(line); });
  // Objects, pixels and the dialogs' tabled font need no painting library.
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 3;
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
  if (bitmap == nullptr || SelectObject(dc, bitmap) == nullptr) return 4;
  if (SetPixel(dc, 1, 1, RGB(1, 2, 3)) != RGB(1, 2, 3)) return 5;
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA metrics;
  if (!GetTextMetricsA(dc, &metrics) || metrics.tmHeight != 13) return 6;
  if (gdi::PaintingLoaded() || !lines.empty()) return 7;
  // Drawing and measuring fail, each with the same error; the reason is said once.
  SetLastError(0);
  if (Rectangle(dc, 0, 0, 4, 4) || GetLastError() != ERROR_MOD_NOT_FOUND) return 8;
  const std::string reason = "the painting library " + (copy.parent_path() / "libm470_ui_paint.so").string() +
                             " is missing";
  if (lines.size() != 1 || lines[0] != "gdi: nothing can be drawn and no font measured (" + reason + ")") return 9;
  if (gdi::WhyNoPainting() != reason) return 10;
  SIZE size;
  SetLastError(0);
  if (GetTextExtentPoint32A(dc, "text", 4, &size) || GetLastError() != ERROR_MOD_NOT_FOUND) return 11;
  // A font the table lacks cannot be measured.
  HFONT big = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, big);
  SetLastError(0);
  if (GetTextMetricsA(dc, &metrics) || GetLastError() != ERROR_MOD_NOT_FOUND) return 12;
  RECT r{0, 0, 8, 8};
  if (DrawTextA(dc, "text", 4, &r, DT_CALCRECT) != 0 || GetLastError() != ERROR_MOD_NOT_FOUND) return 13;
  if (FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW)) != 0) return 14;
  // Text planes say why.
  uint8_t plane[64] = {};
  try {
    TextPlane text(plane, 8, 8, 8, 1, 1);
    return 15;
  } catch (const std::runtime_error& error) {
    if (std::string(error.what()) != "text cannot be set: " + reason) return 16;
  }
  if (lines.size() != 1) return 17;
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DeleteObject(big);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return 0;
}

// A fresh process, the platform library copied to a folder of its own and found there first.
TEST(PaintingLibraryTest, WithoutItNothingIsDrawnAndEachCallSaysSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  m470test::TestSysroot root;
  const fs::path folder = root.Root() / "alone";
  fs::create_directories(folder);
  fs::copy_file(StagedLibrary("libm470_platform.so"), folder / "libm470_platform.so");
  const char* before = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = before ? before : "";
  // The child that runs the statement is this program started again: it finds the copy first.
  setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
  EXPECT_EXIT(std::_Exit(WithoutThePaintingLibrary()), ::testing::ExitedWithCode(0), "");
  if (before)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
}

}  // namespace
